// Working a chart with the mouse, without any window: a zoom rectangle on all
// three scales, the samples and values under the pointers with their mean and
// time difference, and the scroll bar against the view.

#include "chart/chart_pointers.h"
#include "chart/chart_scroll.h"
#include "chart/chart_zoom.h"
#include "chart/draw_stat.h"
#include "model/common_data.h"
#include "model/regional_separators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

class ChartInteraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        dec_sep = u'.';
        ds() = t_draw_stat{};
        ds().plot_w = 600;
        ds().smp_per_px = 10.0;
        ds().data_first = 1000;
        ds().data_last = 100000;
        ds().view_end = 50000;
        ds().view_start = 44000;
        ds().h_min = 0.0f;
        ds().h_max = 100.0f;
        ds().h_per_px = 0.25f;
        ds().t_min = -10.0f;
        ds().t_max = 90.0f;
        ds().t_per_px = 0.25f;
        ds().r_min = 0.0f;
        ds().r_max = 400000.0f;
        ds().r_per_px = 1000.0f;
        ds().time_scale_idx = 4;
        for (t_arch_stat& a : m_stat.arch_stat)
            std::fill(std::begin(a.smp_tab), std::end(a.smp_tab), empty_cal());
    }
    void TearDown() override { ds() = t_draw_stat{}; }

    static t_draw_stat& ds() { return draw_stat[CHART_ARCH]; }

    static void channel(int chan, int32_t mode, bool displayed = true)
    {
        ds().chan_active[chan] = true;
        ds().chan_displayed[chan] = displayed;
        ds().chan_meas_mode[chan] = mode;
    }
};

TEST_F(ChartInteraction, ZoomTakesTheTimeSpanAndAllThreeScales)
{
    // 100 columns wide ending 20 columns left of the plot's right edge,
    // 40 to 200 pixels above the bottom.
    ASSERT_TRUE(zoom_to_rect(CHART_ARCH, -121, -20, 40, 201));
    EXPECT_EQ(ds().view_start, 50000 - 1210);
    EXPECT_EQ(ds().view_end, 50000 - 200);
    EXPECT_FLOAT_EQ(ds().h_min, 10.0f);
    EXPECT_FLOAT_EQ(ds().h_max, 50.25f);
    EXPECT_FLOAT_EQ(ds().t_min, 0.0f);
    EXPECT_FLOAT_EQ(ds().t_max, 40.25f);
    EXPECT_FLOAT_EQ(ds().r_min, 40000.0f);
    EXPECT_FLOAT_EQ(ds().r_max, 201000.0f);
    EXPECT_EQ(ds().time_scale_idx, 0);
}

TEST_F(ChartInteraction, ZoomOfAnInvertedRawScaleCountsFromItsTop)
{
    ds().raw_invert = true;
    ASSERT_TRUE(zoom_to_rect(CHART_ARCH, -100, 0, 40, 201));
    EXPECT_FLOAT_EQ(ds().r_min, 400000.0f - 201000.0f);
    EXPECT_FLOAT_EQ(ds().r_max, 400000.0f - 40000.0f);
}

TEST_F(ChartInteraction, ZoomIsHeldToTheDataAndToTheScaleLimits)
{
    // Beyond the newest data on the right: ends at data_last.
    ds().view_end = 99900;
    ASSERT_TRUE(zoom_to_rect(CHART_ARCH, -50, 30, 0, 2000));
    EXPECT_EQ(ds().view_start, 99400);
    EXPECT_EQ(ds().view_end, 100000);
    EXPECT_FLOAT_EQ(ds().h_max, 100.0f);
    EXPECT_FLOAT_EQ(ds().t_max, 300.0f);
    EXPECT_FLOAT_EQ(ds().r_max, 1048574.0f);

    // Entirely right of the data: nothing changes.
    const t_draw_stat before = ds();
    EXPECT_FALSE(zoom_to_rect(CHART_ARCH, 11, 40, 0, 100));
    EXPECT_EQ(ds().view_start, before.view_start);
    EXPECT_EQ(ds().view_end, before.view_end);
    EXPECT_EQ(ds().h_min, before.h_min);
    EXPECT_EQ(ds().time_scale_idx, before.time_scale_idx);
}

TEST_F(ChartInteraction, AThinStripWidensToTheSmallestSpanAboutItsMiddle)
{
    // 5 pixels of 0.01 % each: a 0.05 % strip becomes 0.1 %, centred.
    ds().h_min = 40.0f;
    ds().h_per_px = 0.01f;
    ds().t_per_px = 0.01f;
    ds().r_per_px = 2.0f;
    ASSERT_TRUE(zoom_to_rect(CHART_ARCH, -100, 0, 0, 5));
    EXPECT_NEAR(ds().h_max - ds().h_min, 0.1f, 1e-4);
    EXPECT_NEAR((ds().h_max + ds().h_min) / 2.0f, 40.025f, 1e-4);
    EXPECT_NEAR(ds().t_max - ds().t_min, 0.5f, 1e-4);
    EXPECT_NEAR((ds().t_max + ds().t_min) / 2.0f, -9.975f, 1e-4);
    // Raw: 10 digits widen to 50 and are whole numbers.
    EXPECT_FLOAT_EQ(ds().r_min, -20.0f);
    EXPECT_FLOAT_EQ(ds().r_max, 30.0f);
}

