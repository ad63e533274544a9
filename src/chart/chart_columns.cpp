#include "chart/chart_columns.h"

#include "chart/chart_sample.h"
#include "chart/draw_stat.h"
#include "chart/sample_range.h"
#include "chart/view_end_margin.h"

#include <algorithm>
#include <cmath>

namespace {

bool drawn(const t_draw_stat& ds, int ch)
{
    return ds.chan_active[ch] && ds.chan_displayed[ch];
}

void clear_column(t_draw_stat& ds, int c)
{
    ds.col_newest[c] = -1;
    ds.col_oldest[c] = -1;
    for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
        ds.col_empty[c][ch] = true;
        ds.col_break[c][ch] = false;
    }
}

// Step 1 of both reductions: the view keeps its right edge, its left edge
// follows from the plot width and the time scale. An off-line view that
// reaches the newest sample ends the margin after it. False when there is
// nothing to reduce.
bool place_view(int draw_idx, t_draw_stat& ds)
{
    if (keeps_end_margin(draw_idx))
        ds.view_end = ds.data_last + end_margin_samples(draw_idx, ds.smp_per_px);
    if (ds.no_data || ds.view_end <= 0)
        return false;
    const int32_t view_len = static_cast<int32_t>(std::lround(ds.plot_w * ds.smp_per_px));
    ds.view_start = ds.view_end > view_len ? ds.view_end - view_len : 0;
    return true;
}

// The lowest sample index that belongs to column c: the walk from the right
// assigns sample s to c while s >= e - (plot_w - c) * smp_per_px.
int64_t column_floor(const t_draw_stat& ds, double e, int c)
{
    const double bound = e - (ds.plot_w - c) * ds.smp_per_px;
    return static_cast<int64_t>(std::ceil(bound));
}

void add_sample(int draw_idx, t_draw_stat& ds, int c, int32_t s)
{
    if (ds.col_newest[c] < 0)
        ds.col_newest[c] = s;
    ds.col_oldest[c] = s;
    for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
        if (!drawn(ds, ch))
            continue;
        float v;
        if (get_sample(draw_idx, ch, chan_dev_idx(draw_idx, ch), ds.chan_meas_mode[ch], s, v)) {
            ds.col_break[c][ch] = false;
            if (ds.col_empty[c][ch]) {
                ds.col_empty[c][ch] = false;
                ds.col_min[c][ch] = v;
                ds.col_max[c][ch] = v;
            } else {
                if (v < ds.col_min[c][ch])
                    ds.col_min[c][ch] = v;
                if (v > ds.col_max[c][ch])
                    ds.col_max[c][ch] = v;
            }
        } else {
            ds.col_break[c][ch] = true;
        }
    }
}

// The off-line columns: each column is a contiguous stretch of every table.
void fill_arch_columns(t_draw_stat& ds)
{
    const double e = ds.view_end - ds.smp_per_px;
    int64_t upper = ds.view_end;   // newest sample of the current column
    for (int c = ds.plot_w; c >= 0; --c) {
        clear_column(ds, c);
        const int64_t floor_idx = column_floor(ds, e, c);
        const int64_t lo = std::max<int64_t>(floor_idx, 0);
        const int64_t hi = std::min<int64_t>(upper, SMP_BUF_LEN - 1);
        if (lo <= upper)
            upper = lo - 1;
        if (lo > hi || hi < 0)
            continue;
        ds.col_newest[c] = static_cast<int32_t>(hi);
        ds.col_oldest[c] = static_cast<int32_t>(lo);
        for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
            if (!drawn(ds, ch))
                continue;
            const float* tab = m_stat.arch_stat[ch].smp_tab;
            ds.col_break[c][ch] = std::isnan(tab[lo]);
            float mn;
            float mx;
            if (!sample_range(tab + lo, static_cast<int32_t>(hi - lo + 1), mn, mx))
                continue;
            if (ds.chan_meas_mode[ch] == MEAS_TEMP) {
                // The unit conversion rises with its argument, so it keeps the extremes.
                mn = temp_in_unit(mn, ds.temp_unit);
                mx = temp_in_unit(mx, ds.temp_unit);
            }
            ds.col_empty[c][ch] = false;
            ds.col_min[c][ch] = mn;
            ds.col_max[c][ch] = mx;
        }
    }
}

} // namespace

void fill_columns_by_sample(int draw_idx)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    if (!place_view(draw_idx, ds))
        return;
    const double e = ds.view_end - ds.smp_per_px;
    // An off-line view may end in the margin after the day's last slot.
    int32_t s = std::min(ds.view_end, SMP_BUF_LEN - 1);
    for (int c = ds.plot_w; c >= 0; --c) {
        clear_column(ds, c);
        const double bound = e - (ds.plot_w - c) * ds.smp_per_px;
        while (s >= 0 && s >= bound) {
            add_sample(draw_idx, ds, c, s);
            --s;
        }
    }
}

void fill_columns(int draw_idx)
{
    if (draw_idx != CHART_ARCH) {
        fill_columns_by_sample(draw_idx);
        return;
    }
    t_draw_stat& ds = draw_stat[draw_idx];
    if (!place_view(draw_idx, ds))
        return;
    fill_arch_columns(ds);
}
