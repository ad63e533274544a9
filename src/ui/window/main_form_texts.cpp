// Texts of the main window: captions, hints, menus and the Language menu from
// the text table, and switching the language from that menu.

#include "model/message_numbers.h"
#include "window/main_form.h"
#include "charts/chart_pages.h"

#include "ui_main_form.h"

#include "charts/chart_view.h"
#include "model/chart_index.h"
#include "devices/device_list_view.h"

#include "dialogs/dlg_box.h"
#include "files/language_list.h"
#include "files/program_instance.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "window/menu_mnemonics.h"
#include "widgets/text_walkers.h"
#include "widgets/control_tag.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>

#include <utility>
#include <vector>

void TMainForm::set_captions()
{
    QString caption = windowTitle();
    get_form_caption(FORM_MAIN, caption);
    // The window of an instance says which one: its settings are not the
    // plain logger's.
    if (!program_instance().isEmpty())
        caption += QStringLiteral(" [%1]").arg(program_instance());
    setWindowTitle(caption);

    for (QObject* child : centralWidget()->children()) {
        if (auto* control = qobject_cast<QWidget*>(child); control && !control->isWindow())
            apply_texts(control, FORM_MAIN);
    }

    devices->name_list();

    // Zoom buttons of both charts share the hints of the live chart's pair.
    const QString zoom_in = get_ctrl_text(QStringLiteral("x_cmd_zin_l"), TXT_HINT, FORM_MAIN);
    const QString zoom_out = get_ctrl_text(QStringLiteral("x_cmd_zout_l"), TXT_HINT, FORM_MAIN);
    for (int c = 0; c < CHART_COUNT; ++c) {
        chart_view* view = charts->chart(c);
        view->zoom_in_button()->setToolTip(zoom_in);
        view->zoom_out_button()->setToolTip(zoom_out);
        // The temperature autoscale button names the chart's unit.
        view->caption_temperature_scale();
    }

    for (QAction* top : ui->men_main->actions())
        apply_menu_texts(top, FORM_MAIN);
    add_mnemonics(ui->men_main);
    for (QMenu* popup : {ui->menp_open, ui->menp_dsp, ui->menp_cal}) {
        for (QAction* item : popup->actions())
            apply_menu_texts(item, FORM_MAIN);
    }
    apply_toolbar_hints(ui->tlb_main, FORM_MAIN);
    // The buttons show pictures only: their hints name them for screen readers.
    for (QAction* button : ui->tlb_main->actions()) {
        if (QWidget* shown = ui->tlb_main->widgetForAction(button))
            shown->setAccessibleName(button->toolTip());
    }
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
    // The walker refills every drop-down list from the new texts and leaves
    // it without a choice; what the operator chose stays chosen (the same
    // item in the other language). Nothing changed, so nothing is told.
    std::vector<std::pair<QComboBox*, int>> chosen;
    for (QComboBox* box : centralWidget()->findChildren<QComboBox*>())
        chosen.emplace_back(box, box->currentIndex());
    if (switch_language(tag_of(entry))) {
        set_captions();
        for (const auto& [box, index] : chosen) {
            if (box->currentIndex() < 0 && index < box->count()) {
                const QSignalBlocker quiet(box);
                box->setCurrentIndex(index);
            }
        }
        // The item lists came anew from the texts: the pages show their values again.
        refresh_all_pages();
    } else
        show_error(get_msg_text(MSG_LANGUAGE_DAMAGED));
    // The check marks follow the language in use, not the click.
    for (int k = 0; k < int(lng_entries.size()); ++k)
        lng_entries[k]->setChecked(common_setup.lng_config.curr_lng == common_setup.lng_config.lng_name[k]);
}
