/*
 * Maps an analog-output calibration point to its parameter words. The mode word picks the current
 * or the voltage base, and the upper point adds one to it.
 */
#include "model/aout_calibration.h"

#include "model/register_map.h"

namespace {
bool voltage_mode(const uint16_t* param)
{
    // Any nonzero mode word counts as voltage mode.
    return param[PAR_AOUT_MODE] != 0;
}
int point_offset(int point)
{
    return point == AOUT_POINT_UPPER ? 1 : 0;
}
}

uint16_t aout_dis_mode(bool voltage)
{
    return voltage ? AOUT_MODE_VOLTAGE : 0;
}

int aout_set_word(const uint16_t* param, int point)
{
    // Example: in voltage mode the upper point's set value is at PAR_CAL_2V + 1.
    return (voltage_mode(param) ? PAR_CAL_2V : PAR_CAL_4MA) + point_offset(point);
}

int aout_feedback_word(const uint16_t* param, int point)
{
    return (voltage_mode(param) ? PAR_FB_2V : PAR_FB_4MA) + point_offset(point);
}

void store_aout_point(uint16_t* param, int point, uint16_t set_value, uint16_t feedback)
{
    // Both indices are taken from the mode before either word is written.
    const int set_word = aout_set_word(param, point);
    const int feedback_word = aout_feedback_word(param, point);
    param[set_word] = set_value;
    param[feedback_word] = feedback;
}
