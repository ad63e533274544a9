#pragma once
// The room the off-line chart leaves right of its newest sample. A sample in
// the plot's last column lies under the right axis line, where it can neither
// be seen nor read by a pointer (a log of one sample, a log that ends at
// midnight). So a view of the off-line chart that reaches its newest sample
// ends a few columns after it, and the right pointer starts on that sample
// (chart_pointers). The live chart runs its newest sample up to the edge.

#include <cstdint>

// Empty columns between the newest off-line sample and the right axis line.
constexpr int32_t ARCH_END_MARGIN_COLS = 5;

// Whether the view of chart `draw_idx` keeps the margin: the off-line chart
// with data, its view reaching the newest sample (view_end >= data_last).
bool keeps_end_margin(int draw_idx);

// Samples from the newest sample to the right edge of a view that keeps the
// margin, at `smp_per_px` samples per column; 0 for any other view. With it
// the newest sample is the newest one of column plot_w - ARCH_END_MARGIN_COLS.
int32_t end_margin_samples(int draw_idx, double smp_per_px);

// The sample the data of the view ends on: data_last for a view that keeps
// the margin, view_end otherwise.
int32_t view_data_end(int draw_idx);
