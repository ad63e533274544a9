#pragma once
// The scroll bar under a chart and the view: the bar counts pixel columns
// from the start of the data, so its right end is the newest data.

#include <cstdint>

struct t_scroll_bar {
    bool enabled = false;   // the data are wider than the plot
    int32_t max = 0;
    int32_t page = 0;       // large change
    int32_t pos = 0;
};

// The bar for chart `draw_idx`'s data range, view and time scale.
t_scroll_bar scroll_bar_for_view(int draw_idx);

// Moves the view of chart `draw_idx` to bar position `pos` of a bar with
// maximum `max`, keeping the view's length; held to the data.
void scroll_view_to(int draw_idx, int32_t max, int32_t pos);
