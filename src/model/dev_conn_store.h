#pragma once
// Writing a device slot's connection settings while the service thread reads
// them: the numbers and flags through shared stores, so the service sees each
// one whole, the description and log folder under their lock (dev_names.h).
// `active` is written last.

#include "model/common_data.h"

void store_dev_conn(int slot, const t_dev_conn& source);
