#pragma once
// Building the two chart images and following the live chart: the images
// themselves, the copy of the channel settings into a chart, the drawing
// sequence of a rebuild, and the step that moves the live chart on with new
// samples. The chart pages add their controls (scroll bar, pointers, scale
// boxes) around these steps.

#include "model/chart_settings.h"

#include <QImage>
#include <cstdint>

// The bitmap of chart `draw_idx`, the size of its image control.
QImage& chart_image(int draw_idx);
// Gives the chart's bitmap the size of its image control (at least 1 x 1):
// `width` x `height` pixels of the page, shown at `pixel_ratio` device pixels
// per page pixel, so the bitmap has the control's device pixels.
void set_chart_image_size(int draw_idx, int width, int height, double pixel_ratio = 1.0);

// Copies active, displayed, meas_mode, color and line_thk of the chart's
// display channels (and dev_idx for the live chart) into draw_stat.
void copy_chan_setup(int draw_idx);

// The drawing part of create_draw: channel settings, with `full_diag` the
// full-range scan, then layout, scales, columns, frame and traces into the
// chart's image.
void build_chart(int draw_idx, bool full_diag);

// Layout, scales, columns, frame and traces with the present view and ranges.
void redraw_chart(int draw_idx);

// Highest newest_stored_idx of the devices of the active, displayed live
// channels, or -1.
int32_t newest_live_idx();

// What the live follow step leaves for the page to do.
enum class live_follow_t {
    idle,        // nothing new, or the view does not move
    rebuild,     // the chart has no view yet: rebuild it with a full scan
    redrawn,     // the view moved on and the image was redrawn
};
struct t_live_follow {
    live_follow_t action = live_follow_t::idle;
    bool follow_changed = false;   // a play request was taken: refresh play and stop
};
// The live chart's step of the once-a-second refresh, after a new day has
// been handled: filters the new raw samples and, while the view shows the
// newest data and follows, moves view and data range on by the new samples
// once they fill more than one column, and redraws.
t_live_follow live_follow_step();

// The stored chart settings (grid selection, raw direction, decimals,
// temperature unit, default scaling) into the charts at start-up, and back
// for the settings file at shutdown.
void take_chart_settings(const t_chart_settings (&settings)[CHART_COUNT]);
void give_chart_settings(t_chart_settings (&settings)[CHART_COUNT]);
