#pragma once
// The value of one sample of a chart's display channel: from the device
// buffers of the acquisition and the filtered raw copies for the live chart,
// from the channel's loaded sample table for the off-line chart. The chart
// drawing, the pointers and the export all read samples through here, so a
// value that must not be shown is refused in one place.

#include <cstdint>

struct t_dev_stat;

// Whether sample `idx` of display channel `channel` (0..7) of chart
// `draw_idx` (0 live, 1 off-line) has a value, and the value in the unit of
// the scale that `meas_mode` uses:
//   0 scaled value in percent
//   1 raw count (live: the channel's filtered copy, low 20 bits)
//   2 temperature in degrees of the chart's temp_unit (Celsius or Fahrenheit)
//   3..6 digital input 1..4 as 0.0 or 1.0
// `dev_idx` is the live channel's device. A live sample has no value when its
// scaled value is empty, when it lies beyond the device's newest stored slot
// (newest_stored_idx), and, for raw counts, beyond the slots the filtered copy
// holds for the device's current day; the copy still holds yesterday's counts
// there. An off-line sample has no value when its table entry is NaN.
// Indices outside 0..432000 have no value.
bool get_sample(int draw_idx, int channel, int dev_idx, int meas_mode, int32_t idx, float& value);

// A temperature in degrees Celsius shown in `temp_unit` (0 Celsius, 1 Fahrenheit).
float temp_in_unit(float celsius, int32_t temp_unit);

// The newest slot of a device's buffers that holds a complete sample: the
// newest one the acquisition stored, or, before the device's day has started,
// the last one loaded from today's log file at start-up (-1 for none).
int32_t newest_stored_idx(const t_dev_stat& dev);

// Once the day of a log loaded at start-up is over and its device has not
// started the new day, the loaded samples are another day's: they stop
// counting (last_arch_idx := -1). True when a device's samples were retired,
// so the live chart must be rebuilt. User-interface thread.
bool retire_past_day_logs();
