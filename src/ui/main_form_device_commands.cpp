// The device commands of the main window: adding, editing and removing a
// device and switching its acquisition, from the device menu, the device
// list's popup menu and the tool bar; and the chart channels that follow a
// removed device.

#include "main_form.h"
#include "model/message_numbers.h"

#include "ui_main_form.h"

#include "chart/filt_chan.h"
#include "device_list.h"
#include "dlg_box.h"
#include "dlg_setup.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "tool_state.h"
#include "control_tag.h"

#include <algorithm>

namespace {

// Chart mode value that selects the live channel array and its filter state; any other value
// selects the archive array and its sample state.
constexpr int LIVE_CHART = 0;

// Empties a display channel: every field goes back to its default value, then the device index and
// measuring mode are set to -1.
void clear_channel(t_dsp_chan& ch)
{
    ch = t_dsp_chan{};
    ch.dev_idx = -1;
    ch.meas_mode = -1;
}

}

void TMainForm::set_device_dialog(TDlg_setup* dialog)
{
    // Stores the setup dialog; a non-null dialog also gets its closed signal wired to
    // refresh_device_list, so the device list is rebuilt when the dialog closes.
    dlg_setup = dialog;
    if (dlg_setup)
        connect(dlg_setup, &TDlg_setup::closed, this, &TMainForm::refresh_device_list);
}

void TMainForm::connect_device_commands()
{
    // The device menu, popup and tool bar entries share one handler, so the tool-state check in
    // menm_dev_addClick applies to each of them.
    for (QAction* add : {ui->menm_dev_add, ui->menp_dev_add, ui->tcmd_new_dev})
        connect(add, &QAction::triggered, this, &TMainForm::menm_dev_addClick);
    // The popup's edit and delete act on the device index held in popup_dev_idx; editing does
    // nothing while no setup dialog is set.
    connect(ui->menp_dev_edit, &QAction::triggered, this, [this] {
        if (dlg_setup)
            edit_device(*this, *dlg_setup, popup_dev_idx);
    });
    connect(ui->menp_dev_delete, &QAction::triggered, this, [this] { remove_device(*this, popup_dev_idx); });
    for (const t_dev_panel& p : dev_panels) {
        // The edit and delete entries of each device panel use their own tag as the device index,
        // read when the entry is triggered.
        connect(p.edit_entry, &QAction::triggered, this, [this, entry = p.edit_entry] {
            if (dlg_setup)
                edit_device(*this, *dlg_setup, tag_of(entry));
        });
        connect(p.del_entry, &QAction::triggered, this, [this, entry = p.del_entry] { remove_device(*this, tag_of(entry)); });
    }
}

void TMainForm::menm_dev_addClick()
{
    // A click is ignored while the TOOL_NEW_DEV bit is clear in tool_state or no setup dialog
    // exists.
    if (!(tool_state & TOOL_NEW_DEV) || !dlg_setup)
        return;
    add_device(*this, *dlg_setup);
}

void TMainForm::delete_chan(int chan, int chan_mode, bool skip_ask, bool upd_dsp)
{
    if (chan < 0 || chan >= DSP_CHAN_COUNT)
        return;
    if (!skip_ask && ask_question(get_msg_text(MSG_REMOVE_CHANNEL)) != Tdlg_box::ANSWER_YES)
        return;
    t_dsp_chan* channels = chan_mode == LIVE_CHART ? common_setup.dsp_chan_live : common_setup.dsp_chan_arch;
    // Later channels move down one slot together with their data.
    for (int k = chan; k < DSP_CHAN_COUNT - 1; ++k) {
        channels[k] = channels[k + 1];
        if (chan_mode == LIVE_CHART) {
            // Live channels take their filter state along, so each channel keeps its own filtering
            // after the shift.
            filt_chan[k] = filt_chan[k + 1];
        } else {
            // Archive channels carry their load file, measurement index and SMP_BUF_LEN samples
            // down one slot.
            m_stat.arch_stat[k].load_file = m_stat.arch_stat[k + 1].load_file;
            m_stat.arch_stat[k].meas_idx = m_stat.arch_stat[k + 1].meas_idx;
            std::copy_n(m_stat.arch_stat[k + 1].smp_tab, SMP_BUF_LEN, m_stat.arch_stat[k].smp_tab);
        }
    }
    // After the shift the last slot still holds a copy of the channel now one below it. For
    // example, deleting channel 1 copies 2 to 1, 3 to 2 and so on, so the last slot must be
    // emptied.
    clear_channel(channels[DSP_CHAN_COUNT - 1]);
    if (chan_mode == LIVE_CHART)
        init_filt_chan(DSP_CHAN_COUNT - 1);
    // With upd_dsp false, the chart is left undrawn and redrawing is up to the caller.
    if (upd_dsp)
        upd_chart(chan_mode, true);
}

void TMainForm::upd_chart(int chart_id, bool full_diag)
{
    create_draw(chart_id, full_diag, true);
}
