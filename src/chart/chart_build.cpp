/*
 * Keeps one bitmap per chart and drives a chart's drawing into it. build_chart copies the channel
 * settings into draw_stat, optionally scans the full range, and then calls redraw_chart, which
 * runs geometry, time scale, columns, frame and curves in that order. fill_columns writes the
 * column extremes that draw_curves reads. live_follow_step moves the live view on as new samples
 * arrive, and tells the page whether to rebuild. take_chart_settings and give_chart_settings move
 * the stored per-chart settings into and out of draw_stat, clamping on the way in.
 */
#include "chart/chart_build.h"

#include "chart/chart_columns.h"
#include "chart/chart_draw.h"
#include "chart/chart_layout.h"
#include "chart/chart_sample.h"
#include "chart/chart_scales.h"
#include "chart/draw_stat.h"
#include "chart/filt_chan.h"
#include "chart/image_canvas.h"
#include "model/shared_access.h"

#include <algorithm>
#include <atomic>

namespace {

// One image per chart: chart_image creates it at 1 x 1 and set_chart_image_size resizes it.
QImage chart_images[CHART_COUNT];

const t_dsp_chan* chart_channels(int draw_idx)
{
    return draw_idx == CHART_LIVE ? common_setup.dsp_chan_live : common_setup.dsp_chan_arch;
}

} // namespace

QImage& chart_image(int draw_idx)
{
    QImage& img = chart_images[draw_idx];
    // A chart drawn before its control has a size still gets a 1 x 1 bitmap instead of a null
    // image.
    if (img.isNull())
        set_chart_image_size(draw_idx, 1, 1, chart_page_metrics[draw_idx].pixel_ratio);
    return img;
}

void set_chart_image_size(int draw_idx, int width, int height, double pixel_ratio)
{
    // Zero, negative and NaN ratios all become 1, because NaN fails the > test.
    if (!(pixel_ratio > 0))
        pixel_ratio = 1.0;
    chart_page_metrics[draw_idx].pixel_ratio = pixel_ratio;
    // The page size is converted to device pixels at the stored ratio, and each side is kept at 1
    // or more.
    width = std::max(chart_image_px(draw_idx, width), 1);
    height = std::max(chart_image_px(draw_idx, height), 1);
    QImage& img = chart_images[draw_idx];
    // An unchanged size keeps the bitmap and its contents; only a real resize replaces it with a
    // white one.
    if (img.width() == width && img.height() == height)
        return;
    img = QImage(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
}

void copy_chan_setup(int draw_idx)
{
    t_draw_stat& ds = draw_stat[draw_idx];
    const t_dsp_chan* chans = chart_channels(draw_idx);
    for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
        ds.chan_active[ch] = chans[ch].active;
        ds.chan_displayed[ch] = chans[ch].displayed;
        ds.chan_meas_mode[ch] = chans[ch].meas_mode;
        ds.chan_color[ch] = chans[ch].color;
        // The line thickness is clamped to 0 .. 2, so the pens in draw_curves (thk + 1) are 1 to 3
        // pixels wide.
        ds.chan_line_thk[ch] = std::clamp(chans[ch].line_thk, 0, 2);
    }
}

void redraw_chart(int draw_idx)
{
    // A new canvas wraps the chart's current bitmap on every redraw, so a resize is picked up.
    image_canvas canvas(chart_image(draw_idx), chart_page_metrics[draw_idx].pixel_ratio);
    set_geometry(draw_idx, canvas);
    set_time_scale(draw_idx);
    fill_columns(draw_idx);
    draw_frame(draw_idx, canvas);
    draw_curves(draw_idx, canvas);
}

void build_chart(int draw_idx, bool full_diag)
{
    copy_chan_setup(draw_idx);
    if (full_diag)
        scan_full_range(draw_idx);
    redraw_chart(draw_idx);
}

int32_t newest_live_idx()
{
    // The result stays -1 when no live channel is active, displayed and on a valid device.
    int32_t newest = -1;
    for (const t_dsp_chan& chan : common_setup.dsp_chan_live) {
        if (!chan.active || !chan.displayed || chan.dev_idx < 0 || chan.dev_idx >= DEV_COUNT)
            continue;
        newest = std::max(newest, newest_stored_idx(m_stat.dev_stat[chan.dev_idx]));
    }
    // The index is capped at the day's last slot.
    return std::min(newest, SLOTS_PER_DAY - 1);
}

