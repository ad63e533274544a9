// The configuration commands of the main window: "Read configuration" and
// "Write configuration" from the menu and the tool bar. The transfer itself is
// config_transfer's; its requests wait with the window kept painted
// (service_wait).

#include "model/message_numbers.h"
#include "window/main_form.h"

#include "editor/config_transfer.h"
#include "comm/port_hold.h"
#include "dialogs/dlg_box.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "widgets/tool_state.h"

#include "ui_main_form.h"

void TMainForm::menm_dev_readClick()
{
    const int s = m_stat.dev_selected;
    if (!(tool_state & TOOL_RD_CFG) || s < 0)
        return;
    if (transfer->read_config(s))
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
        transfer->confirm_write(MSG_OVERWRITE_DEVICE, true);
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
