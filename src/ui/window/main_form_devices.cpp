// The device list of the main window: the eight device panels with their
// names and hints, the per-device menu entries, the popup menu of the list,
// and the selection of a device (or of the off-line configuration).

#include "main_form.h"
#include "config_transfer.h"
#include "model/message_numbers.h"

#include "ui_main_form.h"

#include "device_panel.h"

#include "comm/modbus_serial.h"
#include "comm/port_hold.h"
#include "files/app_data_dir.h"
#include "files/log_file_name.h"
#include "files/texts.h"
#include "model/bus_address.h"
#include "model/common_data.h"
#include "device_list.h"
#include "dlg_box.h"
#include "control_tag.h"
#include "update_guard.h"
#include "tool_state.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

constexpr uint16_t TOOL_SELECTION_BITS = TOOL_RD_CFG | TOOL_WR_CFG;

}

void TMainForm::layout_device_panels()
{
    for (device_panel* p : dev_panels)
        p->hide_indicator();
}

void TMainForm::refresh_device_list()
{
    bool any_active = false;
    bool any_free = false;
    for (int i = 0; i < DEV_COUNT; ++i) {
        const t_dev_conn& c = common_setup.dev_conn[i];
        device_panel* p = dev_panels[i];
        const t_dev_entries& e = dev_entries[i];
        if (c.active) {
            any_active = true;
            p->show();
            p->show_device(c.tag, get_msg_text(MSG_ADDRESS) + QString::number(c.addr + 1) + QStringLiteral(" / COM") +
                                      QString::number(c.com_num) + QStringLiteral(" / ") +
                                      QString::number(TModbSerial::get_baud_value(c.baud_idx)));
            const int other = slot_sharing_address(i, c.com_num, c.addr);
            p->show_address_note(other < 0 ? QString()
                                           : get_msg_text(MSG_ADDRESS_SHARED).arg(common_setup.dev_conn[other].tag));
            for (QAction* entry : {e.edit, e.del, e.act}) {
                entry->setText(c.tag);
                entry->setVisible(true);
            }
            e.act->setChecked(c.log_active);
        } else {
            any_free = true;
            p->hide();
            for (QAction* entry : {e.edit, e.del, e.act})
                entry->setVisible(false);
        }
    }
    ui->menm_dev_edit->menuAction()->setEnabled(any_active);
    ui->menm_dev_delete->menuAction()->setEnabled(any_active);
    ui->menp_dev_edit->setEnabled(any_active);
    ui->menp_dev_delete->setEnabled(any_active);
    ui->menm_dev_add->setEnabled(any_free);
    ui->menp_dev_add->setEnabled(any_free);
    show_key_cursor();
}

void TMainForm::set_popup_items(int slot)
{
    const bool device = slot >= 0;
    for (QAction* entry : {ui->menp_dev_edit, ui->menp_dev_delete, ui->menp_dev_act, ui->menp_dsp_path})
        entry->setVisible(device);
    if (device)
        ui->menp_dev_act->setChecked(common_setup.dev_conn[slot].log_active);
    ui->menp_dev_add->setVisible(true);
}

void TMainForm::device_panel_pressed(int slot, Qt::MouseButton button)
{
    // An edit field being left commits its value before anything else
    // happens: the focus moves at once and the field's exit handler runs.
    ui->pgctrl_main->setFocus();
    if (button == Qt::LeftButton && slot >= 0) {
        select_device(slot);
    } else if (button == Qt::RightButton) {
        popup_dev_idx = slot;
        set_popup_items(slot);
        ui->menp_open->popup(QCursor::pos());
    }
}

void TMainForm::gpl_devicesMouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    popup_dev_idx = -1;
    set_popup_items(-1);
    ui->menp_open->popup(QCursor::pos());
}

