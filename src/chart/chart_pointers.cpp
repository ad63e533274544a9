/*
 * Finds the samples under the two measuring pointers from the per-column sample spans (col_newest,
 * col_oldest) and the view fields in draw_stat, and reads channel values through get_sample. Each
 * value and mean is stored in ptr_val or ptr_avg as well as returned as text, with NaN when there
 * is none, so the stored numbers always match the latest text.
 */
#include "chart/chart_pointers.h"

#include "chart/chart_sample.h"
#include "chart/draw_stat.h"
#include "chart/scale_text.h"
#include "chart/view_end_margin.h"
#include "model/sample_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

float no_value()
{
    return std::numeric_limits<float>::quiet_NaN();
}

bool shown(const t_draw_stat& ds, int chan)
{
    return ds.chan_active[chan] && ds.chan_displayed[chan];
}

QString value_text(const t_draw_stat& ds, int32_t mode, float v)
{
    switch (mode) {
    case MEAS_SCALED: return h_label_text(v, ds.decp_h);
    case MEAS_RAW: return format_fixed(v, 0);
    case MEAS_TEMP: return format_fixed(v, 1) + temp_unit_text(ds.temp_unit);
    // Every mode beyond temperature reads as a digital input, 0.0 being OFF.
    default: return v == 0.0f ? QStringLiteral("OFF") : QStringLiteral("ON");
    }
}

}

int32_t pointer_sample(int draw_idx, int32_t col)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    // A negative col_newest marks a column without a sample. Otherwise the middle is truncated:
    // newest 1205 and oldest 1200 give 1202.
    col = std::clamp(col, 0, std::max(0, ds.plot_w));
    if (ds.col_newest[col] >= 0)
        return (ds.col_newest[col] + ds.col_oldest[col]) / 2;
    // A view with fewer samples than columns (a short one, or any view on a
    // scaled desktop) leaves columns without a sample between those with
    // one: such a column reads the sample nearest to its middle, placed as
    // the columns place the samples (column c holds the samples from
    // view_end - (plot_w - c + 1) * smp_per_px on).
    if (ds.no_data || ds.view_end <= 0 || !(ds.smp_per_px > 0))
        return -1;
    // Example: view_end 1000, plot_w 600, smp_per_px 0.5 and col 590 give 1000 - 10.5 * 0.5 =
    // 994.75, which rounds to 995.
    const double middle = ds.view_end - (ds.plot_w - col + 0.5) * ds.smp_per_px;
    const int64_t idx = std::llround(middle);
    return idx >= 0 && idx <= ds.view_end ? static_cast<int32_t>(idx) : -1;
}

int32_t right_pointer_home(int draw_idx)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    if (!keeps_end_margin(draw_idx))
        return ds.plot_w;
    // Scans from the right for the first column with samples whose oldest one is not after
    // data_last, which is the column holding the newest sample.
    for (int32_t col = std::min(ds.plot_w, PLOT_W_MAX); col >= 0; --col)
        if (ds.col_newest[col] >= 0 && ds.col_oldest[col] <= ds.data_last)
            return col;
    return ds.plot_w;
}

QString pointer_value_text(int draw_idx, int chan, int32_t idx, int slot)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    // Cleared before the checks so a refused value leaves NaN, not the previous pointer's value.
    ds.ptr_val[chan][slot] = no_value();
    float v;
    if (!shown(ds, chan) ||
        !get_sample(draw_idx, chan, chan_dev_idx(draw_idx, chan), ds.chan_meas_mode[chan], idx, v))
        return QString();
    ds.ptr_val[chan][slot] = v;
    return value_text(ds, ds.chan_meas_mode[chan], v);
}

QString pointer_mean_text(int draw_idx, int chan, int32_t idx_a, int32_t idx_b)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    ds.ptr_avg[chan] = no_value();
    const int32_t mode = ds.chan_meas_mode[chan];
    if (mode < MEAS_SCALED || mode > MEAS_TEMP || !shown(ds, chan))
        return QString();
    // A negative lower index is raised to 0. Samples without a value are left out of both the sum
    // and the count.
    const int32_t from = std::max(0, std::min(idx_a, idx_b));
    const int32_t to = std::max(idx_a, idx_b);
    double sum = 0.0;
    int64_t count = 0;
    for (int32_t idx = from; idx <= to; ++idx) {
        float v;
        if (get_sample(draw_idx, chan, chan_dev_idx(draw_idx, chan), mode, idx, v)) {
            sum += v;
            ++count;
        }
    }
    if (count == 0)
        return QString();
    const float mean = float(sum / double(count));
    ds.ptr_avg[chan] = mean;
    return value_text(ds, mode, mean);
}

int32_t pointer_seconds(int draw_idx)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    // Integer division truncates toward zero: 23 samples give 4 seconds. The result is negative
    // when pointer 2 lies right of pointer 1.
    return (ds.ptr_idx_1 - ds.ptr_idx_2) / SAMPLES_PER_SECOND;
}
