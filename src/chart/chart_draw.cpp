/*
 * Paints a chart from the figures in draw_stat. draw_frame clears the canvas, draws the plot
 * borders and the temperature axis line, then the time, temperature, raw and scaled scales, with
 * grid lines where grid_sel picks one. draw_curves then walks the reduced columns from right to
 * left and draws each displayed channel as min-max bars joined at their midpoints. The frame has
 * to come first, since it clears the whole image. aligned_text places every label by measuring it
 * in the current font.
 */
#include "chart/chart_draw.h"

#include "chart/chart_layout.h"
#include "chart/draw_stat.h"
#include "chart/scale_text.h"
#include "model/sample_timing.h"

#include <algorithm>
#include <cmath>

void aligned_text(chart_canvas& canvas, int x, int y, h_align_t h, v_align_t v, const QString& text)
{
    // Centring subtracts half the text width and right alignment the full width; a 40-pixel text
    // centred on x = 100 starts at x = 80.
    if (h == h_align_t::centre)
        x -= canvas.text_width(text) / 2;
    else if (h == h_align_t::right)
        x -= canvas.text_width(text);
    if (v == v_align_t::centre)
        y -= canvas.text_height(text) / 2;
    else if (v == v_align_t::bottom)
        y -= canvas.text_height(text);
    canvas.text_out(x, y, text);
}

