/*
 * Defines the shared global instances and the operations the user-interface thread runs on a
 * slot's records. Fields that the service thread also uses are written through shared_store.
 * reset_dev_stat returns a slot's counters and log positions to their start values, and
 * clear_smp_buffers marks or releases its day buffers. The copy functions move the parameter and
 * product blocks between the read and edit images.
 */
#include "model/common_data.h"

#include "model/day_clock.h"
#include "model/day_history.h"
#include "model/shared_access.h"

#include <algorithm>
#include <bit>
#include <cstring>

t_m_stat m_stat;
t_common_setup common_setup;
t_srv_stat srv_stat;
bool com_tab[COM_TAB_LEN];
int com_tab_error[COM_TAB_LEN];

float empty_cal() { return std::bit_cast<float>(EMPTY_CAL_BITS); }

// The bits are compared, not the floats, because a NaN never compares equal to itself.
bool is_empty_cal(float v) { return std::bit_cast<uint32_t>(v) == EMPTY_CAL_BITS; }

void reset_dev_stat(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    shared_store(d.device_stat, DEVSTAT_IDLE);
    d.param_read = false;
    shared_store(d.err_counter, 0);
    shared_store(d.cal_smp_cnt, 0);
    shared_store(d.cal_smp_sum, 0);
    shared_store(d.last_calib_smp, 0);
    shared_store(d.calib_req, false);
    d.ed_prod_id = 0;
    shared_store(d.last_arch_idx, -1);   // the service moves it while it follows a log
    // A value of -1 lies below every buffer index.
    shared_store(d.last_smp_quil, -1);
    shared_store(d.last_saved_idx, -1);
    shared_store(d.last_written_idx, -1);
    shared_store(d.last_date, clock_today());
    t_dev_srv_stat& s = srv_stat.dev[slot];
    shared_store(s.gap_cnt, 0);
    shared_store(s.last_new, 0);
    shared_store(s.last_dev, 0);
    shared_store(s.drift_cnt, 0);
}

void clear_smp_buffers(int slot)
{
    // When no day history is kept, the buffers are handed back instead of being filled, so they
    // read 0 rather than the empty marks.
    if (!day_history_kept()) {
        release_sample_memory(slot, 0, SMP_BUF_LEN);   // reads as 0, see day_history.h
        return;
    }
    t_dev_stat& d = m_stat.dev_stat[slot];
    const float empty = empty_cal();
    for (int i = 0; i < SMP_BUF_LEN; ++i) {
        shared_store(d.smp_raw[i], EMPTY_RAW);
        shared_store(d.smp_cal[i], empty);
    }
}

void init_req_state()
{
    m_stat.dev_selected = -1;
    m_stat.current_srvc = 0;
    m_stat.off_line_vaild = false;
}

void copy_read_to_edit(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    // Only the transferred part of each block is copied (PARAM_REGS - 1 and PROD_REGS - 1 words);
    // the last word of each image keeps its value.
    std::copy_n(d.read_param, PARAM_REGS - 1, d.edit_param);
    std::copy_n(d.read_prod, PROD_REGS - 1, d.edit_prod);
}

void copy_edit_to_read(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    std::copy_n(d.edit_param, PARAM_REGS - 1, d.read_param);
    std::copy_n(d.edit_prod, PROD_REGS - 1, d.read_prod);
}
