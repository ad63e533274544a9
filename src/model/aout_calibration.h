#pragma once
// Where the electrical calibration of the analog output keeps its results in
// the parameter block. The output runs in current mode (4..20 mA, word 0 = 0)
// or voltage mode (2..10 V); each mode has its own pair of set values and the
// device's feedback read at each of them.

#include <cstdint>

// Range and steps of the set-value scroll bars (raw output units). The small
// step trims the output; the large one (PageUp, PageDown, a click beside the
// thumb) is a twentieth of the range, so the thumb moves a step one sees.
constexpr int AOUT_SET_MIN = 0;
constexpr int AOUT_SET_MAX = 12800;
constexpr int AOUT_SET_SMALL_STEP = 2;
constexpr int AOUT_SET_LARGE_STEP = 640;

// The two calibration points (the Tag of the "Confirm" buttons).
constexpr int AOUT_POINT_LOWER = 0;   // 4 mA or 2 V
constexpr int AOUT_POINT_UPPER = 1;   // 20 mA or 10 V

// Mode bits posted with REQR_PWM_SET.
uint16_t aout_dis_mode(bool voltage);

// Parameter words of a point's set value and feedback for the mode in
// param[PAR_AOUT_MODE].
int aout_set_word(const uint16_t* param, int point);
int aout_feedback_word(const uint16_t* param, int point);

// Stores a confirmed point: the set value and the device's feedback.
void store_aout_point(uint16_t* param, int point, uint16_t set_value, uint16_t feedback);
