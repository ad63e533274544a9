// The File menu's parameter-set commands and their tool buttons.

#include "main_form.h"

#include "model/common_data.h"
#include "param_set_commands.h"
#include "tool_state.h"

#include "ui_main_form.h"

void TMainForm::menm_save_cfgClick()
{
    if (!(tool_state & TOOL_SAVE) || !(m_stat.dev_selected >= 0 || m_stat.off_line_vaild))
        return;
    // A field being edited is committed first.
    ui->pgctrl_main->setFocus();
    save_param_set();
}

void TMainForm::menm_load_cfgClick()
{
    if (!(tool_state & TOOL_LOAD))
        return;
    ui->pgctrl_main->setFocus();
    if (load_param_set())
        refresh_all_pages();
}
