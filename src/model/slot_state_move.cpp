#include "model/slot_state_move.h"

#include "model/common_data.h"
#include "model/shared_access.h"

#include <algorithm>

namespace {

template <typename T>
void copy_shared(T& to, const T& from)
{
    shared_store(to, shared_load(from));
}

template <typename T, int N>
void copy_array(T (&to)[N], const T (&from)[N])
{
    std::copy_n(from, N, to);
}

} // namespace

void move_slot_state(int to, int from)
{
    t_dev_stat& t = m_stat.dev_stat[to];
    const t_dev_stat& f = m_stat.dev_stat[from];

    t.param_read = f.param_read;
    copy_shared(t.err_counter, f.err_counter);
    copy_shared(t.device_stat, f.device_stat);
    t.ed_prod_id = f.ed_prod_id;
    copy_array(t.read_stat, f.read_stat);
    copy_array(t.read_param, f.read_param);
    copy_array(t.read_prod, f.read_prod);
    copy_array(t.edit_param, f.edit_param);
    copy_array(t.edit_prod, f.edit_prod);
    copy_shared(t.last_arch_idx, f.last_arch_idx);
    copy_shared(t.last_smp_quil, f.last_smp_quil);
    copy_array(t.smp_raw, f.smp_raw);
    copy_array(t.smp_cal, f.smp_cal);
    copy_array(t.smp_temp, f.smp_temp);
    copy_shared(t.last_date, f.last_date);
    copy_shared(t.smp_cleared, f.smp_cleared);
    copy_shared(t.cal_smp_cnt, f.cal_smp_cnt);
    copy_shared(t.cal_smp_sum, f.cal_smp_sum);
    copy_shared(t.last_calib_smp, f.last_calib_smp);
    copy_shared(t.calib_req, f.calib_req);
    copy_shared(t.status_read, f.status_read);
    t.last_dev_data = f.last_dev_data;
    // The log positions last: flush_log reads them.
    copy_shared(t.last_written_idx, f.last_written_idx);
    copy_shared(t.last_saved_idx, f.last_saved_idx);

    t_dev_srv_stat& ts = srv_stat.dev[to];
    const t_dev_srv_stat& fs = srv_stat.dev[from];
    copy_shared(ts.ind_state, fs.ind_state);
    copy_shared(ts.ind_detail, fs.ind_detail);
    copy_shared(ts.acq_flags, fs.acq_flags);
    copy_shared(ts.gap_cnt, fs.gap_cnt);
    copy_shared(ts.last_new, fs.last_new);
    copy_shared(ts.last_dev, fs.last_dev);
    copy_shared(ts.drift_cnt, fs.drift_cnt);
}