namespace {

void line(chart_canvas& canvas, int x1, int y1, int x2, int y2)
{
    canvas.move_to(x1, y1);
    canvas.line_to(x2, y2);
}

// Columns either side of a lone sample's mark.
constexpr int LONE_MARK_HALF = 2;

// A sample joined to no other (one sample in a log, one between two gaps) is
// a single dot of the pen's width, which a pointer line covers: it gets a
// short level stroke through its column instead, inside the plot.
void lone_mark(chart_canvas& canvas, const t_draw_stat& ds, int x, int y)
{
    // The stroke is clipped to the plot, so a sample at plot_left runs only from plot_left to
    // plot_left + 2.
    const int left = std::max(x - LONE_MARK_HALF, ds.plot_left);
    const int right = std::min(x + LONE_MARK_HALF, ds.plot_left + ds.plot_w);
    line(canvas, left, y, right, y);
}

void grey_pen(chart_canvas& canvas)
{
    canvas.set_pen(1, CLR_GREY, pen_style_t::solid);
}

void grid_pen(chart_canvas& canvas)
{
    canvas.set_pen(1, CLR_SILVER, pen_style_t::dash);
}

int32_t round_px(double v)
{
    // nearbyint rounds in the current floating-point rounding mode, which is half to even by
    // default.
    return static_cast<int32_t>(std::nearbyint(v));
}

void draw_time_axis(const t_draw_stat& ds, chart_canvas& canvas, int32_t step)
{
    // With sec_per_div = 60 and a right edge at second 3725, p = 5: the first line sits 5 seconds'
    // worth of pixels left of plot_right and is labelled 3720.
    const int64_t s = ds.view_end / SAMPLES_PER_SECOND;   // seconds of the day at the right edge
    const int64_t p = s % ds.sec_per_div;
    const int32_t first_x = ds.plot_right - round_px(p * SAMPLES_PER_SECOND / ds.smp_per_px);

    if (ds.grid_sel != GRID_NONE) {
        grid_pen(canvas);
        // The loop stops before plot_left, so no grid line lands on the left border.
        for (int32_t x = first_x; x > ds.plot_left; x -= step)
            line(canvas, x, ds.plot_bottom, x, ds.plot_top);
    }
    grey_pen(canvas);
    int64_t t = s - p;
    for (int32_t x = first_x; x > ds.plot_left; x -= step, t -= ds.sec_per_div)
        aligned_text(canvas, x, ds.plot_bottom + 2, h_align_t::centre, v_align_t::top, time_of_day_text(t));
}

void draw_temp_scale(const t_draw_stat& ds, chart_canvas& canvas)
{
    // o is the distance in degrees from t_min up to the first grid value, so the k-th row shows
    // t_min + o + k * t_grid.
    const double o = first_grid_offset(ds.t_grid, ds.t_min);
    const int32_t y0 = ds.plot_bottom - round_px(o / ds.t_per_px);
    for (int32_t y = y0; y > ds.plot_top; y -= ds.t_grid_px) {
        if (ds.grid_sel == GRID_TEMP) {
            grid_pen(canvas);
            line(canvas, ds.plot_left, y, ds.plot_right, y);
        }
        grey_pen(canvas);
        // Ticks run half a digit left of the temperature axis, and their labels end 2 pixels
        // further left.
        line(canvas, ds.t_axis_x - ds.digit_half_w, y, ds.t_axis_x, y);
    }
    const QString unit = temp_unit_text(ds.temp_unit);
    int k = 0;
    for (int32_t y = y0; y > ds.plot_top; y -= ds.t_grid_px, ++k) {
        const double value = ds.t_min + o + k * static_cast<double>(ds.t_grid);
        aligned_text(canvas, ds.t_axis_x - ds.digit_half_w - 2, y, h_align_t::right, v_align_t::centre,
                     format_fixed(value, 1) + unit);
    }
}

void draw_raw_scale(const t_draw_stat& ds, chart_canvas& canvas)
{
    const double o = first_grid_offset(ds.r_grid, ds.r_min);
    const int32_t q = round_px(o / ds.r_per_px);
    // A label centred lower than this would hang more than 2 pixels below plot_bottom, so it is
    // held here.
    const int32_t label_floor = ds.plot_bottom - (ds.label_h / 2 - 2);
    // Rows of the grid values from the scale's minimum on, in either direction.
    auto for_each_row = [&](auto&& at_row) {
        int k = 0;
        // With raw_invert set, the rows run from the top down, putting the raw minimum at the top.
        if (ds.raw_invert) {
            for (int32_t y = ds.plot_top + q; y < ds.plot_bottom; y += ds.r_grid_px, ++k)
                at_row(y, k);
        } else {
            for (int32_t y = ds.plot_bottom - q; y > ds.plot_top; y -= ds.r_grid_px, ++k)
                at_row(y, k);
        }
    };
    for_each_row([&](int32_t y, int) {
        if (ds.grid_sel == GRID_RAW) {
            grid_pen(canvas);
            line(canvas, ds.plot_left, y, ds.plot_right, y);
        }
        grey_pen(canvas);
        // Raw ticks extend to the right of plot_right, and their labels start past the tick.
        line(canvas, ds.plot_right, y, ds.plot_right + ds.digit_half_w, y);
    });
    for_each_row([&](int32_t y, int k) {
        const double value = ds.r_min + o + k * static_cast<double>(ds.r_grid);
        aligned_text(canvas, ds.plot_right + ds.digit_half_w + 2, std::min(y, label_floor), h_align_t::left,
                     v_align_t::centre, format_fixed(value, 0));
    });
}

void draw_scaled_scale(const t_draw_stat& ds, chart_canvas& canvas)
{
    const double o = first_grid_offset(ds.h_grid, ds.h_min);
    const int32_t y0 = ds.plot_bottom - round_px(o / ds.h_per_px);
    const int32_t label_floor = ds.plot_bottom - (ds.label_h / 2 - 2);
    for (int32_t y = y0; y > ds.plot_top; y -= ds.h_grid_px) {
        if (ds.grid_sel == GRID_SCALED) {
            grid_pen(canvas);
            line(canvas, ds.plot_left, y, ds.plot_right, y);
        }
        grey_pen(canvas);
        line(canvas, ds.plot_left - ds.digit_half_w, y, ds.plot_left, y);
    }
    // The number of decimals comes from the grid step together with the decp_h setting.
    const int32_t decimals = h_scale_decimals(ds.h_grid, ds.decp_h);
    int k = 0;
    for (int32_t y = y0; y > ds.plot_top; y -= ds.h_grid_px, ++k) {
        const double value = ds.h_min + o + k * static_cast<double>(ds.h_grid);
        aligned_text(canvas, ds.plot_left - ds.digit_half_w - 1, std::min(y, label_floor), h_align_t::right,
                     v_align_t::centre, h_label_text(value, decimals));
    }
}

// Row of a column extreme: the channel's scale, or for a digital input its
// level stacked above the bottom edge.
int32_t extreme_row(int draw_idx, const t_draw_stat& ds, int ch, float v, int32_t din_offset)
{
    int32_t y;
    const int32_t mode = ds.chan_meas_mode[ch];
    if (mode >= MEAS_DIN_1 && mode <= MEAS_DIN_4)
        y = ds.plot_bottom - (round_px(v / 0.02) + din_offset + (ds.chan_line_thk[ch] + 2) / 2);
    else
        y = value_row(draw_idx, mode, v);
    if (y < ds.plot_top)
        y = ds.plot_top;
    // An inverted raw scale puts values above its maximum below the plot;
    // they are held on the bottom edge like everything else out of range.
    if (y > ds.plot_bottom)
        y = ds.plot_bottom;
    return y;
}

} // namespace

