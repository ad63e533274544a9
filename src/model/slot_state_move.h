#pragma once
// When a device is removed, the devices behind it move down one slot. Each
// takes its run-time state along: connection state, configuration copies, log
// positions, the day's sample buffers, serial number and indicator. So its next
// samples continue its own buffers and its own log file, and its live chart
// channels (which follow it to the new slot) keep showing its day.
//
// Only for slots the service has let go of (withdraw_slots, slot_handover.h): it
// then writes nothing of them but their connection state and indicator, and
// reads nothing but the calibration flag and the log positions; those fields
// go through shared stores.

// Copies the run-time state of slot `from` into slot `to`.
void move_slot_state(int to, int from);
