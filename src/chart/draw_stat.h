#pragma once
// The state of the two charts: draw_stat[0] is the live chart, draw_stat[1]
// the off-line chart. One record holds a chart's channel settings (copied from
// the display channels), its scales, its view on the day's samples, the plot
// layout in image pixels, and the per-pixel-column reduction of the samples
// that the drawing and the pointers read. User-interface thread only.

#include "model/chart_index.h"
#include "model/common_data.h"

#include <cstdint>

constexpr int PLOT_W_MAX = 2999;             // widest plot; columns run 0 .. plot_w
constexpr int COL_COUNT = PLOT_W_MAX + 2;    // 3001 columns

// Seconds per time division, entries 1 .. 11 (entry 0 is unused: index 0 of
// time_scale_idx means "fit the view").
constexpr int TIME_SCALE_COUNT = 11;
constexpr int32_t time_scale_tab[TIME_SCALE_COUNT + 1] = {0, 20, 30, 60, 120, 300, 600, 1200, 1800, 3600, 7200, 18000};

// Grid selection (item index of cmb_sel_grid_1 / _2).
constexpr int32_t GRID_SCALED = 0;
constexpr int32_t GRID_TEMP = 1;
constexpr int32_t GRID_RAW = 2;
constexpr int32_t GRID_NONE = 3;

// Scale limits.
constexpr float H_LOWEST = 0.0f;
constexpr float H_HIGHEST = 100.0f;
constexpr float T_LOWEST = -150.0f;
constexpr float T_HIGHEST = 300.0f;
constexpr float R_LOWEST = 0.0f;
constexpr float R_HIGHEST = 1048574.0f;

struct t_draw_stat {
    int32_t plot_w;                      // plot_right - plot_left
    int32_t ptr_col_1, ptr_col_2;        // plot column under pointer 1 (right) and 2 (left)
    int32_t ptr_idx_1, ptr_idx_2;        // sample index under pointer 1 and 2
    int32_t grid_sel;                    // GRID_SCALED .. GRID_NONE
    bool raw_invert;                     // the raw scale runs downward: r_min at the top
    bool chan_active[DSP_CHAN_COUNT];
    bool chan_displayed[DSP_CHAN_COUNT];
    int32_t chan_meas_mode[DSP_CHAN_COUNT];
    int32_t chan_color[DSP_CHAN_COUNT];  // 0xRRGGBB
    int32_t chan_line_thk[DSP_CHAN_COUNT];   // pen width - 1
    float ptr_val[DSP_CHAN_COUNT][2];    // [1] at pointer 1, [0] at pointer 2; NaN for none
    float ptr_avg[DSP_CHAN_COUNT];       // mean between the pointers; NaN for none
    double smp_per_px;                   // samples per pixel column
    int32_t time_scale_idx;              // 0 fit, 1 .. 11 entry of time_scale_tab
    int32_t sec_per_div;
    float h_per_px, h_grid;              // scaled value: percent per pixel, grid step
    int32_t h_grid_px;                   //   pixels per grid step
    float t_per_px, t_grid;              // temperature, in degrees of the shown unit
    int32_t t_grid_px;
    float r_per_px, r_grid;              // raw reading, in digits
    int32_t r_grid_px;
    int32_t col_newest[COL_COUNT];       // highest sample index of the column, -1 for none
    int32_t col_oldest[COL_COUNT];       // lowest sample index of the column, -1 for none
    float col_min[COL_COUNT][DSP_CHAN_COUNT];
    float col_max[COL_COUNT][DSP_CHAN_COUNT];
    bool col_break[COL_COUNT][DSP_CHAN_COUNT];   // the column's oldest sample had no value
    bool col_empty[COL_COUNT][DSP_CHAN_COUNT];   // no valid value in the column
    int32_t decp_h;                      // decimals of scaled-value labels
    bool no_data;                        // no active channel has any valid sample
    float h_min, h_max, t_min, t_max, r_min, r_max;
    float def_h_min, def_h_max, def_t_min, def_t_max, def_r_min, def_r_max;
    int32_t def_grid_sel, def_time_scale_idx, def_view_len;
    bool def_valid;
    int32_t view_end;                    // sample index at the plot's right edge
    int32_t view_start;                  // sample index at the plot's left edge
    int32_t data_first, data_last;       // lowest and highest index with a valid value
    int32_t img_left, img_top, img_w, img_h;
    int32_t plot_left, plot_right, plot_bottom, plot_top;
    int32_t t_axis_x;                    // x of the temperature scale line
    int32_t digit_half_w;                // half the width of "0"; length of scale ticks
    int32_t label_h;                     // text height of the label font
    int32_t temp_unit;                   // 0 degrees Celsius, 1 degrees Fahrenheit
};

// draw_stat[CHART_LIVE] and draw_stat[CHART_ARCH]. Zero at program start.
extern t_draw_stat draw_stat[CHART_COUNT];

// The device of channel `ch` of chart `draw_idx`: for the live chart read
// from the channel list itself, which removing a device renumbers, so the
// chart follows at once rather than at its next full redraw; -1 for the
// off-line chart.
inline int32_t chan_dev_idx(int draw_idx, int ch)
{
    return draw_idx == CHART_LIVE ? common_setup.dsp_chan_live[ch].dev_idx : -1;
}

// The text of a chart's temperature unit box for `temp_unit`: "°C" or "°F".
QString temp_unit_text(int32_t temp_unit);
