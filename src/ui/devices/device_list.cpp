#include "devices/device_list.h"
#include "model/message_numbers.h"

#include "devices/dlg_setup.h"
#include "dialogs/dlg_box.h"
#include "widgets/service_wait.h"

#include "model/chart_index.h"
#include "comm/slot_handover.h"
#include "files/device_slots.h"
#include "files/log_folder.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/dev_conn_store.h"
#include "model/dev_names.h"
#include "model/register_map.h"
#include "model/shared_access.h"
#include "model/slot_state_move.h"

#include <QApplication>
#include <QDir>
#include <QString>

namespace {

bool valid_slot(int slot)
{
    return slot >= 0 && slot < DEV_COUNT;
}

} // namespace

bool add_device(device_list_host&, TDlg_setup& dlg)
{
    // A new device takes a free slot: the selected device and its
    // configuration stay as they are.
    const int slot = first_free_slot();
    if (slot < 0)
        return false;
    preset_new_device(slot, default_log_dir());
    dlg.open_device(slot);
    return true;
}

void edit_device(device_list_host& host, TDlg_setup& dlg, int slot)
{
    if (!valid_slot(slot))
        return;
    // Only the selected device's own connection may change under its
    // configuration (OK resets the slot): it is given up first, and its
    // pending changes offered for writing. Another device leaves it selected.
    if (slot == m_stat.dev_selected)
        host.select_device(-1);
    dlg.open_device(slot);
}

bool remove_device(device_list_host& host, device_chart_host& charts, int slot)
{
    if (!valid_slot(slot))
        return false;
    host.select_device(-1);
    if (ask_question(get_msg_text(MSG_REMOVE_DEVICE)) != Tdlg_box::ANSWER_YES)
        return false;

    // The removed device and every device that moves down: their samples so
    // far go to their logs, then the service lets go of their slots while they
    // are rewritten.
    t_dev_conn* conn = common_setup.dev_conn;
    uint8_t moving = 0;
    for (int k = slot; k < DEV_COUNT; ++k)
        if (conn[k].active)
            moving |= uint8_t(1u << k);
    service_wait waiter(QApplication::activeWindow());
    const uint8_t was_logging = pause_acquisition(moving, waiter.as_request_wait());
    withdraw_slots(moving, waiter.as_request_wait());

    // The device's live channels go first, from the last one down, so the
    // channel indices still to be visited do not move.
    bool chan_deleted = false;
    for (int j = DSP_CHAN_COUNT - 1; j >= 0; --j) {
        const t_dsp_chan& ch = common_setup.dsp_chan_live[j];
        if (ch.active && ch.dev_idx == slot) {
            charts.delete_chan(j, CHART_LIVE, true, false);
            chan_deleted = true;
        }
    }

    // Close the gap. Each device takes its run-time state along, so its next
    // samples continue its own buffers and log; the remaining channels follow
    // their devices. The slots stay withdrawn until the service has been
    // handed their new state.
    for (int k = slot; k < DEV_COUNT - 1; ++k) {
        t_dev_conn moved = conn[k + 1];
        const bool in_use = (moving >> (k + 1)) & 1u;
        moved.active = false;
        if (in_use)
            moved.log_active = false;
        store_dev_conn(k, moved);
        move_slot_state(k, k + 1);
    }
    for (t_dsp_chan& ch : common_setup.dsp_chan_live)
        if (ch.active && ch.dev_idx > slot)
            --ch.dev_idx;

    t_dev_conn cleared;
    cleared.active = false;
    cleared.log_active = false;
    cleared.addr = 0;
    cleared.com_num = 0;
    cleared.baud_idx = 0;
    cleared.parity = 0;
    cleared.use_usb = conn[DEV_COUNT - 1].use_usb; // keeps its value
    store_dev_conn(DEV_COUNT - 1, cleared);
    reset_dev_stat(DEV_COUNT - 1);

    // Each moved device goes back in use in its new slot, logging as before.
    const uint8_t moved = uint8_t((moving >> 1) & ~((1u << slot) - 1u));
    resume_slots(moved, uint8_t(was_logging >> 1), waiter.as_request_wait());

    host.refresh_device_list();
    if (chan_deleted)
        charts.upd_chart(CHART_LIVE, false);
    host.device_list_changed();
    return true;
}

void toggle_log_active(device_list_host& host, int slot)
{
    if (!valid_slot(slot))
        return;
    bool& log_active = common_setup.dev_conn[slot].log_active;
    shared_store(log_active, !shared_load(log_active));
    host.refresh_device_list();
    host.device_list_changed();
}
