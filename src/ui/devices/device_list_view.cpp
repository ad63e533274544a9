/*
 * Builds one device_panel per slot and keeps the panels, menu entries and popup entries in step
 * with common_setup.dev_conn. Panel presses, list keys (through eventFilter and key_pressed) and
 * the off-line box lead to select. select asks the hooks to confirm pending changes, reads a
 * configuration not yet read, and records the choice in m_stat.dev_selected. key_slot_ is a
 * keyboard cursor kept apart from the selection and drawn only while the list has focus.
 * popup_slot_ keeps the slot the popup was opened for.
 */
#include "devices/device_list_view.h"
#include "model/message_numbers.h"

#include "devices/device_panel.h"

#include "comm/modbus_serial.h"
#include "comm/port_hold.h"
#include "files/log_file_name.h"
#include "files/texts.h"
#include "model/bus_address.h"
#include "dialogs/dlg_box.h"
#include "widgets/update_guard.h"
#include "widgets/tool_state.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The tool bits that follow the selection: read and write configuration.
constexpr uint16_t TOOL_SELECTION_BITS = TOOL_RD_CFG | TOOL_WR_CFG;

}

device_list_view::device_list_view(const controls& c, hooks h, QObject* parent)
    : QObject(parent)
    , ui(c)
    , hooks_(std::move(h))
{
    // Row i of the grid holds slot i, and the panels are children of the list widget.
    for (int i = 0; i < DEV_COUNT; ++i) {
        panels_[i] = new device_panel(i, ui.list);
        ui.layout->addWidget(panels_[i], i, 0);
    }
    ui.list->installEventFilter(this);
    // One stop of the Tab chain: the devices are chosen with the keys there.
    ui.list->setFocusPolicy(Qt::StrongFocus);
    name_list();
}

void device_list_view::layout_panels()
{
    for (device_panel* p : panels_)
        p->hide_indicator();
}

void device_list_view::refresh()
{
    bool any_active = false;
    bool any_free = false;
    for (int i = 0; i < DEV_COUNT; ++i) {
        const t_dev_conn& c = common_setup.dev_conn[i];
        device_panel* p = panels_[i];
        const slot_entries& e = ui.entries[i];
        if (c.active) {
            any_active = true;
            p->show();
            // The bus address is shown one-based, so a stored addr 0 reads as 1.
            p->show_device(c.tag, get_msg_text(MSG_ADDRESS) + QString::number(c.addr + 1) + QStringLiteral(" / COM") +
                                      QString::number(c.com_num) + QStringLiteral(" / ") +
                                      QString::number(TModbSerial::get_baud_value(c.baud_idx)));
            // A negative result means no other slot uses this port and address. The empty text
            // then clears the note.
            const int other = slot_sharing_address(i, c.com_num, c.addr);
            p->show_address_note(other < 0 ? QString()
                                           : get_msg_text(MSG_ADDRESS_SHARED).arg(common_setup.dev_conn[other].tag));
            for (QAction* entry : {e.edit, e.del, e.act}) {
                entry->setText(c.tag);
                entry->setVisible(true);
            }
            // The activation entry is checkable and mirrors log_active.
            e.act->setChecked(c.log_active);
        } else {
            any_free = true;
            p->hide();
            for (QAction* entry : {e.edit, e.del, e.act})
                entry->setVisible(false);
        }
    }
    // Edit and delete need at least one device in use. Add needs a free slot, so with all eight
    // slots active it is disabled.
    ui.menm_dev_edit->setEnabled(any_active);
    ui.menm_dev_delete->setEnabled(any_active);
    ui.menp_dev_edit->setEnabled(any_active);
    ui.menp_dev_delete->setEnabled(any_active);
    ui.menm_dev_add->setEnabled(any_free);
    ui.menp_dev_add->setEnabled(any_free);
    // A panel just hidden may have held the keyboard cursor, so the cursor is placed again.
    show_key_cursor();
}

