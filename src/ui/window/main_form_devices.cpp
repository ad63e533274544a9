// The main window's side of the device list: it hands the list's events and
// the selection to the devices room (device_list_view.cpp holds the list's
// workings).

#include "window/main_form.h"

#include "devices/device_list.h"
#include "devices/device_list_view.h"
#include "widgets/control_tag.h"

void TMainForm::layout_device_panels()
{
    devices->layout_panels();
}

void TMainForm::refresh_device_list()
{
    devices->refresh();
}

void TMainForm::set_popup_items(int slot)
{
    devices->set_popup_items(slot);
}

void TMainForm::select_device(int slot)
{
    devices->select(slot);
}

void TMainForm::device_panel_pressed(int slot, Qt::MouseButton button)
{
    devices->panel_pressed(slot, button);
}

void TMainForm::gpl_devicesMouseDown(Qt::MouseButton button)
{
    devices->list_pressed(button);
}

void TMainForm::chk_off_lineClick()
{
    devices->off_line_clicked();
}

void TMainForm::toggle_device_logging(QAction* entry)
{
    toggle_log_active(*this, tag_of(entry));
}

void TMainForm::menp_dev_actClick()
{
    toggle_log_active(*this, devices->popup_slot());
}

// Opens the device's log folder in the file manager.
void TMainForm::menp_dsp_pathClick()
{
    devices->open_popup_log_folder();
}
