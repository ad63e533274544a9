/*
 * Sets a chart's value ranges and time scale index in draw_stat from its samples. scan_full_range
 * finds the first and last sample with a value and each scale's extremes over the whole day, then
 * resets the view to all of it in fit mode. auto_scale refits one scale to the current view, and
 * zoom_step moves the time scale one step. set_def_scale and use_def_scale save and restore the
 * scales as a default. check_scale_box checks a typed limit against its bounds before storing it.
 * Ranges come from chan_range, which reads the off-line table in one pass and live samples one by
 * one through get_sample.
 */
#include "chart/chart_scales.h"

#include "chart/chart_sample.h"
#include "chart/draw_stat.h"
#include "chart/sample_range.h"
#include "chart/scale_text.h"
#include "model/fixed_point.h"

#include <algorithm>
#include <cmath>

namespace {

// The full scan covers the slots of one day.
constexpr int32_t LAST_SCAN_IDX = SLOTS_PER_DAY - 1;

// Extremes of one channel over first .. last, and the first and last index
// with a value.
struct t_chan_range {
    bool any = false;
    float mn = 0;
    float mx = 0;
    int32_t first = -1;
    int32_t last = -1;
};

t_chan_range arch_range(const t_draw_stat& ds, int ch, int32_t first, int32_t last)
{
    t_chan_range r;
    const float* tab = m_stat.arch_stat[ch].smp_tab;
    // When sample_range reports nothing, the range stays empty. The Fahrenheit conversion below
    // only grows with its input, so the extremes keep their order.
    if (!sample_range(tab + first, last - first + 1, r.mn, r.mx))
        return r;
    r.any = true;
    if (ds.chan_meas_mode[ch] == MEAS_TEMP) {
        r.mn = temp_in_unit(r.mn, ds.temp_unit);
        r.mx = temp_in_unit(r.mx, ds.temp_unit);
    }
    r.first = first;
    // Walks inward from both ends to the first and last non-NaN entries.
    while (std::isnan(tab[r.first]))
        ++r.first;
    r.last = last;
    while (std::isnan(tab[r.last]))
        --r.last;
    return r;
}

t_chan_range sample_by_sample_range(int draw_idx, const t_draw_stat& ds, int ch, int32_t first, int32_t last)
{
    t_chan_range r;
    // Each live sample goes through get_sample, so slots beyond the newest stored one, or raw
    // counts of another day, do not widen the range.
    for (int32_t i = first; i <= last; ++i) {
        float v;
        if (!get_sample(draw_idx, ch, chan_dev_idx(draw_idx, ch), ds.chan_meas_mode[ch], i, v))
            continue;
        if (!r.any) {
            r.any = true;
            r.mn = r.mx = v;
            r.first = i;
        }
        r.mn = std::min(r.mn, v);
        r.mx = std::max(r.mx, v);
        r.last = i;
    }
    return r;
}

t_chan_range chan_range(int draw_idx, int ch, int32_t first, int32_t last)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    // Held to the buffer; a range that ends up inverted is empty.
    first = std::max(first, 0);
    last = std::min(last, SMP_BUF_LEN - 1);
    if (first > last)
        return {};
    if (draw_idx == CHART_ARCH)
        return arch_range(ds, ch, first, last);
    return sample_by_sample_range(draw_idx, ds, ch, first, last);
}

void widen(bool& seen, float& mn, float& mx, const t_chan_range& r)
{
    if (!seen) {
        seen = true;
        mn = r.mn;
        mx = r.mx;
    } else {
        mn = std::min(mn, r.mn);
        mx = std::max(mx, r.mx);
    }
}

scale_kind_t kind_of_mode(int32_t meas_mode)
{
    // Measurement modes 0 scaled, 1 raw and 2 temperature map one to one onto the scale kinds.
    // Digital modes 3..6 match none of the kinds auto_scale compares against.
    return static_cast<scale_kind_t>(meas_mode);
}

void store_range(t_draw_stat& ds, scale_kind_t kind, float mn, float mx)
{
    switch (kind) {
    case KIND_H: ds.h_min = mn; ds.h_max = mx; break;
    case KIND_R: ds.r_min = mn; ds.r_max = mx; break;
    case KIND_T: ds.t_min = mn; ds.t_max = mx; break;
    }
}

} // namespace

