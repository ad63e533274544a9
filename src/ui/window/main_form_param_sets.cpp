// The File menu's parameter-set commands and their tool buttons.

#include "window/main_form.h"

#include "dialogs/dlg_box.h"
#include "editor/param_set_commands.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/message_numbers.h"
#include "widgets/tool_state.h"

#include "ui_main_form.h"

void TMainForm::menm_save_cfgClick()
{
    if (!(tool_state & TOOL_SAVE))
        return;
    if (!edited_config(m_stat.dev_selected).valid) {
        show_error(get_msg_text(MSG_NO_VALID_CONFIG));
        return;
    }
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
