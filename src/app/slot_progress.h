#pragma once
// Where a logged device stands, without its day buffers: connection state,
// status block (with the serial number that names its log file), the
// positions of its samples and logs, and its counters. When the logger reads
// its settings again it stops the service, which appends every buffered
// sample first; a device that continues, in its slot or another, then needs
// only this to go on with its next sample: nothing is lost, nothing logged
// twice. (The window keeps the day's samples for its chart and moves whole
// slots instead.)

#include "model/common_data.h"
#include "model/slot_fields.h"

// The fields of slot_progress_fields and slot_srv_fields.
struct t_slot_progress {
    slot_values_t<slot_progress_fields> dev;
    slot_values_t<slot_srv_fields> srv;
};

// Not while the service runs.
t_slot_progress take_slot_progress(int slot);
void put_slot_progress(int slot, const t_slot_progress& progress);
