/*
 * Computes the layout and scales of a chart and keeps them in its draw_stat entry. set_geometry
 * places the plot within the canvas. set_time_scale then picks seconds per division, either fixed
 * or fitted to the view, and from it the samples per pixel column, and calls set_value_axis for
 * the H, T and R scales to choose a grid step and a value per pixel. value_row maps a value to an
 * image row with those results and the scale minimum. Both scale steps read the plot edges that
 * set_geometry stores, and page measures in page pixels are scaled by the chart's pixel_ratio.
 */
#include "chart/chart_layout.h"

#include "chart/draw_stat.h"
#include "chart/scale_text.h"
#include "chart/view_end_margin.h"
#include "model/sample_timing.h"

#include <algorithm>
#include <cmath>

t_chart_page_metrics chart_page_metrics[CHART_COUNT];

namespace {

// Fallback grid spacing in page pixels, used while common_setup holds no positive spacing.
constexpr int32_t WIDE_DIV_X = 100;
constexpr int32_t WIDE_DIV_Y = 60;

} // namespace

int32_t chart_pixel_div_x()
{
    return common_setup.pixel_div_x > 0 ? common_setup.pixel_div_x : WIDE_DIV_X;
}

int32_t chart_pixel_div_y()
{
    return common_setup.pixel_div_y > 0 ? common_setup.pixel_div_y : WIDE_DIV_Y;
}

// lround rounds halves away from zero: 13 page pixels at pixel_ratio 1.5 give 19.5, which becomes
// 20.
int32_t chart_image_px(int draw_idx, double page_px)
{
    return static_cast<int32_t>(std::lround(page_px * chart_page_metrics[draw_idx].pixel_ratio));
}

int32_t chart_pixel_div_x(int draw_idx)
{
    return chart_image_px(draw_idx, chart_pixel_div_x());
}

int32_t chart_pixel_div_y(int draw_idx)
{
    return chart_image_px(draw_idx, chart_pixel_div_y());
}

void set_geometry(int draw_idx, chart_canvas& canvas)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    // The font is set first because every text width and height below is measured in it.
    canvas.set_font(QStringLiteral("Arial"), 8, FONT_REGULAR);
    ds.img_left = 0;
    ds.img_top = 0;
    ds.img_w = canvas.width();
    ds.img_h = canvas.height();
    ds.digit_half_w = canvas.text_width(QStringLiteral("0")) / 2;
    // Leaves room for half a digit and the widest temperature label, " 100.0°C", left of the
    // temperature axis.
    ds.t_axis_x = ds.digit_half_w + canvas.text_width(QStringLiteral(" 100.0°C")) + 2;

    // After the scaled label for 100.0, plot_left is pushed right to at least 12 page pixels past
    // the pointer strip's offset.
    ds.plot_left = ds.t_axis_x + canvas.text_width(h_label_text(100.0, ds.decp_h)) + ds.digit_half_w + 3;
    const t_chart_page_metrics& page = chart_page_metrics[draw_idx];
    const int32_t strip_left = chart_image_px(draw_idx, page.ptr_strip_left + 12);
    if (ds.plot_left < strip_left)
        ds.plot_left = strip_left;

    // The right margin is the wider of a raw count label as wide as "10000000 " and the upper raw
    // box plus 12 page pixels.
    int32_t right_margin = canvas.text_width(QStringLiteral("10000000 ")) + ds.digit_half_w + 2;
    const int32_t box_margin = chart_image_px(draw_idx, page.rmax_box_w + 12);
    if (right_margin < box_margin)
        right_margin = box_margin;
    ds.plot_right = ds.img_w - right_margin;
    ds.label_h = canvas.text_height(QStringLiteral("100.0 %"));

    const int32_t div_x = chart_pixel_div_x(draw_idx);
    // The plot is at least two divisions wide: with div_x 100, plot_left 80 and plot_right 200,
    // the width 120 is below 200, so plot_right becomes 280.
    if (ds.plot_right - ds.plot_left < 2 * div_x)
        ds.plot_right = ds.plot_left + 2 * div_x;
    // Equivalent to a width above PLOT_W_MAX, so plot_w never exceeds PLOT_W_MAX, the highest
    // column index the pointer code reads from col_newest.
    if (ds.plot_right - ds.plot_left >= PLOT_W_MAX + 1)
        ds.plot_right = ds.plot_left + PLOT_W_MAX;
    ds.plot_w = ds.plot_right - ds.plot_left;

    ds.plot_top = ds.label_h / 2;
    // Keeps one and a half label heights below the plot, less 2 pixels, and half a label height
    // above it; the height is raised to at least two divisions.
    ds.plot_bottom = ds.img_h - (ds.label_h / 2 + ds.label_h) + 2;
    const int32_t div_y = chart_pixel_div_y(draw_idx);
    if (ds.plot_bottom - ds.plot_top < 2 * div_y)
        ds.plot_bottom = ds.plot_top + 2 * div_y;
}

