// Scales of a chart: full-range scan, autoscale with margins, zoom steps,
// default scaling and the scale edit boxes.

#include "chart/chart_scales.h"
#include "chart_fixture.h"
#include "model/regional_separators.h"

#include <tuple>

namespace {

using ChartScales = chart_fixture;

// The scaled value gets twice the margin below: 40.0 .. 40.5 becomes 36.0 .. 42.5.
TEST_F(ChartScales, MarginsOfTheExamples)
{
    // One case: the scale kind, the range before the margin and the range expected after it.
    struct row {
        scale_kind_t kind;
        float mn, mx;
        float want_mn, want_mx;
    };
    // Each kind widens differently: T 20..25 gains 3 on each side, R 500000..520000 gains 2000.
    // The last row for each kind shows the result held at that kind's limits: H 0..100, T
    // -150..300, R 0..1048574.
    for (const row r : {row{KIND_H, 40.0f, 40.5f, 36.0f, 42.5f}, row{KIND_H, 1.0f, 99.0f, 0.0f, 100.0f},
                        row{KIND_T, 20.0f, 25.0f, 17.0f, 28.0f}, row{KIND_R, 500000, 520000, 498000, 522000},
                        row{KIND_T, -149.0f, 299.0f, -150.0f, 300.0f}, row{KIND_R, 100, 1048000, 0, 1048574}}) {
        // add_margin changes its arguments in place, so it gets copies and the row stays as it was
        // for the failure message.
        float mn = r.mn;
        float mx = r.mx;
        add_margin(mn, mx, r.kind);
        EXPECT_FLOAT_EQ(mn, r.want_mn) << r.kind << " " << r.mn;
        EXPECT_FLOAT_EQ(mx, r.want_mx) << r.kind << " " << r.mx;
    }
}

TEST_F(ChartScales, FullRangeScanFitsViewAndScalesToAllData)
{
    add_arch_channel(0, MEAS_SCALED, 0xFF0000);
    add_arch_channel(1, MEAS_TEMP, 0x0000FF);
    add_arch_channel(2, MEAS_DIN_1, 0x00FF00);
    fill_arch(0, 1000, 2000, 40.0f);
    arch_tab(0)[1500] = 40.5f;
    fill_arch(1, 1200, 1300, 20.0f);
    arch_tab(1)[1250] = 25.0f;
    fill_arch(2, 500, 3000, 1.0f);   // digital inputs widen the data range only
    copy_chan_setup(CHART_ARCH);
    // A table index other than 0, so the scan's switch to fit mode (index 0) can be seen.
    draw_stat[CHART_ARCH].time_scale_idx = 5;
    scan_full_range(CHART_ARCH);
    const t_draw_stat& ds = draw_stat[CHART_ARCH];
    EXPECT_FALSE(ds.no_data);
    // The data range spans all channels: the digital input gives both ends, 500 and 3000.
    EXPECT_EQ(ds.data_first, 500);
    EXPECT_EQ(ds.data_last, 3000);
    EXPECT_EQ(ds.view_start, 500);
    EXPECT_EQ(ds.view_end, 3000);
    EXPECT_EQ(ds.time_scale_idx, 0);
    // The same values as the first example row: 40.0 .. 40.5 becomes 36.0 .. 42.5.
    EXPECT_FLOAT_EQ(ds.h_min, 36.0f);
    EXPECT_FLOAT_EQ(ds.h_max, 42.5f);
    EXPECT_FLOAT_EQ(ds.t_min, 17.0f);
    EXPECT_FLOAT_EQ(ds.t_max, 28.0f);
    EXPECT_FLOAT_EQ(ds.r_min, 0.0f);   // no raw channel: the fixed range
    EXPECT_FLOAT_EQ(ds.r_max, R_HIGHEST);

    // In Fahrenheit the temperature range is fitted in that unit.
    draw_stat[CHART_ARCH].temp_unit = 1;
    scan_full_range(CHART_ARCH);
    EXPECT_FLOAT_EQ(ds.t_min, 65.0f);   // 68 .. 77 degF, margin at least 3
    EXPECT_FLOAT_EQ(ds.t_max, 80.0f);
}

TEST_F(ChartScales, ScanWithoutDataGivesTheFixedRanges)
{
    add_arch_channel(0, MEAS_SCALED, 0xFF0000);
    copy_chan_setup(CHART_ARCH);
    scan_full_range(CHART_ARCH);
    const t_draw_stat& ds = draw_stat[CHART_ARCH];
    // With no samples the view is marked unset with -1 and each kind falls back to its fixed
    // range.
    EXPECT_TRUE(ds.no_data);
    EXPECT_EQ(ds.view_start, -1);
    EXPECT_EQ(ds.view_end, -1);
    EXPECT_FLOAT_EQ(ds.h_max, 100.0f);
    EXPECT_FLOAT_EQ(ds.t_min, 0.0f);
    EXPECT_FLOAT_EQ(ds.t_max, 100.0f);
    EXPECT_FLOAT_EQ(ds.r_max, R_HIGHEST);
    // Without data zooming does nothing, in either direction.
    EXPECT_FALSE(zoom_step(CHART_ARCH, false));
    EXPECT_FALSE(zoom_step(CHART_ARCH, true));
}

TEST_F(ChartScales, AutoscaleLooksOnlyAtTheViewAndTheKind)
{
    add_arch_channel(0, MEAS_SCALED, 0xFF0000);
    add_arch_channel(1, MEAS_SCALED, 0x00FF00);
    add_arch_channel(2, MEAS_RAW, 0x0000FF);
    fill_arch(0, 0, 999, 90.0f);      // outside the view
    fill_arch(0, 1000, 1999, 40.0f);
    fill_arch(1, 1500, 1600, 40.5f);
    // The raw channel has samples only outside the view, so an autoscale of the raw kind finds
    // nothing.
    fill_arch(2, 0, 999, 500000);     // raw values only outside the view
    copy_chan_setup(CHART_ARCH);
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.view_start = 1000;
    ds.view_end = 1999;
    // Odd values placed on purpose, so that a failed autoscale can be seen to leave the range as
    // it was.
    ds.r_min = 5;
    ds.r_max = 6;
    // Only the view 1000..1999 counts: the 90.0 samples before it are left out and the range is
    // 40.0 .. 40.5.
    EXPECT_TRUE(auto_scale(CHART_ARCH, KIND_H));
    EXPECT_FLOAT_EQ(ds.h_min, 36.0f);
    EXPECT_FLOAT_EQ(ds.h_max, 42.5f);
    EXPECT_FALSE(auto_scale(CHART_ARCH, KIND_R));
    EXPECT_FLOAT_EQ(ds.r_min, 5);
    EXPECT_FLOAT_EQ(ds.r_max, 6);
    // No temperature channel, so the T autoscale fails as well.
    EXPECT_FALSE(auto_scale(CHART_ARCH, KIND_T));
}

TEST_F(ChartScales, ZoomStepsThroughTheTable)
{
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.data_first = 0;
    ds.data_last = 400000;
    ds.plot_w = 1000;
    ds.smp_per_px = 1.25;
    struct row {
        int32_t idx;      // time_scale_idx before
        int32_t sec;      // sec_per_div before
        bool out;
        int32_t want_idx;
    };
    // From index 0 (fit mode) the step depends on the current sec_per_div: 25 and 30 out both go
    // to entry 2, 25 in goes to 1, and 65 lies between entries 3 and 4. From an entry index the
    // step is one entry, and zooming in at entry 1 stays at 1 but still returns true.
    for (const row r : {row{0, 25, true, 2}, row{0, 30, true, 2}, row{0, 25, false, 1}, row{0, 20000, false, 10},
                        row{0, 10, false, 1}, row{0, 65, true, 4}, row{0, 65, false, 3}, row{3, 60, true, 4},
                        row{3, 60, false, 2}, row{1, 20, false, 1}, row{10, 7200, true, 11}}) {
        ds.time_scale_idx = r.idx;
        ds.sec_per_div = r.sec;
        EXPECT_TRUE(zoom_step(CHART_ARCH, r.out));
        EXPECT_EQ(ds.time_scale_idx, r.want_idx) << r.idx << " " << r.sec << " " << r.out;
    }
    // Beyond the last entry the whole data range is shown in fit mode.
    ds.time_scale_idx = 11;
    ds.view_start = 100;
    ds.view_end = 200;
    EXPECT_TRUE(zoom_step(CHART_ARCH, true));
    EXPECT_EQ(ds.time_scale_idx, 0);
    EXPECT_EQ(ds.view_start, 0);
    EXPECT_EQ(ds.view_end, 400000);
    // Zooming out with all data in view does nothing.
    ds.data_last = 1250;
    ds.time_scale_idx = 3;
    EXPECT_FALSE(zoom_step(CHART_ARCH, true));
    EXPECT_EQ(ds.time_scale_idx, 3);
}

TEST_F(ChartScales, DefaultScalingIsStoredAndRestored)
{
    t_draw_stat& ds = draw_stat[CHART_LIVE];
    EXPECT_FALSE(use_def_scale(CHART_LIVE));   // nothing stored yet: nothing happens
    ds.h_min = 10;
    ds.h_max = 60;
    ds.grid_sel = GRID_RAW;
    ds.time_scale_idx = 0;
    ds.view_start = 1000;
    ds.view_end = 4000;
    // Stores the scales, grid, time index and the view length, 4000 - 1000 = 3000.
    set_def_scale(CHART_LIVE);
    EXPECT_TRUE(ds.def_valid);
    EXPECT_EQ(ds.def_view_len, 3000);
    ds.h_min = 0;
    ds.h_max = 100;
    ds.grid_sel = GRID_SCALED;
    ds.time_scale_idx = 4;
    // Only the end of the view changes; the restore puts the start at the stored length before it.
    ds.view_end = 2000;
    EXPECT_TRUE(use_def_scale(CHART_LIVE));
    EXPECT_EQ(ds.h_min, 10);
    EXPECT_EQ(ds.h_max, 60);
    EXPECT_EQ(ds.grid_sel, GRID_RAW);
    EXPECT_EQ(ds.time_scale_idx, 0);
    EXPECT_EQ(ds.view_start, 0);   // 2000 - 3000, held at 0
}

TEST_F(ChartScales, ScaleBoxesCheckTheirRanges)
{
    // The text is read with the regional decimal separator; it is set back to the point at the
    // end, so later tests see the point.
    dec_sep = u'.';
    t_draw_stat& ds = draw_stat[CHART_LIVE];
    ds.h_min = 0;
    ds.h_max = 80;
    ds.t_min = -10;
    ds.t_max = 50;
    ds.r_min = 1000;
    ds.r_max = 5000;
    ds.raw_invert = false;

    t_scale_box_check r = check_scale_box(CHART_LIVE, 1, QStringLiteral("120"));
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.refusal, scale_refusal_t::out_of_range);
    // Compares the allowed range and the number of digits together: the H max box allows 0..100
    // with one digit and leaves h_max at 80.
    EXPECT_EQ(std::tie(r.lower, r.upper, r.digits), std::make_tuple(0.f, 100.f, 1));
    EXPECT_EQ(ds.h_max, 80);

