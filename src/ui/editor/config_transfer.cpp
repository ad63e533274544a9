#include "editor/config_transfer.h"

#include "dialogs/dlg_box.h"
#include "editor/param_set_commands.h"

#include "comm/port_hold.h"
#include "comm/service_channel.h"
#include "files/texts.h"
#include "model/bus_address.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/message_numbers.h"
#include "model/register_map.h"
#include "model/shared_access.h"

#include <algorithm>

config_transfer::config_transfer(hooks h)
    : hooks_(std::move(h))
{
    if (!hooks_.run_request)
        hooks_.run_request = post_request_and_wait;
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
    const bool ok = has_slave_address(slot) && hooks_.run_request(REQR_PARAM_RD, slot) == REQS_READY;
    t_dev_stat& d = m_stat.dev_stat[slot];
    if (ok) {
        d.param_read = true;
        d.ed_prod_id = 0;
        copy_read_to_edit(slot);
    } else {
        d.param_read = false;
    }
    if (hooks_.refresh_pages)
        hooks_.refresh_pages();
    return ok;
}

bool config_transfer::write_config(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    bool ok = has_slave_address(slot) && hooks_.run_request(REQR_STAT, slot) == REQS_READY;
    // The poll rewrites the status block after a reconnection.
    uint16_t device_sernum[REG_TEXT_LEN];
    shared_load_n(d.read_stat + STAT_SERNUM, REG_TEXT_LEN, device_sernum);
    if (ok && serial_number_text(device_sernum) != serial_number_text(d.edit_param + PAR_SERNUM)) {
        // The device keeps its own serial number when the operator agrees.
        if (ask_question(get_msg_text(MSG_SERIAL_DIFFERS)) == Tdlg_box::ANSWER_YES)
            std::copy_n(device_sernum, REG_TEXT_LEN, d.edit_param + PAR_SERNUM);
        else
            ok = false;
    }
    if (ok)
        ok = hooks_.run_request(REQR_PARAM_WR, slot) == REQS_READY;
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
