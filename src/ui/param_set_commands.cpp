/*
 * Moves parameter sets between files and the register images in m_stat, and works on the selected
 * device's images when dev_selected is zero or more and on the off-line images otherwise.
 * build_param_set turns the edited registers into file text. save_param_set writes that text to a
 * file the operator picks. load_param_set reads a file and passes its text to parse_param_set,
 * which parses into the tmp buffers and only then copies them into the read and edit images.
 */
#include "param_set_commands.h"

#include "dlg_box.h"
#include "file_choice.h"
#include "files/param_set_file.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"

#include <algorithm>

namespace {

// A negative dev_selected means no device is selected, so the off-line edit image is used;
// otherwise the selected device's image is used.
const uint16_t* edited_param()
{
    const int s = m_stat.dev_selected;
    return s >= 0 ? m_stat.dev_stat[s].edit_param : m_stat.edit_param;
}

// Makes the same choice for the product registers, so the parameter and product images always come
// from the same owner.
const uint16_t* edited_prod()
{
    const int s = m_stat.dev_selected;
    return s >= 0 ? m_stat.dev_stat[s].edit_prod : m_stat.edit_prod;
}

}

QString build_param_set()
{
    return param_set_text(edited_param(), edited_prod());
}

bool parse_param_set(const QString& text)
{
    // Parsing goes into the tmp buffers, so a text that is refused leaves every read and edit
    // image untouched.
    if (!read_param_set_text(text, m_stat.tmp_param, m_stat.tmp_prod)) {
        show_error(get_msg_text(MSG_NOT_PARAM_SET));
        return false;
    }
    // The pointers start at the off-line images and are moved to the device's images only when a
    // device is selected.
    const int s = m_stat.dev_selected;
    uint16_t* read_param = m_stat.read_param;
    uint16_t* edit_param = m_stat.edit_param;
    uint16_t* read_prod = m_stat.read_prod;
    uint16_t* edit_prod = m_stat.edit_prod;
    // Off-line, the loaded set makes the off-line images valid and resets ed_prod_id to 0. With a
    // device, only its param_read flag is set, and its edited product is kept.
    if (s < 0) {
        m_stat.off_line_vaild = true;
        m_stat.ed_prod_id = 0;
    } else {
        t_dev_stat& d = m_stat.dev_stat[s];
        d.param_read = true;
        read_param = d.read_param;
        edit_param = d.edit_param;
        read_prod = d.read_prod;
        edit_prod = d.edit_prod;
    }
    // A loaded set is not a change: it reaches a device only by an explicit write.
    for (uint16_t* image : {read_param, edit_param})
        std::copy_n(m_stat.tmp_param, PARAM_REGS, image);
    for (uint16_t* image : {read_prod, edit_prod})
        std::copy_n(m_stat.tmp_prod, PROD_REGS, image);
    return true;
}

bool save_param_set()
{
    const QString path = select_new_file(get_msg_text(MSG_SAVE_PARAM_TITLE), PARAM_SET_EXT.toString(),
                                         get_msg_text(MSG_PARAM_FILE_KIND));
    if (path.isEmpty())
        return false;
    if (!save_text_file(path, build_param_set()))
        return false;
    // With a device selected, its read images keep what they held, so its edits still differ from
    // them after the file is written.
    if (m_stat.dev_selected < 0) {
        // The saved off-line set counts as unchanged.
        std::copy_n(m_stat.edit_param, PARAM_REGS, m_stat.read_param);
        std::copy_n(m_stat.edit_prod, PROD_REGS, m_stat.read_prod);
    }
    show_info(get_msg_text(MSG_PARAM_SET_SAVED));
    return true;
}

bool load_param_set()
{
    const QString ext = PARAM_SET_EXT.toString();
    // With the extension qcfg, this builds the kind text followed by " (*.qcfg)|*.qcfg".
    const QString filter = get_msg_text(MSG_PARAM_FILE_KIND) + QStringLiteral(" (*.") + ext + QStringLiteral(")|*.") + ext;
    const QString path = select_open_file(filter, get_msg_text(MSG_LOAD_PARAM_TITLE));
    if (path.isEmpty())
        return false;
    const QString text = load_text_file(path);
    // An empty text stops the load without any message here; parse_param_set reports a text that
    // is not a parameter set.
    if (text.isEmpty() || !parse_param_set(text))
        return false;
    show_info(get_msg_text(MSG_PARAM_SET_LOADED));
    return true;
}
