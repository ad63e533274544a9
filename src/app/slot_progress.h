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

#include <QDate>

struct t_slot_progress {
    uint16_t err_counter = 0;
    device_stat_t device_stat = DEVSTAT_IDLE;
    uint16_t read_stat[STAT_REGS] = {};
    int32_t last_arch_idx = -1;
    int32_t last_smp_quil = -1;
    int32_t last_saved_idx = -1;
    int32_t last_written_idx = -1;
    QDate last_date;
    bool smp_cleared = false;
    bool status_read = false;
    t_last_dev_data last_dev_data{};
    t_dev_srv_stat srv{};
};

// Not while the service runs.
t_slot_progress take_slot_progress(int slot);
void put_slot_progress(int slot, const t_slot_progress& progress);
