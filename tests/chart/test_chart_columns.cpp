// The off-line chart reduces whole column stretches of its tables at once;
// columns and pixels must be exactly those of the plain reduction that adds
// one sample after the other, newest first.

#include "chart/chart_columns.h"
#include "chart/chart_draw.h"
#include "chart/chart_layout.h"
#include "chart/chart_scales.h"
#include "chart_fixture.h"

#include <cmath>
#include <cstring>

namespace {

class ChartColumns : public chart_fixture {
protected:
    void SetUp() override
    {
        chart_fixture::SetUp();
        add_arch_channel(0, MEAS_SCALED, 0xFF0000);
        add_arch_channel(1, MEAS_TEMP, 0x00A000, 1);
        add_arch_channel(2, MEAS_RAW, 0x0000FF, 2);
        add_arch_channel(3, MEAS_DIN_1 + 2, 0x800080);
        add_arch_channel(4, MEAS_SCALED, 0x008080);
        common_setup.dsp_chan_arch[4].displayed = false;
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 0; i < SLOTS_PER_DAY; ++i) {
            const float wave = std::sin(i / 3000.0f);
            arch_tab(0)[i] = 50.0f + 30.0f * wave + (next() % 100) / 50.0f;
            arch_tab(1)[i] = 20.0f + 5.0f * wave + (next() % 7) / 10.0f;
            arch_tab(2)[i] = static_cast<float>(500000 + next() % 20000);
            arch_tab(3)[i] = (i / 777) % 2 ? 1.0f : 0.0f;
            arch_tab(4)[i] = 10.0f;
        }
        // Stretches without value: long ones, single samples, the day's ends,
        // and a signed zero among the values.
        fill_arch(0, 0, 20000, std::nanf(""));
        fill_arch(0, 100000, 130000, std::nanf(""));
        for (int i = 200000; i < 260000; i += 97)
            arch_tab(0)[i] = std::nanf("");
        fill_arch(1, 300000, 300500, std::nanf(""));
        arch_tab(1)[310000] = std::nanf("");
        fill_arch(2, 420000, SLOTS_PER_DAY, std::nanf(""));
        fill_arch(3, 50000, 50010, std::nanf(""));
        arch_tab(0)[150000] = -0.0f;
        arch_tab(0)[150001] = 0.0f;
        draw_stat[CHART_ARCH].temp_unit = 1;
        copy_chan_setup(CHART_ARCH);
        scan_full_range(CHART_ARCH);
    }

    // Draws the chart with one of the two reductions into a fresh image.
    QImage draw_with(bool by_sample, int w, int h, int32_t time_scale_idx, int32_t view_end)
    {
        t_draw_stat& ds = draw_stat[CHART_ARCH];
        ds.time_scale_idx = time_scale_idx;
        ds.view_end = view_end;
        if (time_scale_idx == 0)
            ds.view_start = ds.data_first;
        QImage img(w, h, QImage::Format_RGB32);
        image_canvas canvas(img);
        set_geometry(CHART_ARCH, canvas);
        set_time_scale(CHART_ARCH);
        if (by_sample)
            fill_columns_by_sample(CHART_ARCH);
        else
            fill_columns(CHART_ARCH);
        draw_frame(CHART_ARCH, canvas);
        draw_curves(CHART_ARCH, canvas);
        return img;
    }
};

TEST_F(ChartColumns, FastReductionMatchesThePlainOneColumnForColumnAndPixelForPixel)
{
    struct row {
        int w, h;
        int32_t time_scale_idx;
        int32_t view_end;
    };
    const row rows[] = {
        {1920, 700, 0, 431999},   // a whole day
        {1920, 700, 1, 250000},   // one sample per column, signed zero and single gaps in view
        {1920, 700, 2, 125000},   // 1.5 samples per column, the end of a long gap
        {800, 300, 5, 300250},    // inside a gap of the temperature channel
        {1920, 700, 11, 100},     // mostly left of midnight
        {300, 200, 4, 431999},    // narrow image
        {4000, 700, 7, 400000},   // plot cut at 2999 pixels
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " scale " << r.time_scale_idx << " end " << r.view_end);
        const QImage plain = draw_with(true, r.w, r.h, r.time_scale_idx, r.view_end);
        static t_draw_stat reference;
        reference = draw_stat[CHART_ARCH];
        const QImage fast = draw_with(false, r.w, r.h, r.time_scale_idx, r.view_end);
        const t_draw_stat& ds = draw_stat[CHART_ARCH];
        ASSERT_EQ(ds.view_start, reference.view_start);
        int compared = 0;
        for (int c = 0; c <= ds.plot_w; ++c) {
            ASSERT_EQ(ds.col_newest[c], reference.col_newest[c]) << c;
            ASSERT_EQ(ds.col_oldest[c], reference.col_oldest[c]) << c;
            for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
                if (!ds.chan_active[ch] || !ds.chan_displayed[ch])
                    continue;
                ASSERT_EQ(ds.col_empty[c][ch], reference.col_empty[c][ch]) << c << " " << ch;
                ASSERT_EQ(ds.col_break[c][ch], reference.col_break[c][ch]) << c << " " << ch;
                if (ds.col_empty[c][ch])
                    continue;
                ASSERT_EQ(ds.col_min[c][ch], reference.col_min[c][ch]) << c << " " << ch;
                ASSERT_EQ(ds.col_max[c][ch], reference.col_max[c][ch]) << c << " " << ch;
                ++compared;
            }
        }
        EXPECT_GT(compared, 0);
        ASSERT_EQ(fast.size(), plain.size());
        EXPECT_TRUE(fast == plain);
    }
}

} // namespace
