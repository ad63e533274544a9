// The once-a-second display of the service's state: the hidden diagnostic
// labels, every device panel (device_states.cpp) and the status group
// (status_group.cpp) with the newest values of the selected device.

#include "window/main_form.h"

#include "ui_main_form.h"

#include "devices/device_list_view.h"
#include "devices/device_states.h"
#include "devices/status_group.h"
#include "editor/param_editor.h"

#include "model/common_data.h"
#include "model/shared_access.h"

namespace {

QString joined(std::initializer_list<int32_t> values)
{
    QStringList parts;
    for (const int32_t v : values)
        parts << QString::number(v);
    return parts.join(QStringLiteral(" / "));
}

}

void TMainForm::update_status_display()
{
    ui->lbl_comm_count->setText(joined({shared_load(srv_stat.cycle_cnt), shared_load(srv_stat.poll_cnt),
                                        shared_load(srv_stat.block_err_cnt)}));
    const t_dev_srv_stat& s0 = srv_stat.dev[0];
    ui->lbl_acq_stat->setText(joined({shared_load(s0.acq_flags), shared_load(s0.gap_cnt), shared_load(s0.last_new)}));
    ui->lbl_sync_stat->setText(joined({shared_load(s0.last_dev), shared_load(s0.drift_cnt)}));

    show_device_states(devices->panels(), *disks);
    status->refresh(m_stat.dev_selected, editor->unit_names());
}