void add_margin(float& minimum, float& maximum, scale_kind_t kind)
{
    // The H margin is twice as large below as above. Example: H 40..60 gives d 2 and the range
    // 36..62; T 20..22 gives d 3 and the range 17..25. Every result is held to the scale's
    // absolute limits.
    float d = (maximum - minimum) / 10.0f;
    switch (kind) {
    case KIND_H:
        d = std::max(d, 2.0f);
        minimum = std::max(minimum - 2.0f * d, H_LOWEST);
        maximum = std::min(maximum + d, H_HIGHEST);
        break;
    case KIND_R:
        d = std::max(d, 1000.0f);
        minimum = std::max(minimum - d, R_LOWEST);
        maximum = std::min(maximum + d, R_HIGHEST);
        break;
    case KIND_T:
        d = std::max(d, 3.0f);
        minimum = std::max(minimum - d, T_LOWEST);
        maximum = std::min(maximum + d, T_HIGHEST);
        break;
    }
}

void scan_full_range(int draw_idx)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    // Indexed by measurement mode 0..2, which equals the scale kind.
    bool seen[3] = {};
    float mn[3] = {};
    float mx[3] = {};
    ds.data_first = -1;
    ds.data_last = -1;
    for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
        if (!ds.chan_active[ch])
            continue;
        const t_chan_range r = chan_range(draw_idx, ch, 0, LAST_SCAN_IDX);
        if (!r.any)
            continue;
        if (ds.data_first < 0 || r.first < ds.data_first)
            ds.data_first = r.first;
        ds.data_last = std::max(ds.data_last, r.last);
        const int32_t mode = ds.chan_meas_mode[ch];
        if (mode >= MEAS_SCALED && mode <= MEAS_TEMP)
            widen(seen[mode], mn[mode], mx[mode], r);
    }
    // A scale without any channel with a value gets 0 up to its fixed maximum, 100 for
    // temperature.
    const float fixed_max[3] = {H_HIGHEST, R_HIGHEST, 100.0f};
    for (int kind = KIND_H; kind <= KIND_T; ++kind) {
        if (seen[kind]) {
            add_margin(mn[kind], mx[kind], static_cast<scale_kind_t>(kind));
        } else {
            mn[kind] = 0;
            mx[kind] = fixed_max[kind];
        }
        store_range(ds, static_cast<scale_kind_t>(kind), mn[kind], mx[kind]);
    }
    // The view spans all data in fit mode. Without data, view_start and view_end stay -1.
    ds.no_data = ds.data_first < 0;
    ds.view_start = ds.data_first;
    ds.view_end = ds.data_last;
    ds.time_scale_idx = 0;
}

bool auto_scale(int draw_idx, scale_kind_t kind)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    bool seen = false;
    float mn = 0;
    float mx = 0;
    for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
        if (!ds.chan_active[ch] || kind_of_mode(ds.chan_meas_mode[ch]) != kind)
            continue;
        const t_chan_range r = chan_range(draw_idx, ch, ds.view_start, ds.view_end);
        if (r.any)
            widen(seen, mn, mx, r);
    }
    // Returns false and leaves the range as it was when no active channel of this kind has a value
    // in the view.
    if (!seen)
        return false;
    add_margin(mn, mx, kind);
    store_range(ds, kind, mn, mx);
    return true;
}

bool zoom_step(int draw_idx, bool zoom_out)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    if (ds.no_data)
        return false;
    const int32_t cur = ds.sec_per_div;
    if (zoom_out) {
        // Zooming out is refused when all data already fits in the plot at the current samples per
        // pixel.
        if (ds.data_last - ds.data_first <= std::lround(ds.plot_w * ds.smp_per_px))
            return false;
        // From fit mode, i becomes the largest table index whose seconds lie below the current
        // value, or 1, and the scale steps one entry up. Past the last entry, the view returns to
        // all data in fit mode.
        int i = ds.time_scale_idx;
        if (i == 0) {
            i = 1;
            for (int k = TIME_SCALE_COUNT; k >= 2; --k) {
                if (cur > time_scale_tab[k]) {
                    i = k;
                    break;
                }
            }
        }
        if (i < TIME_SCALE_COUNT) {
            ds.time_scale_idx = i + 1;
        } else {
            ds.view_start = ds.data_first;
            ds.view_end = ds.data_last;
            ds.time_scale_idx = 0;
        }
        return true;
    }
    // From fit mode, the scale uses the entry below the first entry larger than the current value,
    // but at least index 1. With no larger entry up to TIME_SCALE_COUNT - 1, it uses that index. A
    // fixed index steps down to at least 1, and the call returns true even when nothing changes.
    if (ds.time_scale_idx == 0) {
        int found = 0;
        for (int k = 1; k <= TIME_SCALE_COUNT - 1; ++k) {
            if (cur < time_scale_tab[k]) {
                found = k;
                break;
            }
        }
        ds.time_scale_idx = found == 0 ? TIME_SCALE_COUNT - 1 : std::max(found - 1, 1);
    } else {
        ds.time_scale_idx = std::max(ds.time_scale_idx - 1, 1);
    }
    return true;
}

