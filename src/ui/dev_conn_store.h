#pragma once
// Writing a device slot's connection settings while the service thread reads
// them: the numbers and flags through shared stores, so the service sees each
// one whole; the description and log folder plainly, which is safe only while
// the service leaves them alone (a slot not in use, or one whose acquisition
// was paused, see acquisition_pause.h). `active` is written last.

#include "model/common_data.h"

void store_dev_conn(t_dev_conn& target, const t_dev_conn& source);
