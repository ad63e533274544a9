#include "files/device_init.h"

#include "files/day_log_reader.h"
#include "files/log_file_name.h"
#include "model/common_data.h"
#include "model/shared_access.h"

#include <QFileInfo>

namespace {

void prepare_slot(int slot, const unreadable_log_report& report_unreadable)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    reset_dev_stat(slot);
    const QString path = log_file_name(slot);
    if (common_setup.dev_conn[slot].active && QFileInfo::exists(path)) {
        QString error;
        const log_read_code code = load_day_log(path, slot, &error);
        if (code != LOGRD_OK) {
            clear_smp_buffers(slot);
            d.last_arch_idx = -1;
            if (code == LOGRD_UNREADABLE && report_unreadable)
                report_unreadable(path, error);
        }
    } else {
        clear_smp_buffers(slot);
    }
    shared_store(d.smp_cleared, true);
}

}

void init_all_devices(const unreadable_log_report& report_unreadable)
{
    shared_store(srv_stat.cycle_cnt, 0);
    shared_store(srv_stat.poll_cnt, 0);
    shared_store(srv_stat.block_err_cnt, 0);
    for (int slot = 0; slot < DEV_COUNT; ++slot)
        prepare_slot(slot, report_unreadable);
}