void set_def_scale(int draw_idx)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    ds.def_h_min = ds.h_min;
    ds.def_h_max = ds.h_max;
    ds.def_t_min = ds.t_min;
    ds.def_t_max = ds.t_max;
    ds.def_r_min = ds.r_min;
    ds.def_r_max = ds.r_max;
    ds.def_grid_sel = ds.grid_sel;
    ds.def_time_scale_idx = ds.time_scale_idx;
    // Only the view length is kept. Restoring a fit-mode default keeps view_end and moves
    // view_start back by that length, to no less than 0.
    ds.def_view_len = ds.view_end - ds.view_start;
    ds.def_valid = true;
}

bool use_def_scale(int draw_idx)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    if (!ds.def_valid)
        return false;
    ds.h_min = ds.def_h_min;
    ds.h_max = ds.def_h_max;
    ds.t_min = ds.def_t_min;
    ds.t_max = ds.def_t_max;
    ds.r_min = ds.def_r_min;
    ds.r_max = ds.def_r_max;
    ds.grid_sel = ds.def_grid_sel;
    ds.time_scale_idx = ds.def_time_scale_idx;
    if (ds.time_scale_idx == 0)
        ds.view_start = std::max(ds.view_end - ds.def_view_len, 0);
    return true;
}

t_scale_box_check check_scale_box(int draw_idx, int tag, const QString& text)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    float* target = nullptr;
    float lower = 0;
    float upper = 0;
    int digits = 0;
    // The lower raw box edits r_min, or r_max when the raw scale runs downward.
    const bool raw_lower_is_min = !ds.raw_invert;
    // Tags 0..5 are the lower and upper H, T and raw boxes. Each limit lies between the absolute
    // limit and the scale's other limit, and H boxes allow one decimal. Any other tag returns a
    // default result and stores nothing.
    switch (tag) {
    case 0: target = &ds.h_min; lower = H_LOWEST; upper = ds.h_max; digits = 1; break;
    case 1: target = &ds.h_max; lower = ds.h_min; upper = H_HIGHEST; digits = 1; break;
    case 2: target = &ds.t_min; lower = T_LOWEST; upper = ds.t_max; break;
    case 3: target = &ds.t_max; lower = ds.t_min; upper = T_HIGHEST; break;
    case 4:
        if (raw_lower_is_min) {
            target = &ds.r_min; lower = R_LOWEST; upper = ds.r_max;
        } else {
            target = &ds.r_max; lower = ds.r_min; upper = R_HIGHEST;
        }
        break;
    case 5:
        if (raw_lower_is_min) {
            target = &ds.r_max; lower = ds.r_min; upper = R_HIGHEST;
        } else {
            target = &ds.r_min; lower = R_LOWEST; upper = ds.r_max;
        }
        break;
    default: return {};
    }

    return check_scale_number(text, lower, upper, digits, *target);
}

t_scale_box_check check_scale_number(const QString& text, float lower, float upper, int digits, float& target)
{
    t_scale_box_check result;
    result.lower = lower;
    result.upper = upper;
    result.digits = digits;
    double value = 0;
    if (!parse_float_text(text, value)) {
        result.refusal = scale_refusal_t::not_a_number;
        return result;
    }
    // A range whose limits are both 0 has no limits.
    const bool check_range = !(lower == 0 && upper == 0);
    if (check_range && (value < lower || value > upper)) {
        result.refusal = scale_refusal_t::out_of_range;
        return result;
    }
    // The target is written only after both checks pass, so refused text leaves the old limit in
    // place.
    target = static_cast<float>(value);
    result.stored = true;
    result.refusal = scale_refusal_t::none;
    return result;
}