void device_list_view::set_popup_items(int slot)
{
    // Slot -1 is the empty part of the list, where only "add" is offered.
    const bool device = slot >= 0;
    for (QAction* entry : {ui.menp_dev_edit, ui.menp_dev_delete, ui.menp_dev_act, ui.menp_dsp_path})
        entry->setVisible(device);
    if (device)
        ui.menp_dev_act->setChecked(common_setup.dev_conn[slot].log_active);
    ui.menp_dev_add->setVisible(true);
}

void device_list_view::open_popup(int slot, QPoint global)
{
    popup_slot_ = slot;
    set_popup_items(slot);
    ui.popup->popup(global);
}

void device_list_view::panel_pressed(int slot, Qt::MouseButton button)
{
    // An edit field being left commits its value before anything else
    // happens: the focus moves at once and the field's exit handler runs.
    ui.focus_sink->setFocus();
    // A left press on the empty list area does nothing. A right press anywhere opens the popup for
    // that slot or -1.
    if (button == Qt::LeftButton && slot >= 0)
        select(slot);
    else if (button == Qt::RightButton)
        open_popup(slot, QCursor::pos());
}

void device_list_view::list_pressed(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        open_popup(-1, QCursor::pos());
}

bool device_list_view::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.list) {
        if (event->type() == QEvent::KeyPress && key_pressed(static_cast<QKeyEvent*>(event)))
            return true;
        // F5 is also the shortcut of "Read configuration" (the selected
        // device); in the list it reads the device under the cursor.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Accepting the ShortcutOverride keeps Qt from firing the F5 shortcut and delivers F5
            // as a key press, which key_pressed then handles.
            if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
                key->accept();
                return true;
            }
        }
        // Focus entering or leaving the list shows or hides the cursor.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            show_key_cursor();
    }
    return QObject::eventFilter(watched, event);
}

bool device_list_view::key_pressed(const QKeyEvent* key)
{
    // Any modifier other than keypad leaves the key to others, so keypad arrows still move the
    // cursor but Shift+Down does not.
    if ((key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) != Qt::NoModifier)
        return false;
    // The cursor moves only among visible panels. With slots 0, 2 and 5 shown and the cursor on 2,
    // Down gives 5, Down again stays on 5, and Up gives 0.
    std::vector<int> shown;
    for (const device_panel* p : panels_)
        if (!p->isHidden())
            shown.push_back(p->slot());
    if (shown.empty())
        return false;
    const auto at = std::find(shown.begin(), shown.end(), key_slot_);
    // pos is -1 when the cursor is on no visible panel. Down then picks shown[0], because min(0,
    // last) is 0, and Up picks shown[0] as well.
    const int pos = at == shown.end() ? -1 : int(at - shown.begin());
    const int last = int(shown.size()) - 1;
    switch (key->key()) {
    case Qt::Key_Down:
        key_slot_ = shown[std::min(pos + 1, last)];
        break;
    case Qt::Key_Up:
        key_slot_ = shown[std::max(pos - 1, 0)];
        break;
    case Qt::Key_Home:
        key_slot_ = shown.front();
        break;
    case Qt::Key_End:
        key_slot_ = shown.back();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F5:
        // Without a cursor the key is swallowed and nothing happens.
        if (pos < 0)
            return true;
        // The first press selects the cursor's device. A press on the device already selected
        // reads its configuration through the hook.
        if (key_slot_ != m_stat.dev_selected)
            select(key_slot_);
        else
            hooks_.read_selected();
        break;
    case Qt::Key_Menu: {
        if (pos < 0)
            return true;
        const device_panel* p = panels_[key_slot_];
        open_popup(key_slot_, p->mapToGlobal(p->rect().center()));
        // The cursor does not move here, so no redraw is needed.
        return true;
    }
    default:
        // Unhandled keys such as Tab return false and go on to the list.
        return false;
    }
    show_key_cursor();
    return true;
}