void set_time_scale(int draw_idx)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    // No data forces the first fixed scale. An index outside 0..TIME_SCALE_COUNT falls back to fit
    // mode 0.
    if (ds.no_data)
        ds.time_scale_idx = 1;
    if (ds.time_scale_idx > TIME_SCALE_COUNT || ds.time_scale_idx < 0)
        ds.time_scale_idx = 0;
    const int32_t div_x = chart_pixel_div_x(draw_idx);
    if (ds.time_scale_idx >= 1) {
        ds.sec_per_div = time_scale_tab[ds.time_scale_idx];
    } else {
        // The smallest time per division whose drawn length (as the columns
        // place the view) holds the span. A view that comes back at its drawn
        // length, as at each redraw of a following chart, keeps its scale.
        // An off-line view that reaches the newest sample also holds the
        // margin after it, which grows with the time scale.
        const int64_t span = int64_t(view_data_end(draw_idx)) - ds.view_start;
        const double plot_w = std::max(ds.plot_right - ds.plot_left, 1);
        const auto per_px = [&](int32_t spd) { return spd * double(SAMPLES_PER_SECOND) / div_x; };
        const auto drawn = [&](int32_t spd) { return std::llround(plot_w * per_px(spd)); };
        const auto needed = [&](int32_t spd) { return span + end_margin_samples(draw_idx, per_px(spd)); };
        // The first guess ignores the margin. With plot_w 600, div_x 100 and 5 samples per second,
        // one second per division draws 30 samples, so a span of 9000 gives 300. The first loop
        // raises spd until the rounded drawn length covers the span plus its margin. The second
        // lowers spd while a smaller value still covers them.
        int32_t spd = static_cast<int32_t>(std::clamp(std::ceil(span / (plot_w * SAMPLES_PER_SECOND / div_x)), 1.0, 1e9));
        while (drawn(spd) < needed(spd))
            ++spd;
        while (spd > 1 && drawn(spd - 1) >= needed(spd - 1))
            --spd;
        ds.sec_per_div = spd;
        // A fit below the first table entry switches to that entry, index 1.
        if (ds.sec_per_div < time_scale_tab[1]) {
            ds.sec_per_div = time_scale_tab[1];
            ds.time_scale_idx = 1;
        }
    }
    // Example: 300 seconds per division, 5 samples per second and div_x 100 give 15 samples per
    // pixel column.
    ds.smp_per_px = static_cast<double>(ds.sec_per_div) * SAMPLES_PER_SECOND / div_x;
    set_value_axis(draw_idx, SCALE_H);
    set_value_axis(draw_idx, SCALE_T);
    set_value_axis(draw_idx, SCALE_R);
}

