#include "app/slot_progress.h"

#include <algorithm>

t_slot_progress take_slot_progress(int slot)
{
    const t_dev_stat& d = m_stat.dev_stat[slot];
    t_slot_progress p;
    p.err_counter = d.err_counter;
    p.device_stat = d.device_stat;
    std::copy_n(d.read_stat, STAT_REGS, p.read_stat);
    p.last_arch_idx = d.last_arch_idx;
    p.last_smp_quil = d.last_smp_quil;
    p.last_saved_idx = d.last_saved_idx;
    p.last_written_idx = d.last_written_idx;
    p.last_date = d.last_date;
    p.smp_cleared = d.smp_cleared;
    p.status_read = d.status_read;
    p.last_dev_data = d.last_dev_data;
    p.srv = srv_stat.dev[slot];
    return p;
}

void put_slot_progress(int slot, const t_slot_progress& p)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    d.err_counter = p.err_counter;
    d.device_stat = p.device_stat;
    std::copy_n(p.read_stat, STAT_REGS, d.read_stat);
    d.last_arch_idx = p.last_arch_idx;
    d.last_smp_quil = p.last_smp_quil;
    d.last_saved_idx = p.last_saved_idx;
    d.last_written_idx = p.last_written_idx;
    d.last_date = p.last_date;
    d.smp_cleared = p.smp_cleared;
    d.status_read = p.status_read;
    d.last_dev_data = p.last_dev_data;
    srv_stat.dev[slot] = p.srv;
}
