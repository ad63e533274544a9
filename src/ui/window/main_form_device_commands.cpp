// The device commands of the main window: adding, editing and removing a
// device and switching its acquisition, from the device menu, the device
// list's popup menu and the tool bar; the devices menu's Publishing dialog.

#include "model/message_numbers.h"
#include "window/main_form.h"

#include "ui_main_form.h"

#include "devices/device_list.h"
#include "charts/chart_pages.h"
#include "devices/device_list_view.h"
#include "dialogs/dlg_box.h"
#include "devices/dlg_setup.h"
#include "files/texts.h"
#include "publishing/logging_setup.h"
#include "publishing/publish_setup.h"
#include "model/common_data.h"
#include "widgets/tool_state.h"
#include "widgets/control_tag.h"

void TMainForm::set_device_dialog(TDlg_setup* dialog)
{
    dlg_setup = dialog;
    if (dlg_setup) {
        connect(dlg_setup, &TDlg_setup::closed, this, &TMainForm::refresh_device_list);
        // OK stored the device (Cancel stores nothing).
        connect(dlg_setup, &QDialog::accepted, this, &TMainForm::device_list_changed);
    }
}

void TMainForm::device_list_changed()
{
    // Not only at shutdown: a logger that runs beside the window (or takes
    // over from it) reads the devices from this file when it is told to
    // reload, and the operator is told to reload after changing devices.
    // The file is replaced whole (atomic_write.h), so a reader never finds
    // half of it.
    if (init_complete)
        write_settings_file();
}

void TMainForm::connect_device_commands()
{
    for (QAction* add : {ui->menm_dev_add, ui->menp_dev_add, ui->tcmd_new_dev})
        connect(add, &QAction::triggered, this, &TMainForm::add_new_device);
    connect(ui->menp_dev_edit, &QAction::triggered, this, [this] {
        if (dlg_setup)
            edit_device(*this, *dlg_setup, devices->popup_slot());
    });
    connect(ui->menp_dev_delete, &QAction::triggered, this, [this] { remove_device(*this, *charts, devices->popup_slot()); });
    for (const device_list_view::slot_entries& e : devices->entries()) {
        connect(e.edit, &QAction::triggered, this, [this, entry = e.edit] {
            if (dlg_setup)
                edit_device(*this, *dlg_setup, tag_of(entry));
        });
        connect(e.del, &QAction::triggered, this, [this, entry = e.del] { remove_device(*this, *charts, tag_of(entry)); });
    }
    publish_setup = new TPublish_setup(this);
    connect(ui->menm_publish, &QAction::triggered, publish_setup, &TPublish_setup::open_dialog);
    logging_setup = new TLogging_setup(this);
    connect(ui->menm_logging, &QAction::triggered, logging_setup, &TLogging_setup::open_dialog);
    connect(ui->menm_logging, &QAction::triggered, this, &TMainForm::show_upkeep_pass);
    // The window keeps its log folders by the new settings from now on; the
    // file was just written whole, so reading it finds nothing to report.
    // The pass the new settings ask for starts now, not at the next tick.
    connect(logging_setup, &TLogging_setup::settings_saved, this, [this] {
        const QString problem = disks->read_settings();
        if (!problem.isEmpty())
            show_error(problem);
        tick_disk_budget();
    });
}

void TMainForm::add_new_device()
{
    if (!(tool_state & TOOL_NEW_DEV) || !dlg_setup)
        return;
    add_device(*this, *dlg_setup);
}