void draw_frame(int draw_idx, chart_canvas& canvas)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    canvas.set_brush(CLR_WHITE);
    canvas.fill_rect(0, 0, canvas.width(), canvas.height());

    grey_pen(canvas);
    line(canvas, ds.plot_left, ds.plot_bottom, ds.plot_right, ds.plot_bottom);
    line(canvas, ds.plot_left, ds.plot_bottom, ds.plot_left, ds.plot_top);
    line(canvas, ds.plot_right, ds.plot_bottom, ds.plot_right, ds.plot_top);
    line(canvas, ds.t_axis_x, ds.plot_bottom, ds.t_axis_x, ds.plot_top);

    draw_time_axis(ds, canvas, chart_pixel_div_x(draw_idx));
    draw_temp_scale(ds, canvas);
    draw_raw_scale(ds, canvas);
    draw_scaled_scale(ds, canvas);
}

void draw_curves(int draw_idx, chart_canvas& canvas)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    if (ds.no_data)
        return;
    int32_t prev_x[DSP_CHAN_COUNT] = {};
    int32_t prev_y[DSP_CHAN_COUNT] = {};
    bool new_line[DSP_CHAN_COUNT];
    std::fill(std::begin(new_line), std::end(new_line), true);
    // The last column drawn began a line and nothing has joined it yet.
    bool lone[DSP_CHAN_COUNT] = {};

    for (int x = ds.plot_w; x >= 0; --x) {
        const int32_t X = ds.plot_left + x;
        // The offset restarts at 1 in each column and grows by each digital channel's width + 2,
        // so up to four inputs stack without overlapping.
        int32_t din_offset = 1;
        for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
            if (!ds.chan_active[ch] || !ds.chan_displayed[ch] || ds.col_empty[x][ch]) {
                // Only a break starts a new line. An empty column without a break leaves new_line
                // as it was, so the next drawn column joins across the gap.
                if (ds.col_break[x][ch])
                    new_line[ch] = true;
                continue;
            }
            canvas.set_pen(ds.chan_line_thk[ch] + 1, ds.chan_color[ch], pen_style_t::solid);
            const int32_t y1 = extreme_row(draw_idx, ds, ch, ds.col_min[x][ch], din_offset);
            const int32_t y2 = extreme_row(draw_idx, ds, ch, ds.col_max[x][ch], din_offset);
            if (ds.chan_meas_mode[ch] >= MEAS_DIN_1 && ds.chan_meas_mode[ch] <= MEAS_DIN_4)
                din_offset += ds.chan_line_thk[ch] + 2;
            // Neighbouring columns are joined at the midpoints of their min-max bars, and each
            // column also gets its own vertical bar.
            const int32_t ymid = (y1 + y2) / 2;
            if (!new_line[ch]) {
                line(canvas, prev_x[ch], prev_y[ch], X, ymid);
            } else if (lone[ch]) {
                // The line the last column began ends without a second column.
                lone_mark(canvas, ds, prev_x[ch], prev_y[ch]);
            }
            // lone now records whether this column began a line. A following joined column clears
            // it; a following new line draws the lone mark first.
            lone[ch] = new_line[ch];
            line(canvas, X, y1, X, y2);
            prev_x[ch] = X;
            prev_y[ch] = ymid;
            // A break means the column's oldest sample had no value, so the next column to the
            // left, which is older, starts a new line.
            new_line[ch] = ds.col_break[x][ch];
        }
    }
    // A line begun in the leftmost drawn column with no partner still gets its mark here.
    for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
        if (lone[ch]) {
            canvas.set_pen(ds.chan_line_thk[ch] + 1, ds.chan_color[ch], pen_style_t::solid);
            lone_mark(canvas, ds, prev_x[ch], prev_y[ch]);
        }
    }
}
