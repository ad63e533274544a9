/*
 * Picks the read and edit images of a device slot, or m_stat's own off-line images for any slot
 * outside 0..DEV_COUNT-1, so config_changed can compare either set alike; copy_to_edit fills only
 * a device slot's edit images.
 */
#include "model/edited_config.h"

#include "model/common_data.h"
#include "model/register_map.h"

#include <algorithm>

t_edited_config edited_config(int32_t slot)
{
    if (slot >= 0 && slot < DEV_COUNT) {
        t_dev_stat& d = m_stat.dev_stat[slot];
        return {d.read_param, d.read_prod, d.edit_param, d.edit_prod, &d.ed_prod_id, d.param_read};
    }
    // The off-line case takes its validity from off_line_vaild, not from a slot's param_read.
    return {m_stat.read_param, m_stat.read_prod, m_stat.edit_param, m_stat.edit_prod, &m_stat.ed_prod_id,
            m_stat.off_line_vaild};
}

bool config_changed(int32_t slot)
{
    // Transfers cover the words the device has; the spare last word stays.
    const t_edited_config config = edited_config(slot);
    return !std::equal(config.edit_param, config.edit_param + PARAM_BLOCK_LEN, config.read_param) ||
           !std::equal(config.edit_prod, config.edit_prod + PROD_BLOCK_LEN, config.read_prod);
}

void copy_to_edit(int32_t slot, const uint16_t* param, const uint16_t* prod)
{
    // No range check here, unlike edited_config: slot must name a device, never -1.
    t_dev_stat& d = m_stat.dev_stat[slot];
    std::copy_n(param, PARAM_REGS - 1, d.edit_param);
    std::copy_n(prod, PROD_REGS - 1, d.edit_prod);
}
