#include "editor/config_transfer.h"

#include "dialogs/dlg_box.h"
#include "editor/param_set_commands.h"

#include "comm/port_hold.h"
#include "files/texts.h"
#include "model/bus_address.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/message_numbers.h"
#include "model/register_map.h"

#include <algorithm>

config_transfer::config_transfer(hooks h)
    : hooks_(std::move(h))
{
    if (!hooks_.wait_request)
        hooks_.wait_request = block_on;
    if (!hooks_.save_param_set)
        hooks_.save_param_set = save_param_set;
}

namespace {

// A configuration goes to one transmitter only: never to the broadcast address.
bool has_slave_address(int slot)
{
    return is_slave_address(common_setup.dev_conn[slot].addr + 1);
}

}

bool config_transfer::read_config(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    bool ok = false;
    if (has_slave_address(slot)) {
        const auto read = post_and_wait(config_read_request{.slot = slot}, hooks_.wait_request);
        ok = read.ok();
        if (ok)
            copy_to_edit(slot, read.request.param, read.request.prod);
    }
    d.param_read = ok;
    if (ok)
        d.ed_prod_id = 0;
    if (hooks_.refresh_pages)
        hooks_.refresh_pages();
    return ok;
}

bool config_transfer::write_config(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    bool ok = has_slave_address(slot);
    // The serial number as this read found it (the poll may rewrite the
    // slot's status block meanwhile, after a reconnection).
    uint16_t device_sernum[REG_TEXT_LEN] = {};
    if (ok) {
        const auto status = post_and_wait(status_request{.slot = slot}, hooks_.wait_request);
        ok = status.ok();
        std::copy_n(status.request.block + STAT_SERNUM, REG_TEXT_LEN, device_sernum);
    }
    if (ok && serial_number_text(device_sernum) != serial_number_text(d.edit_param + PAR_SERNUM)) {
        // The device keeps its own serial number when the operator agrees.
        if (ask_question(get_msg_text(MSG_SERIAL_DIFFERS)) == Tdlg_box::ANSWER_YES)
            std::copy_n(device_sernum, REG_TEXT_LEN, d.edit_param + PAR_SERNUM);
        else
            ok = false;
    }
    if (ok)
        ok = post_and_wait(edited_config_write(slot), hooks_.wait_request).ok();
    if (!ok) {
        show_error(transfer_failure_text(slot, MSG_WRITE_FAILED));
        return false;
    }
    show_info(get_msg_text(MSG_CONFIG_SAVED));
    copy_edit_to_read(slot);
    return true;
}

bool config_transfer::confirm_write(int msg_no, bool force)
{
    const int s = m_stat.dev_selected;
    if (!edited_config(s).valid)
        return true;
    if (!force && !config_changed(s))
        return true;
    if (ask_question(get_msg_text(msg_no)) != Tdlg_box::ANSWER_YES)
        return true;
    // Off-line the configuration goes back into a parameter-set file.
    return s >= 0 ? write_config(s) : hooks_.save_param_set();
}
