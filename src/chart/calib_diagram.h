#pragma once
// The calibration diagram: a product's calibration points and the curve the
// transmitter makes of them, raw value (0 .. 1,000,000) against calibrated
// value (0 .. 100 %). Raw 1,000,000 is at the left end of the raw axis and raw
// 0 at the right end; 100 % is at the top.
//
// The points are joined in order of falling raw value; two end lines continue
// the first and the last segment towards raw 1,000,000 and raw 0 and stop at
// the 0 % or 100 % line when they would leave the diagram. One point is drawn
// alone; with none (or without a valid configuration) the diagram shows its
// axes and grid only.

#include <cstdint>

class chart_canvas;

constexpr double CAL_DIAG_RAW_FULL = 1000000.0;
constexpr int CAL_DIAG_POINTS = 5;
constexpr int32_t CAL_CURVE_COLOR = 0x800080;   // purple
constexpr int CAL_POINT_RADIUS = 3;

struct t_calib_curve {
    int32_t pts_cnt = 0;
    float calib_vals[CAL_DIAG_POINTS] = {};
    int32_t calib_raw[CAL_DIAG_POINTS] = {};
};

// Pixel layout of the diagram on its picture.
struct t_calib_layout {
    int32_t full_x = 0, full_y = 0;   // picture width and height
    int32_t xref_0 = 0;               // left end of the raw axis (raw 1,000,000)
    int32_t xref_100 = 0;             // right end (raw 0)
    int32_t yref_0 = 0;               // 0 % line
    int32_t yref_100 = 0;             // 100 % line
    int32_t max_pixel_x = 0, max_pixel_y = 0;
};

// The points of a product record (words of one product of an edit image).
t_calib_curve load_calib_curve(const uint16_t* prod);

// Sorts the first pts_cnt pairs (at most five) by raw value, largest first.
void sort_calib_curve(t_calib_curve& curve);

// The layout on the canvas, in the diagram's font (Arial 8 regular, which it
// sets). pixel_div_x and pixel_div_y are the charts' grid spacings.
t_calib_layout calib_layout(chart_canvas& canvas, int pixel_div_x, int pixel_div_y);

// Image x of a raw value and image y of a value in %.
int calib_x(const t_calib_layout& l, double raw);
int calib_y(const t_calib_layout& l, double value);

// The end of an end line: from point (r1, v1) along the line through (r2, v2)
// to raw `towards` (1,000,000 or 0), or where it meets 0 % or 100 % before.
// False when the two points have the same raw value (no direction).
bool calib_end_point(double r1, double v1, double r2, double v2, double towards, double& raw, double& value);

// Clears the canvas and draws axes, dashed grid, labels, points, segments and
// end lines. `curve` must be sorted.
void draw_calib_diagram(chart_canvas& canvas, const t_calib_layout& l, const t_calib_curve& curve,
                        int pixel_div_x);
