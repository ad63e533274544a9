/*
 * Gives canvases without an ellipse of their own a default one. It traces only the outline, as a
 * closed 24-sided polygon drawn in the current pen with move_to and line_to; the brush is not
 * used.
 */
#include "chart/chart_canvas.h"

#include <cmath>
#include <numbers>

void chart_canvas::ellipse(int left, int top, int right, int bottom)
{
    constexpr int corners = 24;
    // The box's last pixel is right - 1, so a box from 0 to 7 gives centre 3 and radius 3.
    const double cx = (left + right - 1) / 2.0;
    const double cy = (top + bottom - 1) / 2.0;
    const double rx = (right - left - 1) / 2.0;
    const double ry = (bottom - top - 1) / 2.0;
    for (int i = 0; i <= corners; ++i) {
        const double a = 2 * std::numbers::pi * i / corners;
        const int x = static_cast<int>(std::lround(cx + rx * std::cos(a)));
        const int y = static_cast<int>(std::lround(cy + ry * std::sin(a)));
        if (i == 0)
            move_to(x, y);
        else
            line_to(x, y);
    }
}
