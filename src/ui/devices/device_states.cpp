#include "devices/device_states.h"

#include "devices/device_panel.h"

#include "app/disk_budget.h"
#include "comm/port_hold.h"
#include "files/disk_forecast.h"
#include "files/log_files.h"
#include "files/logger_log_state.h"
#include "files/texts.h"
#include "model/message_numbers.h"
#include "model/shared_access.h"

void show_device_states(const std::array<device_panel*, DEV_COUNT>& panels, const disk_budget& disks)
{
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
        // Appending to the day log fails: message 58 with the file and why;
        // for a port another program holds, as that program says it
        // (logger_log_state.h): its log stops growing, which the panel
        // alone would not show.
        QString append_problem = log_append_problem(i);
        if (held) {
            const t_port_hold hold = port_hold(i);
            const QString theirs = logger_log_problem(
                hold.holder.pid, shared_load(common_setup.dev_conn[i].com_num),
                shared_load(common_setup.dev_conn[i].addr) + 1);
            if (!theirs.isEmpty())
                append_problem = QStringLiteral("%1 (process %2): %3").arg(hold.holder.program).arg(hold.holder.pid).arg(theirs);
        }
        const QString log_problem =
            append_problem.isEmpty() ? QString() : get_msg_text(MSG_LOG_NOT_WRITTEN) + u'\n' + append_problem;
        panels[i]->show_indicator(shared_load(ind.ind_state), hint, log_problem);
        panels[i]->show_holder_note(held ? hint : QString());
        // One short line on the panel; the figures and what to do in its
        // hint (the message's first line is the note).
        const t_folder_forecast* f = disks.forecast_of(i);
        if (f && f->warn && f->days_left) {
            const QString warning = get_msg_text(MSG_LOG_FOLDER_FILLS)
                                        .arg(forecast_days_text(*f->days_left))
                                        .arg(double(f->free_bytes) / 1e6, 0, 'f', 1)
                                        .arg(f->bytes_per_day / 1e6, 0, 'f', 1)
                                        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            panels[i]->show_disk_note(warning.section(u'\n', 0, 0).trimmed(), warning);
        } else {
            panels[i]->show_disk_note(QString());
        }
    }
}
