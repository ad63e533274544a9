/*
 * Keeps, for each device slot, whether another program holds its port, who that is and whether the
 * slot's day log has been followed, in one table behind a mutex. The service thread sets and
 * clears entries; readers get a copy through port_hold, so texts are built without holding the
 * lock. transfer_failure_text checks for a missing slave address first, then a held port, then
 * falls back to the plain message.
 */
#include "comm/port_hold.h"

#include "comm/port_problem.h"
#include "files/texts.h"
#include "model/bus_address.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "model/shared_access.h"

#include <mutex>

namespace {

std::mutex hold_mutex;
t_port_hold holds[DEV_COUNT];   // guarded by hold_mutex

bool valid(int slot) { return slot >= 0 && slot < DEV_COUNT; }

}

t_port_hold port_hold(int slot)
{
    // An out-of-range slot reads as not held, and the setters ignore it.
    if (!valid(slot))
        return {};
    std::lock_guard lock(hold_mutex);
    return holds[slot];
}

void set_port_held(int slot, const t_port_holder& holder)
{
    if (!valid(slot))
        return;
    std::lock_guard lock(hold_mutex);
    holds[slot].held = true;
    holds[slot].holder = holder;
}

void set_port_followed(int slot)
{
    if (!valid(slot))
        return;
    std::lock_guard lock(hold_mutex);
    holds[slot].following = true;
}

void clear_port_hold(int slot)
{
    if (!valid(slot))
        return;
    std::lock_guard lock(hold_mutex);
    holds[slot] = {};
}

QString port_hold_text(int slot)
{
    return port_in_use_text(port_hold(slot).holder);
}

QString transfer_failure_text(int slot, int msg_no)
{
    // The bus address is the stored value plus one (stored 4 is checked and shown as 5), and it is
    // checked before the hold, so a device without a slave address gets that message even when its
    // port is held.
    const int bus_address = shared_load(common_setup.dev_conn[slot].addr) + 1;
    if (!is_slave_address(bus_address))
        return get_msg_text(MSG_NO_SLAVE_ADDRESS).arg(bus_address);
    const t_port_hold hold = port_hold(slot);
    if (!hold.held)
        return get_msg_text(msg_no);
    const QString port = port_label(shared_load(common_setup.dev_conn[slot].com_num));
    const QString in_use = hold.holder.known()
                               ? get_msg_text(MSG_PORT_BUSY_BY).arg(port, hold.holder.program).arg(hold.holder.pid)
                               : get_msg_text(MSG_PORT_BUSY).arg(port);
    return in_use + QStringLiteral("\r\n") + get_msg_text(MSG_STOP_SERVICE_FIRST);
}
