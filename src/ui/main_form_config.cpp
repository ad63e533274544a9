// Moving a transmitter's configuration between the device and the edit image:
// reading it, writing it back after the serial-number check, finding unsaved
// changes and asking whether to write them. The bus work is done by the
// service thread; this side posts one request and waits for it.

#include "main_form.h"
#include "model/message_numbers.h"

#include "comm/request_post.h"
#include "dlg_box.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "tool_state.h"

#include "ui_main_form.h"

#include <QApplication>
#include <QThread>

#include <algorithm>

namespace {


// Serial number: status words 66..77 of the device, parameter words 72..83 of
// the configuration.
constexpr int DEV_SERIAL_WORD = 66;
constexpr int CFG_SERIAL_WORD = 72;
constexpr int SERIAL_WORDS = 12;
constexpr int TRANSFER_PARAM_WORDS = PARAM_REGS - 1;
constexpr int TRANSFER_PROD_WORDS = PROD_REGS - 1;

// The hourglass for as long as the thread waits for the service.
class busy_cursor {
public:
    busy_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~busy_cursor() { QApplication::restoreOverrideCursor(); }
    busy_cursor(const busy_cursor&) = delete;
    busy_cursor& operator=(const busy_cursor&) = delete;
};

}

bool TMainForm::read_config(int slot)
{
    QThread::msleep(1);
    bool ok = false;
    {
        busy_cursor hourglass;
        ok = post_request_and_wait(REQR_PARAM_RD, slot) == REQS_READY;
        t_dev_stat& d = m_stat.dev_stat[slot];
        if (ok) {
            d.param_read = true;
            d.ed_prod_id = 0;
            copy_read_to_edit(slot);
        } else {
            d.param_read = false;
        }
        refresh_all_pages();
    }
    return ok;
}

bool TMainForm::write_config(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    bool ok = false;
    {
        busy_cursor hourglass;
        ok = post_request_and_wait(REQR_STAT, slot) == REQS_READY;
    }
    if (ok) {
        const bool same_serial = std::equal(d.read_stat + DEV_SERIAL_WORD, d.read_stat + DEV_SERIAL_WORD + SERIAL_WORDS,
                                            d.edit_param + CFG_SERIAL_WORD);
        if (!same_serial) {
            if (ask_question(get_msg_text(MSG_SERIAL_DIFFERS)) == 1)
                std::copy_n(d.read_stat + DEV_SERIAL_WORD, SERIAL_WORDS, d.edit_param + CFG_SERIAL_WORD);
            else
                ok = false;
        }
    }
    if (ok) {
        busy_cursor hourglass;
        ok = post_request_and_wait(REQR_PARAM_WR, slot) == REQS_READY;
    }
    if (!ok) {
        show_error(get_msg_text(MSG_WRITE_FAILED));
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
    if (ask_question(get_msg_text(msg_no)) != 1)
        return true;
    if (s >= 0)
        return write_config(s);
    // An off-line configuration comes from a parameter-set file and goes back
    // into one; until that file dialog exists nothing can be saved, and the
    // caller must not go on as if it had been.
    return false;
}

void TMainForm::menm_dev_readClick()
{
    const int s = m_stat.dev_selected;
    if (!(tool_state & TOOL_RD_CFG) || s < 0)
        return;
    if (read_config(s))
        show_info(get_msg_text(MSG_CONFIG_LOADED));
    else
        show_error(get_msg_text(MSG_READ_FAILED));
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
