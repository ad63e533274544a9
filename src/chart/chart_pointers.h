#pragma once
// The two measuring pointers of a chart: the sample under a pointer's plot
// column, each channel's value there and the mean between the pointers, as
// the setup grid shows them. Pointer 1 is the right one, pointer 2 the left.

#include <QString>
#include <cstdint>

// The sample index under plot column `col` (held to 0 .. plot_w): the middle
// of the samples the column holds; for a column that holds none because the
// view has fewer samples than columns, the sample nearest to the column's
// middle; -1 before the first sample of the day or without a view.
int32_t pointer_sample(int draw_idx, int32_t col);

// The column pointer 1 (the right one) starts on after a rebuild: the
// column of the newest sample in an off-line view that ends the margin after
// it (view_end_margin), the plot's right edge (plot_w) otherwise.
int32_t right_pointer_home(int draw_idx);

// The value of channel `chan` at sample `idx` into ptr_val[chan][slot] (slot 1
// for pointer 1, 0 for pointer 2; NaN when there is none) and as its text:
// scaled value with decp_h decimals and "%", raw count whole, temperature
// with one decimal and the chart's unit, a digital input "ON" or "OFF". Empty
// for a channel that is not active and displayed, or a sample without value.
QString pointer_value_text(int draw_idx, int chan, int32_t idx, int slot);

// The mean of channel `chan` over the samples between idx_a and idx_b (either
// order, both included, indices below 0 left out) into ptr_avg[chan] (NaN
// when there is none) and as its text. Scaled value, raw count and
// temperature only; empty for digital inputs.
QString pointer_mean_text(int draw_idx, int chan, int32_t idx_a, int32_t idx_b);

// The pointers' time difference in whole seconds: (ptr_idx_1 - ptr_idx_2) div 5.
int32_t pointer_seconds(int draw_idx);
