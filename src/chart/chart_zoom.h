#pragma once
// Zooming a chart into a rectangle dragged over its plot: the time span under
// the rectangle becomes the view and the rectangle's height the window of all
// three value scales at once, whichever channel the operator looked at.

#include <cstdint>

// Smallest spans a zoom leaves on the value scales.
constexpr float ZOOM_MIN_SPAN_H = 0.1f;    // percent
constexpr float ZOOM_MIN_SPAN_T = 0.5f;    // degrees
constexpr float ZOOM_MIN_SPAN_R = 50.0f;   // digits

// Applies a rectangle to chart `draw_idx`. x1 < x2 are column offsets from
// the plot's right edge (negative to the left), y1 < y2 pixel heights above
// the plot's bottom edge. The view is held to the data; a rectangle that
// selects no data changes nothing and gives false. Otherwise view and the
// three ranges are set, the time scale goes to fit mode, and the result is
// true: the chart must be redrawn (without a new scan).
bool zoom_to_rect(int draw_idx, int32_t x1, int32_t x2, int32_t y1, int32_t y2);
