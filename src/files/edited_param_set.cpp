#include "files/edited_param_set.h"

#include "files/param_set_file.h"
#include "model/common_data.h"

#include <algorithm>

namespace {

const uint16_t* edited_param()
{
    const int s = m_stat.dev_selected;
    return s >= 0 ? m_stat.dev_stat[s].edit_param : m_stat.edit_param;
}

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

bool store_param_set(const QString& text)
{
    if (!read_param_set_text(text, m_stat.tmp_param, m_stat.tmp_prod))
        return false;
    const int s = m_stat.dev_selected;
    uint16_t* read_param = m_stat.read_param;
    uint16_t* edit_param = m_stat.edit_param;
    uint16_t* read_prod = m_stat.read_prod;
    uint16_t* edit_prod = m_stat.edit_prod;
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
