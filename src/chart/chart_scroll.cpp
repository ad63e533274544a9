/*
 * Maps between a chart's scroll bar and its view: the bar counts pixel columns at smp_per_px, and
 * position max means the view ends at data_last.
 */
#include "chart/chart_scroll.h"

#include "chart/draw_stat.h"

#include <algorithm>
#include <cmath>

t_scroll_bar scroll_bar_for_view(int draw_idx)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    t_scroll_bar bar;
    if (ds.smp_per_px <= 0.0)
        return bar;
    const int32_t total = int32_t(std::lround((ds.data_last - ds.data_first) / ds.smp_per_px));
    if (total <= ds.plot_w)
        return bar;
    bar.enabled = true;
    bar.max = total - ds.plot_w;
    bar.page = ds.plot_w < bar.max ? ds.plot_w / 2 : bar.max / 2;
    // pos counts back from max by the columns between view_end and data_last; for example, max 100
    // with 40 columns behind the newest data gives pos 60.
    bar.pos = std::clamp(int32_t(std::lround(bar.max - (ds.data_last - ds.view_end) / ds.smp_per_px)), 0, bar.max);
    return bar;
}

void scroll_view_to(int draw_idx, int32_t max, int32_t pos)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    const int32_t length = ds.view_end - ds.view_start;
    const int32_t end = std::clamp(ds.data_last - int32_t(std::lround((max - pos) * ds.smp_per_px)), ds.data_first,
                                   ds.data_last);
    ds.view_end = end;
    ds.view_start = std::max(end - length, ds.data_first);
}
