#include "model/calib_points.h"

#include "model/common_data.h"
#include "model/register_map.h"

#include <algorithm>

uint16_t* edited_product(int32_t slot)
{
    if (slot >= 0 && slot < DEV_COUNT) {
        t_dev_stat& d = m_stat.dev_stat[slot];
        const int idx = prod_word_idx(d.ed_prod_id, 0);
        return idx < 0 ? nullptr : d.edit_prod + idx;
    }
    if (!m_stat.off_line_vaild)
        return nullptr;
    const int idx = prod_word_idx(m_stat.ed_prod_id, 0);
    return idx < 0 ? nullptr : m_stat.edit_prod + idx;
}

bool edited_config_valid(int32_t slot)
{
    if (slot >= 0 && slot < DEV_COUNT)
        return m_stat.dev_stat[slot].param_read;
    return m_stat.off_line_vaild;
}

int32_t cal_point_count(const uint16_t* prod)
{
    return prod[PRD_CAL_PTS];
}

uint32_t cal_point_raw(const uint16_t* prod, int point)
{
    return regs_to_u32(prod + prd_cal_raw(point));
}

float cal_point_value(const uint16_t* prod, int point)
{
    return regs_to_float(prod + prd_cal_val(point));
}

void set_cal_point_raw(uint16_t* prod, int point, uint32_t raw)
{
    u32_to_regs(std::min(raw, CAL_RAW_MAX), prod + prd_cal_raw(point));
}
