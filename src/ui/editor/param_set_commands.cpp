/*
 * Implements the save and load commands for parameter-set files. Each asks the operator for a
 * path, hands the text to the parameter-set code and reports the outcome in a message box. An
 * empty path ends either command with false and no message.
 */
#include "editor/param_set_commands.h"

#include "dialogs/dlg_box.h"
#include "dialogs/file_choice.h"
#include "files/edited_param_set.h"
#include "files/param_set_file.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/message_numbers.h"

#include <algorithm>

bool save_param_set()
{
    const QString path = select_new_file(get_msg_text(MSG_SAVE_PARAM_TITLE), PARAM_SET_EXT.toString(),
                                         get_msg_text(MSG_PARAM_FILE_KIND));
    if (path.isEmpty())
        return false;
    if (!save_text_file(path, build_param_set()))
        return false;
    // Only off-line, the edit words are copied over the read words. With a device selected, its
    // read image stays as it was, so unwritten edits still count as changed.
    if (m_stat.dev_selected < 0) {
        // The saved off-line set counts as unchanged.
        const t_edited_config config = edited_config(-1);
        std::copy_n(config.edit_param, PARAM_REGS, config.read_param);
        std::copy_n(config.edit_prod, PROD_REGS, config.read_prod);
    }
    show_info(get_msg_text(MSG_PARAM_SET_SAVED));
    return true;
}

bool load_param_set()
{
    const QString ext = PARAM_SET_EXT.toString();
    // The filter is the kind text with "(*.ext)", then "|" and the bare pattern.
    const QString filter = get_msg_text(MSG_PARAM_FILE_KIND) + QStringLiteral(" (*.") + ext + QStringLiteral(")|*.") + ext;
    const QString path = select_open_file(filter, get_msg_text(MSG_LOAD_PARAM_TITLE));
    if (path.isEmpty())
        return false;
    const QString text = load_text_file(path);
    // An empty text ends the load with no message and nothing stored.
    if (text.isEmpty())
        return false;
    if (!store_param_set(text)) {
        show_error(get_msg_text(MSG_NOT_PARAM_SET));
        return false;
    }
    show_info(get_msg_text(MSG_PARAM_SET_LOADED));
    return true;
}
