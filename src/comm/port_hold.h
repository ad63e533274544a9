#pragma once
// Device slots whose port another program holds. The service does not poll
// such a slot: it tries to take the port over once a second and meanwhile
// follows the device's day log as the other program writes it. The user
// interface shows the holder on the device panel and the logged values in the
// status group. Written by the service thread, read by the user interface;
// every access is locked.

#include "comm/port_holder.h"

#include <cstdint>

struct t_port_hold {
    bool held = false;          // the slot's port is locked by another program
    t_port_holder holder;       // who, when it could be found
    bool following = false;     // the day log of the device has been read at least once
};

// The current state of `slot` (a copy).
t_port_hold port_hold(int slot);

// Service thread: the port of `slot` was found locked by `holder`.
void set_port_held(int slot, const t_port_holder& holder);
// Service thread: lines of the slot's day log have been read while held.
void set_port_followed(int slot);
// Service thread: the slot has its port again (or is no longer polled).
void clear_port_hold(int slot);

// The text a device panel and the status group show for a held slot.
QString port_hold_text(int slot);

// The error text of a configuration read or write of `slot` that failed with
// message `msg_no`: for a device without a slave address, that none is sent
// there; for a port held by another program, who holds it and that the
// logging service must be stopped first, and how; else message `msg_no`.
QString transfer_failure_text(int slot, int msg_no);
