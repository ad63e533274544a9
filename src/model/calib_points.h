#pragma once
// The calibration points of a product record, and the product record that the
// parameter editor edits. A point j (0..4) is a pair of a raw value (32-bit,
// words 12 + 2j and 13 + 2j) and a calibrated value in % (float, words 2 + 2j
// and 3 + 2j); word 0 says how many points the curve uses.

#include <cstdint>

// Word 0 of the product record edited for `slot` (m_stat.dev_selected): the
// selected device's edit image at its ed_prod_id, or with slot -1 the off-line
// edit image at m_stat.ed_prod_id, the latter only with a valid off-line
// configuration. nullptr when there is no such record (product number outside
// 0..23, or off-line without a configuration).
uint16_t* edited_product(int32_t slot);

// True when the configuration that `slot` edits is valid: the device's
// configuration was read, or off-line a parameter set was loaded.
bool edited_config_valid(int32_t slot);

int32_t cal_point_count(const uint16_t* prod);
uint32_t cal_point_raw(const uint16_t* prod, int point);
float cal_point_value(const uint16_t* prod, int point);

// Stores `raw` as the raw value of point 0..4, limited to 0..CAL_RAW_MAX, the
// range the editor accepts for it.
void set_cal_point_raw(uint16_t* prod, int point, uint32_t raw);
