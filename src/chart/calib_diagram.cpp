/*
 * Draws a product's calibration diagram from its calibration points. load_calib_curve copies the
 * points out of a product record, sort_calib_curve orders them by falling raw value, and
 * calib_layout measures the plot area in the diagram's font. draw_calib_diagram then paints the
 * grid, the segments, the two end lines and the point marks. calib_x and calib_y map raw and
 * percent values to pixels of that layout, and calib_end_point finds where an end line stops. The
 * layout has to come from the same canvas before drawing, because its margins depend on the font
 * calib_layout sets.
 */
#include "chart/calib_diagram.h"

#include "chart/chart_canvas.h"
#include "model/calib_points.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// calib_layout shortens the raw axis when it would reach this width, so max_pixel_x is at most
// 2999.
constexpr int PLOT_MAX_PIXELS = 3000;
// Pixel positions are kept within this, so that absurd values in a
// configuration stay drawable.
constexpr double PIXEL_LIMIT = 100000.0;

int to_pixel(double v)
{
    // Clamping before lround keeps the result inside int range; for example 1e9 becomes 100000.
    return static_cast<int>(std::lround(std::clamp(v, -PIXEL_LIMIT, PIXEL_LIMIT)));
}

// Divisions of an axis of `length` pixels.
int divisions(int length, int pixel_div_x)
{
    // With pixel_div_x = 50, a length of 120 gives 2 divisions, 200 gives 4 and 300 gives 5.
    if (length < 3 * pixel_div_x)
        return 2;
    if (length < 5 * pixel_div_x)
        return 4;
    return 5;
}

void text_centred_top(chart_canvas& c, int x, int top, const QString& text)
{
    c.text_out(x - c.text_width(text) / 2, top, text);
}

void text_right_centred(chart_canvas& c, int right, int y, const QString& text)
{
    c.text_out(right - c.text_width(text), y - c.text_height(text) / 2, text);
}

void draw_axes_and_grid(chart_canvas& c, const t_calib_layout& l, int pixel_div_x)
{
    c.set_pen(1, CLR_GREY);
    c.move_to(l.xref_0, l.yref_0);
    c.line_to(l.xref_100, l.yref_0);
    c.move_to(l.xref_0, l.yref_0);
    c.line_to(l.xref_0, l.yref_100);

    const int b = divisions(l.max_pixel_x, pixel_div_x);
    // Vertical lines walk left from raw 0 at xref_100 in steps of max_pixel_x / b, labelled
    // 1000000 / b * k. With b = 5 the labels are 0, 200000 … 800000; the label at the left end is
    // written after the loop.
    for (int k = 0, x = l.xref_100; k < b; ++k, x -= l.max_pixel_x / b) {
        c.set_pen(1, CLR_SILVER, pen_style_t::dash);
        c.move_to(x, l.yref_0);
        c.line_to(x, l.yref_100);
        text_centred_top(c, x, l.yref_0 + 2, QString::number(1000000 / b * k));
    }
    text_centred_top(c, l.xref_0, l.yref_0 + 2, QStringLiteral("1000000"));

    const int e = divisions(l.max_pixel_y, pixel_div_x);
    // Horizontal lines walk down from the 100 % line and are labelled 100 - 100 / e * k; e = 4
    // gives 100, 75, 50 and 25 %.
    for (int k = 0, y = l.yref_100; k < e; ++k, y += l.max_pixel_y / e) {
        c.set_pen(1, CLR_SILVER, pen_style_t::dash);
        c.move_to(l.xref_0, y);
        c.line_to(l.xref_100, y);
        text_right_centred(c, l.xref_0 - 2, y, QString::number(100 - 100 / e * k) + QStringLiteral(" %"));
    }
    const QString zero = QStringLiteral("0 %");
    // The 0 % label sits with its bottom on the 0 % line, right-aligned 2 pixels left of the axis,
    // rather than centred on it like the other percent labels.
    c.text_out(l.xref_0 - 2 - c.text_width(zero), l.yref_0 - c.text_height(zero), zero);
}

