/*
 * Turns a rectangle dragged over the plot into a new view and new windows for the scaled,
 * temperature and raw scales. Column offsets become sample indices as view_end plus offset times
 * smp_per_px. Heights become values through each scale's per-pixel step, counted up from its
 * minimum, or down from r_max when the raw scale is inverted. Afterwards the time scale is set to
 * fit mode.
 */
#include "chart/chart_zoom.h"

#include "chart/draw_stat.h"

#include <algorithm>
#include <cmath>

namespace {

// A window of one scale from two pixel heights, held to the scale's limits
// and widened about its middle to the smallest span.
void zoom_range(float per_px, float minimum, int32_t y1, int32_t y2, float lowest, float highest, float min_span,
                float& low, float& high)
{
    low = std::clamp(float(y1) * per_px + minimum, lowest, highest);
    high = std::clamp(float(y2) * per_px + minimum, lowest, highest);
    if (high - low < min_span) {
        const float half_shortfall = (min_span - (high - low)) / 2.0f;
        low -= half_shortfall;
        high += half_shortfall;
    }
}

}

bool zoom_to_rect(int draw_idx, int32_t x1, int32_t x2, int32_t y1, int32_t y2)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    // A negative offset moves back from view_end; both ends are held to data_first .. data_last,
    // and a rectangle wholly outside the data gives new_end <= new_start.
    const int32_t new_start = std::max(ds.data_first, int32_t(std::lround(ds.view_end + x1 * ds.smp_per_px)));
    const int32_t new_end = std::min(ds.data_last, int32_t(std::lround(ds.view_end + x2 * ds.smp_per_px)));
    if (new_end <= new_start)
        return false;
    ds.view_start = new_start;
    ds.view_end = new_end;

    zoom_range(ds.h_per_px, ds.h_min, y1, y2, H_LOWEST, H_HIGHEST, ZOOM_MIN_SPAN_H, ds.h_min, ds.h_max);
    zoom_range(ds.t_per_px, ds.t_min, y1, y2, T_LOWEST, T_HIGHEST, ZOOM_MIN_SPAN_T, ds.t_min, ds.t_max);

    // The raw scale may run downward: then the rectangle's top is its lower end.
    float low;
    float high;
    if (ds.raw_invert) {
        low = ds.r_max - float(y2) * ds.r_per_px;
        high = ds.r_max - float(y1) * ds.r_per_px;
    } else {
        low = float(y1) * ds.r_per_px + ds.r_min;
        high = float(y2) * ds.r_per_px + ds.r_min;
    }
    low = std::clamp(low, R_LOWEST, R_HIGHEST);
    high = std::clamp(high, R_LOWEST, R_HIGHEST);
    // Widening is split evenly about the middle; for example, 100 .. 120 lacks 30 digits of the
    // 50, so it becomes 85 .. 135.
    if (high - low < ZOOM_MIN_SPAN_R) {
        const float half_shortfall = (ZOOM_MIN_SPAN_R - (high - low)) / 2.0f;
        low -= half_shortfall;
        high += half_shortfall;
    }
    ds.r_min = std::round(low);
    ds.r_max = std::round(high);

    ds.time_scale_idx = 0;
    return true;
}