bool TMainForm::device_list_key(const QKeyEvent* key)
{
    if ((key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) != Qt::NoModifier)
        return false;
    std::vector<int> shown;
    for (const device_panel* p : dev_panels)
        if (!p->isHidden())
            shown.push_back(p->slot());
    if (shown.empty())
        return false;
    const auto at = std::find(shown.begin(), shown.end(), key_dev_idx);
    const int pos = at == shown.end() ? -1 : int(at - shown.begin());
    const int last = int(shown.size()) - 1;
    switch (key->key()) {
    case Qt::Key_Down:
        key_dev_idx = shown[std::min(pos + 1, last)];
        break;
    case Qt::Key_Up:
        key_dev_idx = shown[std::max(pos - 1, 0)];
        break;
    case Qt::Key_Home:
        key_dev_idx = shown.front();
        break;
    case Qt::Key_End:
        key_dev_idx = shown.back();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F5:
        if (pos < 0)
            return true;
        if (key_dev_idx != m_stat.dev_selected)
            select_device(key_dev_idx);
        else
            menm_dev_readClick();
        break;
    case Qt::Key_Menu:
        if (pos < 0)
            return true;
        popup_dev_idx = key_dev_idx;
        set_popup_items(key_dev_idx);
        ui->menp_open->popup(dev_panels[key_dev_idx]->mapToGlobal(dev_panels[key_dev_idx]->rect().center()));
        return true;
    default:
        return false;
    }
    show_key_cursor();
    return true;
}

void TMainForm::show_key_cursor()
{
    const bool focused = ui->gpl_devices->hasFocus();
    const auto shown = [this](int slot) { return slot >= 0 && slot < DEV_COUNT && !dev_panels[slot]->isHidden(); };
    if (focused && !shown(key_dev_idx)) {
        key_dev_idx = -1;
        if (shown(m_stat.dev_selected))
            key_dev_idx = m_stat.dev_selected;
        for (int i = 0; i < DEV_COUNT && key_dev_idx < 0; ++i)
            if (shown(i))
                key_dev_idx = i;
    }
    for (device_panel* p : dev_panels)
        p->show_key_cursor(focused && p->slot() == key_dev_idx);
}

void TMainForm::select_device(int slot)
{
    const auto enable_device_commands = [this](bool device) {
        ui->menm_dev_setup->menuAction()->setEnabled(device);
        set_tool_bit(TOOL_SELECTION_BITS, device);
        update_tool_images();
    };
    enable_device_commands(slot >= 0);
    if (slot >= 0 && slot == m_stat.dev_selected)
        return;
    if (!transfer->confirm_write(MSG_CONFIG_CHANGED, false))
        return;
    if (slot >= 0 && !m_stat.dev_stat[slot].param_read) {
        // A port another program holds (known before, or found by the read):
        // the device stays selected and is shown from its day log, without a
        // configuration, and the operator learns how to get one.
        const bool held = port_hold(slot).held;
        if (!held && transfer->read_config(slot)) {
            show_info(get_msg_text(MSG_CONFIG_LOADED));
        } else {
            show_error(transfer_failure_text(slot, MSG_READ_FAILED));
            if (!port_hold(slot).held) {
                slot = -1;
                // Off-line now: the device commands must not stay available.
                enable_device_commands(false);
            }
        }
    }
    m_stat.dev_selected = slot;
    show_selection_look(slot);
    if (slot >= 0) {
        key_dev_idx = slot;
        show_key_cursor();
    }

    {
        const update_scope filling;
        ui->chk_off_line->setChecked(slot < 0);
        ui->chk_off_line->setEnabled(slot >= 0);
    }

    refresh_all_pages();
}

// Selected: lowered, workspace colour, black name. Others: flat, light, grey name.
void TMainForm::show_selection_look(int selected)
{
    for (device_panel* p : dev_panels)
        p->show_selected(p->slot() == selected, palette());
}

void TMainForm::chk_off_lineClick()
{
    if (upd_in_progress || !ui->chk_off_line->isChecked())
        return;
    select_device(-1);
}

void TMainForm::toggle_device_logging(QAction* entry)
{
    toggle_log_active(*this, tag_of(entry));
}

void TMainForm::menp_dev_actClick()
{
    toggle_log_active(*this, popup_dev_idx);
}

// Opens the device's log folder in the file manager.
void TMainForm::menp_dsp_pathClick()
{
    if (popup_dev_idx < 0 || popup_dev_idx >= DEV_COUNT)
        return;
    const QString folder = log_folder(popup_dev_idx);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        show_error(get_msg_text(MSG_LOG_DIR_MISSING) + QStringLiteral(" \"%1\"").arg(folder));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        show_error(get_msg_text(MSG_LOG_DIR_NOT_OPENED) + QStringLiteral(" \"%1\"").arg(folder));
}
