#include "files/device_init.h"

#include "files/day_log_reader.h"
#include "files/log_file_name.h"
#include "model/common_data.h"
#include "model/day_history.h"
#include "model/shared_access.h"

#include <QFileInfo>

QString prepare_device_slot(int slot, const error_box& show_error)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    reset_dev_stat(slot);
    const QString path = log_file_name(slot);
    t_log_scan left_out;
    if (common_setup.dev_conn[slot].active && QFileInfo::exists(path)) {
        QString error;
        const log_read_code code = load_day_log(path, slot, &error, &left_out);
        if (code != LOGRD_OK) {
            clear_smp_buffers(slot);
            d.last_arch_idx = -1;
            if (code == LOGRD_UNREADABLE && show_error)
                show_error(log_unreadable_text(error, common_setup.dev_conn[slot].tag, path));
        }
    } else {
        clear_smp_buffers(slot);
    }
    shared_store(d.smp_cleared, true);
    // Without a day history only the last lines of today's log stay in
    // memory, where the first poll finds the log's end among the device's
    // samples; the entries read before are not appended again either way.
    if (!day_history_kept())
        release_sample_memory(slot, 0, d.last_arch_idx < 0 ? SMP_BUF_LEN : d.last_arch_idx - KEPT_TAIL_SLOTS);
    return left_out.skipped > 0 ? skipped_lines_text(path, left_out) : QString();
}

QStringList prepare_device_slots(const error_box& show_error)
{
    shared_store(srv_stat.cycle_cnt, 0);
    shared_store(srv_stat.poll_cnt, 0);
    shared_store(srv_stat.block_err_cnt, 0);
    QStringList damaged;
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const QString left_out = prepare_device_slot(slot, show_error);
        if (!left_out.isEmpty())
            damaged << left_out;
    }
    return damaged;
}
