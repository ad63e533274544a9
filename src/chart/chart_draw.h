#pragma once
// Drawing a chart image: the frame with its time grid, the three value scales
// with ticks, labels and the selected horizontal grid, and then the traces
// from the pixel columns. Both use the layout and scales already computed.

#include "chart/chart_canvas.h"

// White background, frame, time grid and labels, value scales.
void draw_frame(int draw_idx, chart_canvas& canvas);

// The traces of the active, displayed channels, column by column from the
// right: per column a vertical stroke over the column's spread, joined to
// the previous column's middle unless a sample without value lies between.
void draw_curves(int draw_idx, chart_canvas& canvas);

// Where text_out puts a text for a reference point and an alignment.
enum class h_align_t { left, centre, right };
enum class v_align_t { top, centre, bottom };
void aligned_text(chart_canvas& canvas, int x, int y, h_align_t h, v_align_t v, const QString& text);