void device_list_view::show_key_cursor()
{
    const bool focused = ui.list->hasFocus();
    const auto shown = [this](int slot) { return slot >= 0 && slot < DEV_COUNT && !panels_[slot]->isHidden(); };
    // Without focus the cursor is kept but not drawn. With focus and no valid cursor, it lands on
    // the selected device if visible, else on the first visible slot, and stays -1 when no panel
    // is visible.
    if (focused && !shown(key_slot_)) {
        key_slot_ = -1;
        if (shown(m_stat.dev_selected))
            key_slot_ = m_stat.dev_selected;
        for (int i = 0; i < DEV_COUNT && key_slot_ < 0; ++i)
            if (shown(i))
                key_slot_ = i;
    }
    for (device_panel* p : panels_)
        p->show_key_cursor(focused && p->slot() == key_slot_);
}

void device_list_view::enable_device_commands(bool device)
{
    ui.menm_dev_setup->setEnabled(device);
    set_tool_bit(TOOL_SELECTION_BITS, device);
    // The host learns that the tool bits changed and updates its buttons.
    hooks_.tools_changed();
}

void device_list_view::select(int slot)
{
    // The commands are enabled even when the same device is clicked again or the change is refused
    // below.
    enable_device_commands(slot >= 0);
    if (slot >= 0 && slot == m_stat.dev_selected)
        return;
    // When the host refuses, the selection stays as it was.
    if (!hooks_.confirm_changes())
        return;
    if (slot >= 0 && !m_stat.dev_stat[slot].param_read) {
        // A port another program holds (known before, or found by the read):
        // the device stays selected and is shown from its day log, without a
        // configuration, and the operator learns how to get one.
        const bool held = port_hold(slot).held;
        // A port already known to be held skips the read and goes straight to the error.
        if (!held && hooks_.read_config(slot)) {
            show_info(get_msg_text(MSG_CONFIG_LOADED));
        } else {
            show_error(transfer_failure_text(slot, MSG_READ_FAILED));
            // The read itself may have found the port held, so port_hold is asked again. Any other
            // failure leaves no device selected.
            if (!port_hold(slot).held) {
                slot = -1;
                // Off-line now: the device commands must not stay available.
                enable_device_commands(false);
            }
        }
    }
    // Stored even when slot is -1, which is off-line.
    m_stat.dev_selected = slot;
    show_selection_look(slot);
    if (slot >= 0) {
        key_slot_ = slot;
        show_key_cursor();
    }

    {
        // off_line_clicked ignores the box while upd_in_progress is set, so filling it here does
        // not call select again.
        const update_scope filling;
        ui.off_line->setChecked(slot < 0);
        // The box can only be ticked to go off-line while a device is selected. It is never
        // unticked by hand.
        ui.off_line->setEnabled(slot >= 0);
    }

    hooks_.selection_made();
}

// Selected: lowered, workspace colour, black name. Others: flat, light, grey name.
void device_list_view::show_selection_look(int selected)
{
    const QPalette& base = ui.list->window()->palette();
    for (device_panel* p : panels_)
        p->show_selected(p->slot() == selected, base);
}

void device_list_view::off_line_clicked()
{
    // Only a tick leads to a selection, and that selection is always none.
    if (upd_in_progress || !ui.off_line->isChecked())
        return;
    select(-1);
}

void device_list_view::open_popup_log_folder()
{
    // The slot is -1 when the popup was opened on the empty list area.
    if (popup_slot_ < 0 || popup_slot_ >= DEV_COUNT)
        return;
    const QString folder = log_folder(popup_slot_);
    // An empty path and a path that does not exist both show the folder text in quotes.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        show_error(get_msg_text(MSG_LOG_DIR_MISSING) + QStringLiteral(" \"%1\"").arg(folder));
        return;
    }
    // When the system cannot open the folder, a separate message names it.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        show_error(get_msg_text(MSG_LOG_DIR_NOT_OPENED) + QStringLiteral(" \"%1\"").arg(folder));
}

void device_list_view::name_list()
{
    // The device list is reached with the keys: a screen reader names it by
    // its caption and each device by its description (the text walker gives
    // panels the names of their own rows, which these have none of).
    ui.list->setAccessibleName(ui.caption->text());
    // Each panel's accessible name is the text of its own name label.
    for (device_panel* p : panels_)
        p->setAccessibleName(p->name_label()->text());
}
