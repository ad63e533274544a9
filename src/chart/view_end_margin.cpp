#include "chart/view_end_margin.h"

#include "chart/draw_stat.h"

#include <cmath>

bool keeps_end_margin(int draw_idx)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    return draw_idx == CHART_ARCH && !ds.no_data && ds.data_last >= 0 && ds.view_end >= ds.data_last;
}

int32_t end_margin_samples(int draw_idx, double smp_per_px)
{
    if (!keeps_end_margin(draw_idx) || !(smp_per_px > 0))
        return 0;
    // Column c holds the samples from view_end - (plot_w - c + 1) * smp_per_px
    // on (chart_columns): one sample more than the margin's columns hold puts
    // the newest sample at the top of its column, whatever smp_per_px.
    return 1 + static_cast<int32_t>(std::floor(ARCH_END_MARGIN_COLS * smp_per_px));
}

int32_t view_data_end(int draw_idx)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    return keeps_end_margin(draw_idx) ? ds.data_last : ds.view_end;
}
