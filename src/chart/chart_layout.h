#pragma once
// The layout of a chart image and its scales: where the plot lies, how many
// samples one pixel column holds, the grid steps of the three value scales and
// the mapping of values to pixel rows.

#include "chart/chart_canvas.h"

#include <cstdint>

// Room a chart page needs beside the plot: the left offset of the pointer
// strip (pnl_top_live, pnl_top_arch) from the image's left edge and the width
// of the upper raw scale box (txt_rmax_1, txt_rmax_2). Zero until the page has
// been measured. Indexed by chart.
struct t_chart_page_metrics {
    int32_t ptr_strip_left = 0;
    int32_t rmax_box_w = 0;
};
extern t_chart_page_metrics chart_page_metrics[2];

// Grid spacing of the charts from t_common_setup, with the wider spacing when
// it has not been measured yet.
int32_t chart_pixel_div_x();
int32_t chart_pixel_div_y();

// Font, margins and plot area of chart `draw_idx` on `canvas` (its size is the
// image's). Sets the canvas font to the chart's label font.
void set_geometry(int draw_idx, chart_canvas& canvas);

// The time scale (sec_per_div, smp_per_px; fit mode derives it from the view)
// and then the three value scales.
void set_time_scale(int draw_idx);

enum value_scale_t { SCALE_H, SCALE_T, SCALE_R };
// Grid step, pixels per grid step and value per pixel of one value scale.
void set_value_axis(int draw_idx, value_scale_t scale);

// Pixels from the scale minimum to v: round((v - minimum) / per_px), ties to
// even, 0 when negative.
int32_t value_to_px(float v, float minimum, float per_px);

// Distance from a scale minimum v up to the first grid line of step g.
double first_grid_offset(double g, double v);

// Image row of a value on the scale of a measurement mode 0..2, before it is
// held to the plot.
int32_t value_row(int draw_idx, int32_t meas_mode, float v);
