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
//
// The chart image has the device pixels of its control: pixel_ratio device
// pixels per pixel of the page (1.5 or 2 on a scaled desktop). Everything the
// layout works with (margins, fonts, grid spacing) is in image pixels, so the
// lines stay one device pixel wide and text and grid keep their size on screen.
// The page measures give their pixels of the page; the layout scales them.
struct t_chart_page_metrics {
    int32_t ptr_strip_left = 0;
    int32_t rmax_box_w = 0;
    double pixel_ratio = 1.0;
};
extern t_chart_page_metrics chart_page_metrics[2];

// Grid spacing of the charts from t_common_setup, with the wider spacing when
// it has not been measured yet.
int32_t chart_pixel_div_x();
int32_t chart_pixel_div_y();
// The same in image pixels of chart `draw_idx`.
int32_t chart_pixel_div_x(int draw_idx);
int32_t chart_pixel_div_y(int draw_idx);
// Pixels of the page as image pixels of chart `draw_idx`, rounded.
int32_t chart_image_px(int draw_idx, double page_px);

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