void set_value_axis(int draw_idx, value_scale_t scale)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    const int32_t plot_h = ds.plot_bottom - ds.plot_top;
    const int32_t div_y = chart_pixel_div_y(draw_idx);
    // Fractional division count, for example 300 rows at div_y 60 give 5.
    const double divisions = static_cast<double>(plot_h) / div_y;

    // Integer-friendly units: hundredths of a percent, tenths of a degree, digits.
    double span = 0;
    double smallest = 1;
    double unit = 1;
    switch (scale) {
    case SCALE_H:
        span = std::max((static_cast<double>(ds.h_max) - ds.h_min) * 100.0, 10.0);
        unit = 100;
        break;
    case SCALE_T:
        span = std::max((static_cast<double>(ds.t_max) - ds.t_min) * 10.0, 5.0);
        unit = 10;
        break;
    case SCALE_R:
        span = std::max(static_cast<double>(ds.r_max) - ds.r_min, 50.0);
        smallest = 10;
        break;
    }

    double step = span / divisions;
    double grid = 0;
    int32_t grid_px = 0;
    // A step below the smallest one uses the smallest unit, exactly one division apart.
    if (step < smallest) {
        grid = smallest;
        grid_px = div_y;
    } else {
        double multiplier = 1;
        // Reduces the step to a mantissa of at most 10 and rounds it up to 2, 3, 5 or 10. For 4500
        // hundredths over 5 divisions, 900 becomes 9 with multiplier 100, so the grid is 1000,
        // that is 10 %.
        while (step > 10) {
            step /= 10;
            multiplier *= 10;
        }
        const double nice = step < 2 ? 2 : step < 3 ? 3 : step < 5 ? 5 : 10;
        grid = nice * multiplier;
        // Integer division truncates: 300 * 1000 / 4500 gives 66. The result is held at 1 or more
        // so per_px stays finite, and per_px = grid / grid_px makes one grid step span exactly
        // grid_px rows.
        grid_px = static_cast<int32_t>(std::llround(plot_h * grid) / std::llround(span));
        if (grid_px < 1)
            grid_px = 1;
    }
    const double per_px = grid / grid_px;

    // H and T go back from hundredths and tenths to display units; R is already in counts.
    switch (scale) {
    case SCALE_H:
        ds.h_per_px = static_cast<float>(per_px / unit);
        ds.h_grid = static_cast<float>(grid / unit);
        ds.h_grid_px = grid_px;
        break;
    case SCALE_T:
        ds.t_per_px = static_cast<float>(per_px / unit);
        ds.t_grid = static_cast<float>(grid / unit);
        ds.t_grid_px = grid_px;
        break;
    case SCALE_R:
        ds.r_per_px = static_cast<float>(per_px);
        ds.r_grid = static_cast<float>(grid);
        ds.r_grid_px = grid_px;
        break;
    }
}

int32_t value_to_px(float v, float minimum, float per_px)
{
    // Far beyond the plot every row is held to its edge; the bound keeps the
    // conversion to an integer defined.
    constexpr double FAR_PX = 1.0e6;
    // Example: v 50, minimum 40 and per_px 0.1515 give 66. The negated test below also sends NaN
    // to 0.
    const double px = std::nearbyint((static_cast<double>(v) - minimum) / per_px);
    if (!(px > 0))
        return 0;
    return static_cast<int32_t>(std::min(px, FAR_PX));
}

double first_grid_offset(double g, double v)
{
    // Traces with g 10: v 23 gives 3 and then 7, so the first line is at 30. v -23 gives 3, so
    // -20. v 20 gives 10 and then 0, on the minimum itself. v -20 gives 10, so -10. v 0 gives 0.
    double x = std::fabs(v);
    if (x > g) {
        // The remainder in (0, g]: what subtracting g while x > g leaves.
        x = std::fmod(x, g);
        if (x == 0)
            x = g;
    }
    if (v > 0)
        x = g - x;
    return x;
}

int32_t value_row(int draw_idx, int32_t meas_mode, float v)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    // Only scaled and temperature modes have their own scale; every other mode, digital inputs
    // included, is placed on the raw scale. There a set raw_invert counts rows down from plot_top
    // instead of up from plot_bottom.
    switch (meas_mode) {
    case MEAS_SCALED: return ds.plot_bottom - value_to_px(v, ds.h_min, ds.h_per_px);
    case MEAS_TEMP: return ds.plot_bottom - value_to_px(v, ds.t_min, ds.t_per_px);
    default:
        if (ds.raw_invert)
            return ds.plot_top + value_to_px(v, ds.r_min, ds.r_per_px);
        return ds.plot_bottom - value_to_px(v, ds.r_min, ds.r_per_px);
    }
}
