// Texts of the main window: captions, hints, menus and the Language menu from
// the text table, and switching the language from that menu.

#include "main_form.h"
#include "model/message_numbers.h"

#include "ui_main_form.h"

#include "dlg_box.h"
#include "files/language_list.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "text_walkers.h"
#include "control_tag.h"

#include <QComboBox>
#include <QPushButton>

void TMainForm::set_captions()
{
    QString caption = windowTitle();
    get_form_caption(FORM_MAIN, caption);
    setWindowTitle(caption);

    for (QObject* child : centralWidget()->children()) {
        if (auto* control = qobject_cast<QWidget*>(child); control && !control->isWindow())
            apply_texts(control, FORM_MAIN);
    }

    // Zoom buttons of both charts share the hints of the live chart's pair.
    const QString zoom_in = get_ctrl_text(QStringLiteral("x_cmd_zin_l"), TXT_HINT, FORM_MAIN);
    const QString zoom_out = get_ctrl_text(QStringLiteral("x_cmd_zout_l"), TXT_HINT, FORM_MAIN);
    for (const char* name : {"x_cmd_zin_l", "x_cmd_zin_a"}) {
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            w->setToolTip(zoom_in);
    }
    for (const char* name : {"x_cmd_zout_l", "x_cmd_zout_a"}) {
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            w->setToolTip(zoom_out);
    }
    // The temperature autoscale buttons name the chart's unit.
    for (const auto& [button_name, unit_name] : {std::pair{"cmd_scale_t_1", "x_cmb_sel_tunit_1"},
                                                 std::pair{"cmd_scale_t_2", "x_cmb_sel_tunit_2"}}) {
        auto* button = findChild<QPushButton*>(QLatin1String(button_name));
        auto* unit = findChild<QComboBox*>(QLatin1String(unit_name));
        if (button && unit)
            button->setText(get_ctrl_text(QLatin1String(button_name), TXT_CAPTION, FORM_MAIN) + u' ' +
                            unit->currentText());
    }

    for (QAction* top : ui->men_main->actions())
        apply_menu_texts(top, FORM_MAIN);
    for (QMenu* popup : {ui->menp_open, ui->menp_dsp, ui->menp_cal}) {
        for (QAction* item : popup->actions())
            apply_menu_texts(item, FORM_MAIN);
    }
    apply_toolbar_hints(ui->tlb_main, FORM_MAIN);
    fit_window_to_texts();

    const t_lng_config& lng = common_setup.lng_config;
    ui->menm_language->menuAction()->setVisible(lng.lng_cnt >= 2);
    if (lng.lng_cnt >= 2) {
        for (int k = 0; k < int(lng_entries.size()); ++k) {
            QAction* entry = lng_entries[k];
            const bool shown = k < 2 || lng.lng_cnt >= k + 1;
            entry->setVisible(shown);
            if (shown) {
                entry->setText(lng.lng_name[k]);
                entry->setChecked(lng.curr_lng == lng.lng_name[k]);
            }
        }
    }
}

void TMainForm::choose_language(QAction* entry)
{
    if (switch_language(tag_of(entry))) {
        set_captions();
        // The item lists came anew from the texts: the pages show their values again.
        refresh_all_pages();
    } else
        show_error(get_msg_text(MSG_LANGUAGE_DAMAGED));
    // The check marks follow the language in use, not the click.
    for (int k = 0; k < int(lng_entries.size()); ++k)
        lng_entries[k]->setChecked(common_setup.lng_config.curr_lng == common_setup.lng_config.lng_name[k]);
}