void end_line(chart_canvas& c, const t_calib_layout& l, double r1, double v1, double r2, double v2,
              double towards)
{
    double raw = 0;
    double value = 0;
    // A false result means both points share one raw value, so there is no direction and nothing
    // is drawn.
    if (!calib_end_point(r1, v1, r2, v2, towards, raw, value))
        return;
    c.move_to(calib_x(l, r1), calib_y(l, v1));
    c.line_to(calib_x(l, raw), calib_y(l, value));
}

}

// Every one of the CAL_DIAG_POINTS slots is read whatever pts_cnt says; each reader clamps the
// count itself.
t_calib_curve load_calib_curve(const uint16_t* prod)
{
    t_calib_curve curve;
    curve.pts_cnt = cal_point_count(prod);
    for (int i = 0; i < CAL_DIAG_POINTS; ++i) {
        curve.calib_vals[i] = cal_point_value(prod, i);
        curve.calib_raw[i] = static_cast<int32_t>(cal_point_raw(prod, i));
    }
    return curve;
}

void sort_calib_curve(t_calib_curve& curve)
{
    // Clamping keeps a damaged count from indexing past the arrays; a count of zero or less sorts
    // nothing.
    const int n = std::clamp(curve.pts_cnt, 0, CAL_DIAG_POINTS);
    // Swap the first adjacent pair in the wrong order until none is: a stable
    // sort, so points with equal raw values keep their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < n; ++i) {
            // A larger raw value after a smaller one is swapped, with its value moving alongside;
            // raw [100, 500] becomes [500, 100]. The scan restarts from the front after each swap.
            if (curve.calib_raw[i + 1] > curve.calib_raw[i]) {
                std::swap(curve.calib_raw[i], curve.calib_raw[i + 1]);
                std::swap(curve.calib_vals[i], curve.calib_vals[i + 1]);
                swapped = true;
                break;
            }
        }
    }
}

t_calib_layout calib_layout(chart_canvas& c, int pixel_div_x, int pixel_div_y)
{
    // The font is set first because every margin below is measured in it.
    c.set_font(QStringLiteral("Arial"), 8, FONT_REGULAR);
    t_calib_layout l;
    l.full_x = c.width();
    l.full_y = c.height();

    // The left margin fits the widest percent label; the right margin is half a seven-digit label,
    // so the raw-0 label centred on xref_100 fits.
    l.xref_0 = c.text_width(QStringLiteral("1000.0 %")) + 2;
    l.xref_100 = l.full_x - c.text_width(QStringLiteral("0000000")) / 2 - 2;
    // The plot keeps at least two grid spacings of width, even on a canvas too narrow to hold
    // them.
    if (l.xref_100 - l.xref_0 < 2 * pixel_div_x)
        l.xref_100 = l.xref_0 + 2 * pixel_div_x;
    if (l.xref_100 - l.xref_0 >= PLOT_MAX_PIXELS)
        l.xref_100 = l.xref_0 + PLOT_MAX_PIXELS - 1;
    l.max_pixel_x = l.xref_100 - l.xref_0;

    const int h = c.text_height(QStringLiteral("100.0 %"));
    // Half a text height at the top keeps the 100 % label, centred on yref_100, whole; the bottom
    // leaves room for the raw labels under the 0 % line.
    l.yref_100 = h / 2;
    l.yref_0 = l.full_y - h - h / 2 + 2;
    if (l.yref_0 - l.yref_100 < 2 * pixel_div_y)
        l.yref_0 = l.yref_100 + 2 * pixel_div_y;
    l.max_pixel_y = l.yref_0 - l.yref_100;
    return l;
}

int calib_x(const t_calib_layout& l, double raw)
{
    // Raw 0 maps to xref_100 and raw 1,000,000 to xref_0; with max_pixel_x = 500, raw 250000 lands
    // at xref_0 + 375.
    return l.max_pixel_x + l.xref_0 - to_pixel(raw / CAL_DIAG_RAW_FULL * l.max_pixel_x);
}

