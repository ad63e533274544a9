/*
 * Finds the product record that the parameter editor edits, and reads or writes its calibration
 * points through the register conversion helpers. edited_product takes the slot's edit image from
 * edited_config and offsets it by the word index of the current product number.
 */
#include "model/calib_points.h"

#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/register_map.h"

#include <algorithm>

uint16_t* edited_product(int32_t slot)
{
    const t_edited_config config = edited_config(slot);
    // A device's images are there even before its configuration was read.
    const bool device = slot >= 0 && slot < DEV_COUNT;
    // A device slot passes even while its configuration is invalid; slot -1 or any other
    // out-of-range slot needs a valid one.
    if (!device && !config.valid)
        return nullptr;
    const int idx = prod_word_idx(*config.ed_prod_id, 0);
    // A negative index means the product number is out of range, and the result is then nullptr.
    return idx < 0 ? nullptr : config.edit_prod + idx;
}

bool edited_config_valid(int32_t slot)
{
    return edited_config(slot).valid;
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
    // A raw value above CAL_RAW_MAX is stored as CAL_RAW_MAX.
    u32_to_regs(std::min(raw, CAL_RAW_MAX), prod + prd_cal_raw(point));
}
