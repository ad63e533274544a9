// Commands of the main window: which menu entries and tool-bar buttons are
// available, the tool-bar pictures, page changes, the top menus, the access
// modes and the live chart's follow buttons.

#include "window/main_form.h"
#include "charts/chart_pages.h"
#include "editor/config_transfer.h"
#include "model/message_numbers.h"

#include "ui_main_form.h"

#include "chart/draw_stat.h"
#include "charts/chart_channels.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "widgets/tool_state.h"
#include "window/toolbar_pictures.h"
#include "widgets/control_tag.h"
#include "window/page_tags.h"
#include "editor/param_editor.h"

#include <QIcon>

namespace {

constexpr int LAST_PARAM_PAGE = 5;

bool is_chart_page(int tag)
{
    return tag == PAGE_ONLINE || tag == PAGE_OFFLINE;
}

// The tool bar's pictures: for button k picture 2k is the active look and
// 2k + 1 the greyed one, drawn at the screen's scaling.
const std::array<QIcon, 2 * TOOL_BUTTONS>& tool_pictures()
{
    static const std::array<QIcon, 2 * TOOL_BUTTONS> pictures = [] {
        std::array<QIcon, 2 * TOOL_BUTTONS> icons;
        for (int k = 0; k < TOOL_BUTTONS; ++k) {
            icons[2 * k] = toolbar_icon(k, true);
            icons[2 * k + 1] = toolbar_icon(k, false);
        }
        return icons;
    }();
    return pictures;
}

}

void TMainForm::update_menu_state()
{
    // Only a configuration that was read, loaded or edited off-line can be
    // saved: a device whose read failed has nothing but empty images.
    bool save_ok = edited_config(m_stat.dev_selected).valid;
    bool load_ok = true;
    bool export_ok = false;
    if (is_chart_page(active_page_tag())) {
        load_ok = false;
        save_ok = false;
        export_ok = true;
    }
    ui->menm_save_cfg->setEnabled(save_ok);
    ui->menm_load_cfg->setEnabled(load_ok);
    ui->menm_export->menuAction()->setEnabled(export_ok);

    bool free_slot = false;
    for (const t_dev_conn& c : common_setup.dev_conn)
        free_slot = free_slot || !c.active;

    set_tool_bit(TOOL_LOAD, load_ok);
    set_tool_bit(TOOL_NEW_DEV, free_slot);
    set_tool_bit(TOOL_SAVE, save_ok);
    set_tool_bit(TOOL_EXP_CSV | TOOL_EXP_BMP, export_ok);
    charts->channels().refresh_menus();
    update_follow_state();
}

void TMainForm::update_follow_state()
{
    // The live chart follows while its view ends at the newest data and the
    // operator has not stopped it.
    const t_draw_stat& live = draw_stat[CHART_LIVE];
    const bool following = live.view_end == live.data_last && m_stat.play_enable != PLAY_STOPPED;
    ui->tcmd_stop->setVisible(following);
    ui->tcmd_play->setVisible(!following);
    bool stop_bit = following;
    bool play_bit = !following;
    if (active_page_tag() != PAGE_ONLINE) {
        stop_bit = false;
        play_bit = false;
    }
    set_tool_bit(TOOL_STOP, stop_bit);
    set_tool_bit(TOOL_PLAY, play_bit);
    update_tool_images();
}

void TMainForm::update_tool_images()
{
    QAction* const buttons[TOOL_BUTTONS] = {ui->tcmd_load, ui->tcmd_save, ui->tcmd_new_dev,
                                            ui->tcmd_rd_cfg, ui->tcmd_wr_cfg, ui->tcmd_exp_exc,
                                            ui->tcmd_exp_bmp, ui->tcmd_stop, ui->tcmd_play};
    const auto& pictures = tool_pictures();
    for (int k = 0; k < TOOL_BUTTONS; ++k) {
        const bool active = tool_state & (1u << k);
        buttons[k]->setIcon(pictures[2 * k + (active ? 0 : 1)]);
    }
}

void TMainForm::tcmd_stopClick()
{
    m_stat.play_enable = PLAY_STOPPED;
    update_follow_state();
}

void TMainForm::tcmd_playClick()
{
    m_stat.play_enable = PLAY_RESUME;
    update_follow_state();
}

void TMainForm::menm_fileClick()
{
    // Moving the focus commits an edit in progress before a command runs.
    ui->pgctrl_main->setFocus();
}

void TMainForm::pgctrl_mainChange(int /*index*/)
{
    last_pg_index = current_page_tag;
    current_page_tag = active_page_tag();
    // While the program starts, pages change only by its own hand.
    if (state != run_state::creating && last_pg_index >= 0 && last_pg_index <= LAST_PARAM_PAGE &&
        current_page_tag > LAST_PARAM_PAGE)
        transfer->confirm_write(MSG_CONFIG_CHANGED, false);   // the page change stands whatever the answer
    update_menu_state();
    common_setup.last_page = current_page_tag;
}

void TMainForm::set_access_mode(bool expert)
{
    ui->menm_acc_expert->setChecked(expert);
    ui->menm_acc_user->setChecked(!expert);
    editor->set_access_level(expert);
    apply_access_mode();
}

void TMainForm::apply_access_mode()
{
    const bool expert = m_stat.acc_level > 0;
    for (QWidget* page : {ui->tab_inputs, ui->tab_outputs, ui->tab_batchmode})
        ui->pgctrl_main->setTabVisible(ui->pgctrl_main->indexOf(page), expert);
    editor->apply_access_mode();
    // The smallest window holds every tab now shown.
    fit_window_to_texts();
}

void TMainForm::apply_service_mode()
{
    editor->apply_service_mode();
    // The level is fixed in service mode; the menu shows the one in use.
    const bool expert = m_stat.acc_level > 0;
    ui->menm_acc_user->setEnabled(!m_stat.service_ena);
    ui->menm_acc_expert->setEnabled(!m_stat.service_ena);
    ui->menm_acc_user->setChecked(!expert);
    ui->menm_acc_expert->setChecked(expert);
}

void TMainForm::refresh_all_pages()
{
    editor->refresh_pages();
    update_menu_state();
}

void TMainForm::refresh_device_pages()
{
    editor->refresh_device_pages();
}

void TMainForm::refresh_product_page()
{
    editor->refresh_product_page();
}