TEST_F(ChartInteraction, PointersGiveValuesMeanAndTimeDifference)
{
    // Pointer 1 over 10:00:00, pointer 2 over 09:58:00.
    const int32_t ten = 10 * 3600 * 5;
    const int32_t two_before = ten - 2 * 60 * 5;
    ds().col_newest[500] = ten + 2;
    ds().col_oldest[500] = ten - 2;
    ds().col_newest[100] = two_before;
    ds().col_oldest[100] = two_before;
    ds().col_newest[0] = -1;
    ds().col_oldest[0] = -1;
    ds().ptr_idx_1 = pointer_sample(CHART_ARCH, 500);
    ds().ptr_idx_2 = pointer_sample(CHART_ARCH, 100);
    EXPECT_EQ(ds().ptr_idx_1, ten);
    EXPECT_EQ(ds().ptr_idx_2, two_before);
    EXPECT_EQ(pointer_seconds(CHART_ARCH), 120);
    // Held to column 0, which here lies before midnight: no sample.
    const int32_t view_end = ds().view_end;
    ds().view_end = std::max<int32_t>(1, int32_t(std::lround(ds().plot_w * ds().smp_per_px / 2)));
    EXPECT_EQ(pointer_sample(CHART_ARCH, -5), -1);
    ds().view_end = view_end;
    EXPECT_EQ(pointer_sample(CHART_ARCH, 9000), (ds().col_newest[600] + ds().col_oldest[600]) / 2);

    channel(0, MEAS_SCALED);
    channel(1, MEAS_TEMP);
    channel(2, MEAS_DIN_1);
    channel(3, MEAS_RAW, false);
    ds().decp_h = 2;
    for (int32_t i = two_before; i <= ten; ++i) {
        m_stat.arch_stat[0].smp_tab[i] = 10.0f;
        m_stat.arch_stat[1].smp_tab[i] = 21.5f;
        m_stat.arch_stat[2].smp_tab[i] = 1.0f;
        m_stat.arch_stat[3].smp_tab[i] = 500.0f;
    }
    m_stat.arch_stat[0].smp_tab[ten] = 40.0f;
    m_stat.arch_stat[0].smp_tab[ten - 1] = empty_cal();   // left out of the mean

    EXPECT_EQ(pointer_value_text(CHART_ARCH, 0, ten, 1), QStringLiteral("40.00%"));
    EXPECT_FLOAT_EQ(ds().ptr_val[0][1], 40.0f);
    EXPECT_EQ(pointer_value_text(CHART_ARCH, 1, two_before, 0), QStringLiteral("21.5°C"));
    EXPECT_EQ(pointer_value_text(CHART_ARCH, 2, ten, 1), QStringLiteral("ON"));
    // Hidden channel: no value.
    EXPECT_EQ(pointer_value_text(CHART_ARCH, 3, ten, 1), QString());
    EXPECT_TRUE(std::isnan(ds().ptr_val[3][1]));
    // A pointer over a column without samples.
    EXPECT_EQ(pointer_value_text(CHART_ARCH, 0, -1, 0), QString());
    EXPECT_TRUE(std::isnan(ds().ptr_val[0][0]));

    // 599 samples of 10 and one of 40; the one without value is left out.
    const float mean = float((599.0 * 10.0 + 40.0) / 600.0);
    EXPECT_EQ(pointer_mean_text(CHART_ARCH, 0, ten, two_before), QStringLiteral("%1%").arg(double(mean), 0, 'f', 2));
    EXPECT_FLOAT_EQ(ds().ptr_avg[0], mean);
    EXPECT_EQ(pointer_mean_text(CHART_ARCH, 2, two_before, ten), QString());
    EXPECT_TRUE(std::isnan(ds().ptr_avg[2]));
    EXPECT_EQ(pointer_mean_text(CHART_ARCH, 3, two_before, ten), QString());
    // A range reaching below 0 counts from index 0 on.
    m_stat.arch_stat[1].smp_tab[0] = 30.0f;
    EXPECT_EQ(pointer_mean_text(CHART_ARCH, 1, -1, 0), QStringLiteral("30.0°C"));
}

TEST_F(ChartInteraction, ScrollBarCountsColumnsFromTheStartOfTheData)
{
    // 99000 samples at 10 per column: 9900 columns, 600 shown.
    t_scroll_bar bar = scroll_bar_for_view(CHART_ARCH);
    EXPECT_TRUE(bar.enabled);
    EXPECT_EQ(bar.max, 9300);
    EXPECT_EQ(bar.page, 300);
    EXPECT_EQ(bar.pos, 9300 - 5000);

    // To the right end: the view ends at the newest data, keeping its length.
    scroll_view_to(CHART_ARCH, bar.max, bar.max);
    EXPECT_EQ(ds().view_end, 100000);
    EXPECT_EQ(ds().view_start, 94000);
    EXPECT_EQ(scroll_bar_for_view(CHART_ARCH).pos, bar.max);
    // To the left end: held to the first data.
    scroll_view_to(CHART_ARCH, bar.max, 0);
    EXPECT_EQ(ds().view_end, 100000 - 93000);
    EXPECT_EQ(ds().view_start, 1000);

    // Data narrower than the plot: no bar.
    ds().data_last = 6000;
    EXPECT_FALSE(scroll_bar_for_view(CHART_ARCH).enabled);
    // A page of half the maximum when the maximum is small.
    ds().data_last = 1000 + 10 * 700;
    bar = scroll_bar_for_view(CHART_ARCH);
    EXPECT_EQ(bar.max, 100);
    EXPECT_EQ(bar.page, 50);
}

} // namespace
