// Rendering of a chart: columns, frame with labels and traces, on a recording
// canvas for positions and texts and on a QImage for pixels.

#include "chart/chart_columns.h"
#include "chart/chart_draw.h"
#include "chart/chart_layout.h"
#include "chart/chart_pointers.h"
#include "chart/chart_scales.h"
#include "chart_fixture.h"
#include "chart/scale_text.h"
#include "chart/view_end_margin.h"
#include "model/regional_separators.h"
#include "recording_canvas.h"
#include "support/image_pixels.h"

namespace {

using ChartRender = chart_fixture;

constexpr int32_t RED = 0xFF0000;
constexpr int32_t BLUE = 0x0000FF;

QImage render_arch(int w, int h, bool full_diag = true)
{
    set_chart_image_size(CHART_ARCH, w, h);
    build_chart(CHART_ARCH, full_diag);
    return chart_image(CHART_ARCH).copy();
}

// Rows of column image x that have colour rgb.
std::vector<int> rows_of(const QImage& img, int x, int32_t rgb)
{
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        if (rgb_at(img, x, y) == static_cast<QRgb>(rgb))
            rows.push_back(y);
    return rows;
}

TEST_F(ChartRender, OneSamplePerColumnAtTwentySecondsPerDivision)
{
    add_arch_channel(0, MEAS_SCALED, RED);
    fill_arch(0, 0, 6000, 50.0f);
    copy_chan_setup(CHART_ARCH);
    scan_full_range(CHART_ARCH);
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.view_end = 5000;   // scrolled back from the newest sample
    ds.time_scale_idx = 1;
    recording_canvas canvas(1000, 400);
    set_geometry(CHART_ARCH, canvas);
    set_time_scale(CHART_ARCH);
    ASSERT_EQ(ds.smp_per_px, 1.0);
    fill_columns(CHART_ARCH);
    EXPECT_EQ(ds.col_newest[ds.plot_w], 5000);
    EXPECT_EQ(ds.col_oldest[ds.plot_w], 4999);
    for (int c : {0, 1, ds.plot_w / 2, ds.plot_w - 1}) {
        EXPECT_EQ(ds.col_newest[c], ds.col_oldest[c]) << c;
        EXPECT_EQ(ds.col_newest[c], 5000 - 1 - (ds.plot_w - c)) << c;
    }
    EXPECT_EQ(ds.view_start, 5000 - ds.plot_w);
}

// The newest off-line sample is drawn left of the right axis line, and the
// right pointer starts on its column and reads a value there: a one-sample
// log, samples at the very end of the day, a whole day, in both pen widths'
// extremes.
TEST_F(ChartRender, TheNewestOffLineSampleIsClearOfTheRightAxisAndUnderTheRightPointer)
{
    dec_sep = u'.';
    const struct {
        int32_t first, last, line_thk;
    } logs[] = {{216000, 216000, 0}, {216000, 216000, 2}, {0, 0, 0}, {431990, 431999, 2}, {0, 431999, 0}};
    for (const auto& log : logs) {
        SCOPED_TRACE(testing::Message() << log.first << ".." << log.last << " pen " << log.line_thk + 1);
        SetUp();
        add_arch_channel(0, MEAS_SCALED, RED, log.line_thk);
        fill_arch(0, log.first, log.last, 50.0f);
        const QImage img = render_arch(1000, 400);
        const t_draw_stat& ds = draw_stat[CHART_ARCH];
        int rightmost_red = -1;
        for (int x = ds.plot_left; x <= ds.plot_right; ++x)
            if (!rows_of(img, x, RED).empty())
                rightmost_red = x;
        EXPECT_GE(rightmost_red, ds.plot_left) << "the sample is not drawn";
        EXPECT_LE(rightmost_red, ds.plot_right - 2) << "under the axis line";
        // The whole log stays in the view.
        EXPECT_LE(ds.view_start, log.first);
        const int32_t home = right_pointer_home(CHART_ARCH);
        EXPECT_LE(home, ds.plot_w - 2);
        EXPECT_LE(ds.col_oldest[home], log.last);
        EXPECT_EQ(ds.col_newest[home], log.last);
        EXPECT_EQ(pointer_value_text(CHART_ARCH, 0, pointer_sample(CHART_ARCH, home), 1), QStringLiteral("50.0%"));
    }
}

TEST_F(ChartRender, ALoneSampleIsAStrokeWiderThanItsColumnALineEndIsNot)
{
    const struct {
        int32_t first, last;
        bool lone;
    } logs[] = {{216000, 216000, true}, {0, 0, true}, {431990, 431999, false}, {0, 431999, false}};
    for (const auto& log : logs) {
        SCOPED_TRACE(testing::Message() << log.first << ".." << log.last);
        SetUp();
        add_arch_channel(0, MEAS_SCALED, RED);
        fill_arch(0, log.first, log.last, 50.0f);
        const QImage img = render_arch(1000, 400);
        const t_draw_stat& ds = draw_stat[CHART_ARCH];
        const int x = ds.plot_left + right_pointer_home(CHART_ARCH);
        const std::vector<int> rows = rows_of(img, x, RED);
        ASSERT_FALSE(rows.empty()) << "the newest sample is not drawn";
        const int y = rows.back();
        int right = x;
        while (rgb_at(img, right + 1, y) == static_cast<QRgb>(RED))
            ++right;
        int left = x;
        while (rgb_at(img, left - 1, y) == static_cast<QRgb>(RED))
            --left;
        if (log.lone) {
            EXPECT_EQ(right - x, 2) << "a lone sample is a dot a pointer line covers";
            EXPECT_EQ(x - left, 2);
        } else {
            EXPECT_EQ(right, x) << "the line's newest end reaches past its sample";
        }
    }
}

TEST_F(ChartRender, ColumnsBeforeMidnightStayEmpty)
{
    add_arch_channel(0, MEAS_SCALED, RED);
    fill_arch(0, 0, 300, 50.0f);
    const QImage img = render_arch(1000, 400);
    const t_draw_stat& ds = draw_stat[CHART_ARCH];
    ASSERT_GT(ds.plot_w, 600);
    // Fit mode falls back to 20 s per division: 301 samples fill the right
    // end of the plot, the columns further left lie before index 0.
    EXPECT_EQ(ds.smp_per_px, 1.0);
    EXPECT_EQ(ds.view_start, 0);
    EXPECT_EQ(ds.view_end, 300 + 1 + ARCH_END_MARGIN_COLS);   // the margin after the newest sample
    const int first_used = ds.plot_w - (ds.view_end - 1);   // the rightmost column holds two samples
    for (int c = 0; c < first_used - 1; ++c) {
        ASSERT_EQ(ds.col_newest[c], -1) << c;
        ASSERT_TRUE(rows_of(img, ds.plot_left + c, RED).empty()) << c;
    }
    EXPECT_EQ(ds.col_oldest[first_used], 0);
    EXPECT_FALSE(rows_of(img, ds.plot_left + first_used + 5, RED).empty());
}

TEST_F(ChartRender, AGapBreaksTheTraceAndValuesLandInTheirRows)
{
    // 20 % in the first half, 80 % in the second, a stretch without value between.
    add_arch_channel(0, MEAS_SCALED, RED);
    fill_arch(0, 1000, 1899, 20.0f);
    fill_arch(0, 2100, 2999, 80.0f);
    const QImage img = render_arch(1000, 400);
    const t_draw_stat& ds = draw_stat[CHART_ARCH];
    const int y20 = ds.plot_bottom - value_to_px(20.0f, ds.h_min, ds.h_per_px);
    const int y80 = ds.plot_bottom - value_to_px(80.0f, ds.h_min, ds.h_per_px);
    ASSERT_LT(y80, y20);
    int gap_columns = 0;
    int low_columns = 0;
    int high_columns = 0;
    for (int c = 0; c <= ds.plot_w; ++c) {
        const std::vector<int> rows = rows_of(img, ds.plot_left + c, RED);
        for (int y : rows)
            ASSERT_TRUE(y == y20 || y == y80) << "column " << c << " row " << y;
        const int oldest = ds.col_oldest[c];
        const int newest = ds.col_newest[c];
        if (oldest >= 1900 && newest <= 2099) {
            ++gap_columns;
            EXPECT_TRUE(rows.empty()) << "gap column " << c;
        } else if (oldest >= 1000 && newest <= 1899) {
            ++low_columns;
            EXPECT_EQ(rows, std::vector<int>{y20}) << c;
        } else if (oldest >= 2100 && newest <= 2999) {
            ++high_columns;
            EXPECT_EQ(rows, std::vector<int>{y80}) << c;
        }
    }
    EXPECT_GT(gap_columns, 50);
    EXPECT_GT(low_columns, 300);
    EXPECT_GT(high_columns, 300);
}

TEST_F(ChartRender, DigitalInputsStackAboveTheBottomEdge)
{
    add_arch_channel(0, MEAS_DIN_1, RED);
    add_arch_channel(1, MEAS_DIN_1 + 1, BLUE);
    fill_arch(0, 1000, 1999, 1.0f);
    fill_arch(0, 2000, 2999, 0.0f);
    fill_arch(1, 1000, 2999, 1.0f);
    const QImage img = render_arch(1000, 400);
    const t_draw_stat& ds = draw_stat[CHART_ARCH];
    const int pb = ds.plot_bottom;
    const int high_col = ds.plot_left + ds.plot_w / 4;
    const int low_col = ds.plot_left + ds.plot_w * 3 / 4;
    ASSERT_LE(ds.col_newest[ds.plot_w / 4], 1999);
    ASSERT_GE(ds.col_oldest[ds.plot_w * 3 / 4], 2000);
    // A 1 lies 50 pixels above a 0; the second channel sits 2 pixels higher.
    EXPECT_EQ(rows_of(img, high_col, RED), std::vector<int>{pb - 52});
    EXPECT_EQ(rows_of(img, low_col, RED), std::vector<int>{pb - 2});
    EXPECT_EQ(rows_of(img, high_col, BLUE), std::vector<int>{pb - 54});
    EXPECT_EQ(rows_of(img, low_col, BLUE), std::vector<int>{pb - 54});
}

TEST_F(ChartRender, InvertedRawScaleHasItsSmallestValueAtTheTop)
{
    add_arch_channel(0, MEAS_RAW, BLUE);
    fill_arch(0, 1000, 2999, 100000.0f);
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    copy_chan_setup(CHART_ARCH);
    scan_full_range(CHART_ARCH);
    ds.r_min = 0;
    ds.r_max = 1000000;
    ds.raw_invert = true;
    recording_canvas rec(1000, 400);
    set_geometry(CHART_ARCH, rec);
    set_time_scale(CHART_ARCH);
    fill_columns(CHART_ARCH);
    draw_frame(CHART_ARCH, rec);
    // Labels grow downward from 0 at the top.
    const auto* zero = rec.find_text(QStringLiteral("0"));
    const auto* next = rec.find_text(format_fixed(ds.r_grid, 0));
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_LT(zero->y, next->y);
    EXPECT_EQ(zero->y, ds.plot_top - 13 / 2);

    set_chart_image_size(CHART_ARCH, 1000, 400);
    redraw_chart(CHART_ARCH);
    const QImage& img = chart_image(CHART_ARCH);
    const int want = ds.plot_top + value_to_px(100000.0f, 0, ds.r_per_px);
    EXPECT_EQ(rows_of(img, ds.plot_left + ds.plot_w / 2, BLUE), std::vector<int>{want});
}

TEST_F(ChartRender, TimeLabelsStandForTheRightEdge)
{
    time_sep = u':';
    add_arch_channel(0, MEAS_SCALED, RED);
    fill_arch(0, 200000, 226000, 50.0f);
    copy_chan_setup(CHART_ARCH);
    scan_full_range(CHART_ARCH);
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.time_scale_idx = 3;   // 60 s per division
    ds.view_end = 225003;    // scrolled back from the newest sample
    recording_canvas rec(1000, 400);
    set_geometry(CHART_ARCH, rec);
    set_time_scale(CHART_ARCH);
    fill_columns(CHART_ARCH);
    draw_frame(CHART_ARCH, rec);
    const auto* first = rec.find_text(QStringLiteral("12:30:00"));
    const auto* second = rec.find_text(QStringLiteral("12:29:00"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Centred on the line, top at plot_bottom + 2.
    EXPECT_EQ(first->x, ds.plot_right - 24);
    EXPECT_EQ(first->y, ds.plot_bottom + 2);
    EXPECT_EQ(second->x, ds.plot_right - 100 - 24);
    // Dashed silver time lines at the same places, unless there is no grid.
    int dashed_at_right = 0;
    for (const auto& l : rec.lines)
        dashed_at_right += l.style == pen_style_t::dash && l.x1 == ds.plot_right && l.x2 == ds.plot_right;
    EXPECT_EQ(dashed_at_right, 1);
}

TEST_F(ChartRender, ScaleLabelsAndTheSelectedGrid)
{
    dec_sep = u'.';
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.no_data = true;
    ds.h_min = 0;
    ds.h_max = 100;
    ds.t_min = 0;
    ds.t_max = 100;
    ds.r_min = 0;
    ds.r_max = 1000;
    for (int32_t grid : {GRID_SCALED, GRID_TEMP, GRID_RAW, GRID_NONE}) {
        ds.grid_sel = grid;
        recording_canvas rec(1000, 400);
        set_geometry(CHART_ARCH, rec);
        set_time_scale(CHART_ARCH);
        draw_frame(CHART_ARCH, rec);
        // Horizontal dashed lines across the plot belong to the selected scale.
        int horizontal = 0;
        int vertical = 0;
        for (const auto& l : rec.lines) {
            if (l.style != pen_style_t::dash)
                continue;
            EXPECT_EQ(l.rgb, CLR_SILVER);
            horizontal += l.y1 == l.y2 && l.x1 == ds.plot_left && l.x2 == ds.plot_right;
            vertical += l.x1 == l.x2;
        }
        SCOPED_TRACE(grid);
        if (grid == GRID_NONE) {
            EXPECT_EQ(horizontal, 0);
            EXPECT_EQ(vertical, 0);
        } else {
            EXPECT_GT(horizontal, 2);
            EXPECT_GT(vertical, 2);
        }
        // Label texts: scaled value with its decimals and "%", temperature
        // with its unit, raw as a whole number.
        ASSERT_NE(rec.find_text(QStringLiteral("0.0%")), nullptr);
        ASSERT_NE(rec.find_text(QStringLiteral("0.0°C")), nullptr);
        const auto* raw0 = rec.find_text(QStringLiteral("0"));
        ASSERT_NE(raw0, nullptr);
        // The lowest labels are kept above the time labels.
        EXPECT_EQ(raw0->x, ds.plot_right + ds.digit_half_w + 2);
        EXPECT_EQ(raw0->y, std::min(ds.plot_bottom, ds.plot_bottom - (ds.label_h / 2 - 2)) - 13 / 2);
        const auto* h0 = rec.find_text(QStringLiteral("0.0%"));
        EXPECT_EQ(h0->x + 6 * 4, ds.plot_left - ds.digit_half_w - 1);
    }
}

// A scale zoomed to a span finer than its decimals (0.1 % with one decimal,
// 1 % with none) labels every grid line with a text of its own.
TEST_F(ChartRender, NeighbouringScaleLabelsDiffer)
{
    dec_sep = u'.';
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.no_data = true;
    ds.t_min = 0;
    ds.t_max = 100;
    ds.r_min = 0;
    ds.r_max = 1000;
    struct row {
        float h_min, h_max;
        int32_t decp_h;
        const char* one_label;
    };
    // A label that must be there: the decimals grow only as far as needed.
    for (const row r : {row{36.0f, 36.1f, 1, "36.04%"}, row{36.0f, 37.0f, 0, "36.2%"}, row{36.0f, 36.05f, 2, "36.02%"},
                        row{0.0f, 100.0f, 1, "20.0%"}, row{0.0f, 100.0f, 0, "20%"}}) {
        SCOPED_TRACE(r.one_label);
        ds.h_min = r.h_min;
        ds.h_max = r.h_max;
        ds.decp_h = r.decp_h;
        recording_canvas rec(1000, 400);
        set_geometry(CHART_ARCH, rec);
        set_time_scale(CHART_ARCH);
        draw_frame(CHART_ARCH, rec);
        QStringList labels;
        for (const auto& t : rec.texts)
            if (t.text.endsWith(u'%'))
                labels << t.text;
        ASSERT_GT(labels.size(), 2);
        EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(u' ').toStdString();
        EXPECT_NE(rec.find_text(QString::fromLatin1(r.one_label)), nullptr) << labels.join(u' ').toStdString();
    }
}

} // namespace
