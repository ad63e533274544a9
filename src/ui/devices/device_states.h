#pragma once
// The once-a-second state of every device panel: the connection indicator
// with its hint, the note naming another program that holds the port, a day
// log that cannot be appended and a log folder about to fill.

#include "model/common_data.h"

#include <array>

class device_panel;
class disk_budget;

void show_device_states(const std::array<device_panel*, DEV_COUNT>& panels, const disk_budget& disks);
