#pragma once
// Which device of the settings read again continues a device that is being
// logged. A device continues when its port, line settings, bus address,
// description and log folder are all unchanged (whether its acquisition is on
// may change); it may have moved to another slot when a device before it was
// removed. Any other change makes it a new device: its log starts anew.

#include "model/common_data.h"

#include <array>

// True when `after` is the same device as `before` (both in use).
bool same_device(const t_dev_conn& before, const t_dev_conn& after);

// For each slot of `after`, the slot of `before` whose device continues
// there, or -1 for a new device or an unused slot. Each slot of `before`
// continues at most once; a device that stays in its slot is preferred.
std::array<int, DEV_COUNT> match_slots(const t_dev_conn (&before)[DEV_COUNT], const t_dev_conn (&after)[DEV_COUNT]);