    r = check_scale_box(CHART_LIVE, 1, QStringLiteral("abc"));
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.refusal, scale_refusal_t::not_a_number);

    r = check_scale_box(CHART_LIVE, 0, QStringLiteral("81"));
    EXPECT_EQ(r.refusal, scale_refusal_t::out_of_range);
    // The lower box is bounded by the current upper value, here h_max 80.
    EXPECT_EQ(std::tie(r.lower, r.upper, r.digits), std::make_tuple(0.f, 80.f, 1));
    EXPECT_TRUE(check_scale_box(CHART_LIVE, 0, QStringLiteral("12.5")).stored);
    EXPECT_EQ(ds.h_min, 12.5f);

    r = check_scale_box(CHART_LIVE, 2, QStringLiteral("-151"));
    EXPECT_EQ(r.refusal, scale_refusal_t::out_of_range);
    // The T min box allows down to -150, and up to the current t_max of 50, with no decimals.
    EXPECT_EQ(std::tie(r.lower, r.upper, r.digits), std::make_tuple(-150.f, 50.f, 0));
    EXPECT_TRUE(check_scale_box(CHART_LIVE, 3, QStringLiteral("300")).stored);
    EXPECT_EQ(ds.t_max, 300);

    // The lower raw box edits r_min, or r_max when the raw axis is inverted.
    EXPECT_TRUE(check_scale_box(CHART_LIVE, 4, QStringLiteral("2000")).stored);
    EXPECT_EQ(ds.r_min, 2000);
    ds.raw_invert = true;
    r = check_scale_box(CHART_LIVE, 4, QStringLiteral("1500"));
    EXPECT_EQ(r.refusal, scale_refusal_t::out_of_range);
    // With the axis inverted, box 4 edits r_max, which may not go below r_min 2000 and may reach
    // 1048574.
    EXPECT_EQ(std::tie(r.lower, r.upper, r.digits), std::make_tuple(2000.f, 1048574.f, 0));
    EXPECT_TRUE(check_scale_box(CHART_LIVE, 5, QStringLiteral("1500")).stored);
    EXPECT_EQ(ds.r_min, 1500);

    // With the decimal comma a point is not a number.
    dec_sep = u',';
    r = check_scale_box(CHART_LIVE, 0, QStringLiteral("1.5"));
    EXPECT_EQ(r.refusal, scale_refusal_t::not_a_number);
    EXPECT_TRUE(check_scale_box(CHART_LIVE, 0, QStringLiteral("1,5")).stored);
    EXPECT_EQ(ds.h_min, 1.5f);
    dec_sep = u'.';
}

} // namespace
