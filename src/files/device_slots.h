#pragma once
// The eight device slots of the settings, common_setup.dev_conn[0..7]: which
// slot is free, and how a new device starts out. Adding, editing and removing
// a device through the window builds on these (ui/device_list.h).

#include <QString>

// Index of the first slot not in use, -1 when all eight are.
int first_free_slot();

// Presets free slot `slot` for a new device: USB adapter, address 2 (addr 1),
// no parity, 115200 baud, acquisition on, log folder `log_dir`. The slot stays
// free until the operator confirms the device.
void preset_new_device(int slot, const QString& log_dir);

// The default log folder of a new device: the data folder under the per-user
// application-data folder.
QString default_log_dir();
