/*
 * Converts the edited configuration to parameter-set text and back; store_param_set parses into
 * m_stat's temporary images first, so a text that fails to parse leaves every image untouched.
 */
#include "files/edited_param_set.h"

#include "files/param_set_file.h"
#include "model/common_data.h"
#include "model/edited_config.h"

#include <algorithm>

QString build_param_set()
{
    const t_edited_config config = edited_config(m_stat.dev_selected);
    return param_set_text(config.edit_param, config.edit_prod);
}

bool store_param_set(const QString& text)
{
    if (!read_param_set_text(text, m_stat.tmp_param, m_stat.tmp_prod))
        return false;
    const int s = m_stat.dev_selected;
    const t_edited_config config = edited_config(s);
    // A negative selection means no device: the off-line set is marked valid and its edited
    // product index is reset to 0.
    if (s < 0) {
        m_stat.off_line_vaild = true;
        *config.ed_prod_id = 0;
    } else {
        m_stat.dev_stat[s].param_read = true;
    }
    // A loaded set is not a change: it reaches a device only by an explicit write.
    for (uint16_t* image : {config.read_param, config.edit_param})
        std::copy_n(m_stat.tmp_param, PARAM_REGS, image);
    for (uint16_t* image : {config.read_prod, config.edit_prod})
        std::copy_n(m_stat.tmp_prod, PROD_REGS, image);
    return true;
}