int calib_y(const t_calib_layout& l, double value)
{
    // 100 % maps to yref_100 and 0 % to yref_0; with max_pixel_y = 200, 50 % lands at yref_100 +
    // 100.
    return l.max_pixel_y + l.yref_100 - to_pixel(value / 100.0 * l.max_pixel_y);
}

bool calib_end_point(double r1, double v1, double r2, double v2, double towards, double& raw, double& value)
{
    if (r1 == r2)
        return false;
    // Example: r1 = 200000, v1 = 20, r2 = 400000, v2 = 60 gives a slope of 0.0002. Towards 0 the
    // value would be -20, so it is clamped to 0 and raw becomes 200000 - 20 / 0.0002 = 100000.
    const double slope = (v2 - v1) / (r2 - r1);
    raw = towards;
    value = v1 + slope * (towards - r1);
    double limit = value < 0 ? 0.0 : value > 100 ? 100.0 : value;
    // A level line needs no crossing, and this test keeps the division away from a zero slope.
    if (limit != value && slope != 0) {
        raw = r1 + (limit - v1) / slope;
        value = limit;
    }
    // The line only ever runs from the point towards its end of the axis.
    const double lo = std::min(r1, towards);
    const double hi = std::max(r1, towards);
    // The crossing lies behind r1 only when the point itself is outside 0 .. 100 % and the line
    // heads further out; the end then collapses onto the point.
    if (raw < lo || raw > hi) {
        raw = r1;
        value = v1;
    }
    return true;
}

void draw_calib_diagram(chart_canvas& c, const t_calib_layout& l, const t_calib_curve& curve, int pixel_div_x)
{
    c.set_brush(CLR_WHITE);
    c.fill_rect(0, 0, c.width(), c.height());
    draw_axes_and_grid(c, l, pixel_div_x);

    int n = std::clamp(curve.pts_cnt, 0, CAL_DIAG_POINTS);
    // A single non-finite value drops the whole curve, leaving the axes and grid only.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(curve.calib_vals[i]))
            n = 0;   // a damaged point: no curve can be drawn from it
    if (n == 0)
        return;

    c.set_pen(1, CAL_CURVE_COLOR);
    // Segments join the points in stored order, which is why the curve has to be sorted by raw
    // value first.
    for (int i = 0; i + 1 < n; ++i) {
        c.move_to(calib_x(l, curve.calib_raw[i]), calib_y(l, curve.calib_vals[i]));
        c.line_to(calib_x(l, curve.calib_raw[i + 1]), calib_y(l, curve.calib_vals[i + 1]));
    }
    if (n >= 2) {
        // The first end line continues the highest-raw segment to raw 1,000,000 at the left; the
        // second continues the lowest to raw 0 at the right.
        end_line(c, l, curve.calib_raw[0], curve.calib_vals[0], curve.calib_raw[1], curve.calib_vals[1],
                 CAL_DIAG_RAW_FULL);
        end_line(c, l, curve.calib_raw[n - 1], curve.calib_vals[n - 1], curve.calib_raw[n - 2],
                 curve.calib_vals[n - 2], 0.0);
    }

    // Points come last so their marks cover the lines; each box is x - 3 to x + 3, 7 pixels
    // across.
    c.set_pen(3, CAL_CURVE_COLOR);
    c.set_brush(CAL_CURVE_COLOR);
    for (int i = 0; i < n; ++i) {
        const int x = calib_x(l, curve.calib_raw[i]);
        const int y = calib_y(l, curve.calib_vals[i]);
        c.ellipse(x - CAL_POINT_RADIUS, y - CAL_POINT_RADIUS, x + CAL_POINT_RADIUS + 1, y + CAL_POINT_RADIUS + 1);
    }
    // The brush goes back to white, the canvas's starting brush, for whatever draws next.
    c.set_brush(CLR_WHITE);
}
