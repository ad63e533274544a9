// Moving a transmitter's configuration between the device and the edit image:
// reading it, writing it back after the serial-number check, finding unsaved
// changes and asking whether to write them. The bus work is done by the
// service thread; this side posts one request and waits for it with the
// window kept painted (service_wait).

#include "main_form.h"
#include "model/message_numbers.h"

#include "comm/port_hold.h"
#include "dlg_box.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "param_set_commands.h"
#include "service_wait.h"
#include "tool_state.h"

#include "ui_main_form.h"

#include <QThread>

#include <algorithm>

namespace {

// Transfers cover the words the device has; the spare last word stays.
constexpr int TRANSFER_PARAM_WORDS = PARAM_BLOCK_LEN;
constexpr int TRANSFER_PROD_WORDS = PROD_BLOCK_LEN;

}

bool TMainForm::read_config(int slot)
{
    QThread::msleep(1);
    const bool ok = waiter->run(REQR_PARAM_RD, slot) == REQS_READY;
    t_dev_stat& d = m_stat.dev_stat[slot];
    if (ok) {
        d.param_read = true;
        d.ed_prod_id = 0;
        copy_read_to_edit(slot);
    } else {
        d.param_read = false;
    }
    refresh_all_pages();
    return ok;
}

bool TMainForm::write_config(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    bool ok = waiter->run(REQR_STAT, slot) == REQS_READY;
    if (ok && serial_number_text(d.read_stat + STAT_SERNUM) != serial_number_text(d.edit_param + PAR_SERNUM)) {
        // The device keeps its own serial number when the operator agrees.
        if (ask_question(get_msg_text(MSG_SERIAL_DIFFERS)) == Tdlg_box::ANSWER_YES)
            std::copy_n(d.read_stat + STAT_SERNUM, REG_TEXT_LEN, d.edit_param + PAR_SERNUM);
        else
            ok = false;
    }
    if (ok)
        ok = waiter->run(REQR_PARAM_WR, slot) == REQS_READY;
    if (!ok) {
        show_error(transfer_failure_text(slot, MSG_WRITE_FAILED));
        return false;
    }
    show_info(get_msg_text(MSG_CONFIG_SAVED));
    copy_edit_to_read(slot);
    return true;
}

bool TMainForm::config_changed(int slot) const
{
    const uint16_t* edit_param = slot >= 0 ? m_stat.dev_stat[slot].edit_param : m_stat.edit_param;
    const uint16_t* read_param = slot >= 0 ? m_stat.dev_stat[slot].read_param : m_stat.read_param;
    const uint16_t* edit_prod = slot >= 0 ? m_stat.dev_stat[slot].edit_prod : m_stat.edit_prod;
    const uint16_t* read_prod = slot >= 0 ? m_stat.dev_stat[slot].read_prod : m_stat.read_prod;
    return !std::equal(edit_param, edit_param + TRANSFER_PARAM_WORDS, read_param) ||
           !std::equal(edit_prod, edit_prod + TRANSFER_PROD_WORDS, read_prod);
}

bool TMainForm::confirm_write(int msg_no, bool force)
{
    const int s = m_stat.dev_selected;
    const bool valid = s >= 0 ? m_stat.dev_stat[s].param_read : m_stat.off_line_vaild;
    if (!valid)
        return true;
    if (!force && !config_changed(s))
        return true;
    if (ask_question(get_msg_text(msg_no)) != Tdlg_box::ANSWER_YES)
        return true;
    // Off-line the configuration goes back into a parameter-set file.
    return s >= 0 ? write_config(s) : save_param_set();
}

void TMainForm::menm_dev_readClick()
{
    const int s = m_stat.dev_selected;
    if (!(tool_state & TOOL_RD_CFG) || s < 0)
        return;
    if (read_config(s))
        show_info(get_msg_text(MSG_CONFIG_LOADED));
    else
        show_error(transfer_failure_text(s, MSG_READ_FAILED));
}

void TMainForm::menm_dev_writeClick()
{
    const int s = m_stat.dev_selected;
    if (s < 0)
        return;
    if (m_stat.dev_stat[s].param_read)
        confirm_write(MSG_OVERWRITE_DEVICE, true);
    else
        show_error(get_msg_text(MSG_NO_VALID_CONFIG));
}

void TMainForm::tcmd_wr_cfgClick()
{
    if (!(tool_state & TOOL_WR_CFG))
        return;
    ui->pgctrl_main->setFocus();
    menm_dev_writeClick();
}
