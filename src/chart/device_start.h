#pragma once
// The window's start-up preparation of the device slots: the slots as the
// files layer prepares them (device_init.h), then the live chart's filtered
// copies built from what was loaded. The logger prepares the slots alone; it
// keeps no charts.

#include "files/device_init.h"

// prepare_device_slots, then the filtered copies of the live chart channels
// from the buffers. The same as: zeroes the service counters, resets every slot, loads today's log file of
// each active slot into its buffers (cleared again when the file is damaged or
// unreadable; cleared when there is no file or the slot is inactive) and marks
// the buffers as prepared for today, then rebuilds the filtered copies of the
// live chart channels from the buffers. A file that exists but cannot be read is
// shown as "Data loading failed. [<system message>]"; what damaged files left
// out is returned as in prepare_device_slots. Runs before the service thread
// starts.
QStringList init_all_devices(const error_box& show_error = {});