t_live_follow live_follow_step()
{
    t_live_follow result;
    t_draw_stat& ds = draw_stat[CHART_LIVE];
    // A day change comes before anything else: the page rebuilds the chart instead of following.
    if (retire_past_day_logs()) {
        result.action = live_follow_t::rebuild;
        return result;
    }
    const int32_t n = newest_live_idx();
    // With nothing newer than the data range's end, the step stays idle.
    if (n <= ds.data_last)
        return result;
    for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch)
        upd_filt_chan(ch, false);
    // A negative view_end means the live chart has no view yet.
    if (ds.view_end < 0) {
        result.action = live_follow_t::rebuild;
        return result;
    }
    int32_t& play_enable = m_stat.play_enable;
    // A resume request snaps the view to the newest data and switches play to follow.
    if (play_enable == PLAY_RESUME) {
        play_enable = PLAY_FOLLOW;
        ds.view_end = ds.data_last;
        result.follow_changed = true;
    }
    if (ds.view_end != ds.data_last || play_enable == PLAY_STOPPED)
        return result;
    const int32_t d = n - ds.data_last;
    // The view moves only once the new samples exceed one column. With smp_per_px = 10 and
    // data_last = 1000, n = 1008 stays idle, while n = 1015 moves all three indexes by 15 and
    // redraws.
    if (d <= ds.smp_per_px)
        return result;
    ds.data_last += d;
    ds.view_end += d;
    ds.view_start += d;
    redraw_chart(CHART_LIVE);
    result.action = live_follow_t::redrawn;
    return result;
}

void take_chart_settings(const t_chart_settings (&settings)[CHART_COUNT])
{
    for (int i = 0; i < CHART_COUNT; ++i) {
        const t_chart_settings& cs = settings[i];
        t_draw_stat& ds = draw_stat[i];
        // A selection outside GRID_SCALED .. GRID_NONE - 1, GRID_NONE included, falls back to
        // GRID_SCALED.
        ds.grid_sel = cs.grid_sel >= GRID_SCALED && cs.grid_sel < GRID_NONE ? cs.grid_sel : GRID_SCALED;
        ds.raw_invert = cs.raw_invert;
        ds.decp_h = std::clamp(cs.decp_h, 0, 2);
        // Any unit index other than 1 becomes 0.
        ds.temp_unit = cs.temp_unit_idx == 1 ? 1 : 0;
        const t_def_scale& def = cs.def_scale;
        ds.def_h_min = def.def_h_min;
        ds.def_h_max = def.def_h_max;
        ds.def_t_min = def.def_t_min;
        ds.def_t_max = def.def_t_max;
        ds.def_r_min = def.def_r_min;
        ds.def_r_max = def.def_r_max;
        ds.def_grid_sel = def.def_grid_sel;
        ds.def_time_scale_idx = def.def_time_scale_idx;
        ds.def_view_len = def.def_view_len;
        ds.def_valid = def.def_valid;
    }
}

void give_chart_settings(t_chart_settings (&settings)[CHART_COUNT])
{
    // The values go back as they stand, with no clamping.
    for (int i = 0; i < CHART_COUNT; ++i) {
        t_chart_settings& cs = settings[i];
        const t_draw_stat& ds = draw_stat[i];
        cs.grid_sel = ds.grid_sel;
        cs.raw_invert = ds.raw_invert;
        cs.decp_h = ds.decp_h;
        cs.temp_unit_idx = ds.temp_unit;
        t_def_scale& def = cs.def_scale;
        def.def_h_min = ds.def_h_min;
        def.def_h_max = ds.def_h_max;
        def.def_t_min = ds.def_t_min;
        def.def_t_max = ds.def_t_max;
        def.def_r_min = ds.def_r_min;
        def.def_r_max = ds.def_r_max;
        def.def_grid_sel = ds.def_grid_sel;
        def.def_time_scale_idx = ds.def_time_scale_idx;
        def.def_view_len = ds.def_view_len;
        def.def_valid = ds.def_valid;
    }
}
