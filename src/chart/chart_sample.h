#pragma once
// The value of one sample of a chart's display channel: from the device
// buffers of the acquisition and the filtered raw copies for the live chart,
// from the channel's loaded sample table for the off-line chart. The chart
// drawing, the pointers and the export all read samples through here, so a
// value that must not be shown is refused in one place.

#include <cstdint>

// Whether sample `idx` of display channel `channel` (0..7) of chart
// `draw_idx` (0 live, 1 off-line) has a value, and the value in the unit of
// the scale that `meas_mode` uses:
//   0 scaled value in percent
//   1 raw count (live: the channel's filtered copy, low 20 bits)
//   2 temperature in degrees of the chart's temp_unit (Celsius or Fahrenheit)
//   3..6 digital input 1..4 as 0.0 or 1.0
// `dev_idx` is the live channel's device. A live sample has no value when its
// scaled value is empty, when it lies beyond the device's newest stored slot
// (last_saved_idx), and, for raw counts, beyond the slots the filtered copy
// holds for the device's current day; the copy still holds yesterday's counts
// there. An off-line sample has no value when its table entry is NaN.
// Indices outside 0..432000 have no value.
bool get_sample(int draw_idx, int channel, int dev_idx, int meas_mode, int32_t idx, float& value);

// A temperature in degrees Celsius shown in `temp_unit` (0 Celsius, 1 Fahrenheit).
float temp_in_unit(float celsius, int32_t temp_unit);
