// The once-a-second display of the service's state: the connection indicator
// of every device panel, the hidden diagnostic labels and the status group
// (status_group.cpp) with the newest values of the selected device.

#include "main_form.h"
#include "model/message_numbers.h"

#include "ui_main_form.h"

#include "device_panel.h"
#include "param_editor.h"
#include "status_group.h"

#include "comm/port_hold.h"
#include "files/log_files.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/shared_access.h"

#include <QComboBox>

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

    for (int i = 0; i < DEV_COUNT; ++i) {
        t_dev_srv_stat& ind = srv_stat.dev[i];
        if (!common_setup.dev_conn[i].active)
            shared_store(ind.ind_state, IND_NONE);
        // A port another program holds: the panel names that program, on
        // the panel itself (a green tick alone would look like a device the
        // window can read and configure).
        const bool held = common_setup.dev_conn[i].active && port_hold(i).held;
        const QString hint = held ? port_hold_text(i)
                                  : get_msg_text(MSG_IND_DETAIL_BASE + shared_load(ind.ind_detail));
        // Appending to the day log fails: message 58 with the file and why.
        const QString append_problem = log_append_problem(i);
        const QString log_problem =
            append_problem.isEmpty() ? QString() : get_msg_text(MSG_LOG_NOT_WRITTEN) + u'\n' + append_problem;
        dev_panels[i]->show_indicator(shared_load(ind.ind_state), hint, log_problem);
        dev_panels[i]->show_holder_note(held ? hint : QString());
        const t_folder_forecast* f = disks->forecast_of(i);
        dev_panels[i]->show_disk_note(f && f->warn ? get_msg_text(MSG_LOG_FOLDER_FILLS)
                                                         .arg(*disks->days_left(i))
                                                         .arg(double(f->free_bytes) / 1e6, 0, 'f', 1)
                                                         .arg(f->bytes_per_day / 1e6, 0, 'f', 1)
                                                   : QString());
    }

    status->refresh(m_stat.dev_selected, editor->unit_names());
}
