// The calibration diagram: sorting of the points, the layout and the mapping
// of raw values and percentages to pixels, the end lines and their clipping at
// 0 % and 100 %, and the pixels of a drawn diagram, also with fewer than two
// points or a damaged value.

#include "chart/calib_diagram.h"
#include "chart/image_canvas.h"
#include "model/calib_points.h"
#include "model/register_map.h"
#include "support/gui_app.h"
#include "support/image_pixels.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <vector>

namespace {

constexpr int PDX = 90;
constexpr int PDY = 50;
constexpr QRgb PURPLE = 0x800080;

t_calib_curve curve_of(std::vector<std::pair<int32_t, float>> points)
{
    t_calib_curve c;
    c.pts_cnt = static_cast<int32_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        c.calib_raw[i] = points[i].first;
        c.calib_vals[i] = points[i].second;
    }
    return c;
}

class CalibDiagram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensure_gui_app();
        image = QImage(650, 386, QImage::Format_RGB32);
        image.fill(Qt::white);
    }

    // Lays out and draws `curve` (sorted first) on the image.
    t_calib_layout draw(t_calib_curve curve)
    {
        sort_calib_curve(curve);
        image_canvas canvas(image);
        const t_calib_layout l = calib_layout(canvas, PDX, PDY);
        draw_calib_diagram(canvas, l, curve, PDX);
        return l;
    }

    QImage image;
};

TEST(CalibCurve, PointsAreSortedByRawValueLargestFirst)
{
    t_calib_curve c = curve_of({{200000, 5.0f}, {900000, 40.0f}, {500000, 20.0f}, {700000, 30.0f}});
    c.calib_raw[4] = 999999;   // beyond pts_cnt: stays where it is
    c.calib_vals[4] = 99.0f;
    sort_calib_curve(c);
    EXPECT_EQ(std::vector<int32_t>(c.calib_raw, c.calib_raw + 5),
              (std::vector<int32_t>{900000, 700000, 500000, 200000, 999999}));
    EXPECT_EQ(std::vector<float>(c.calib_vals, c.calib_vals + 5),
              (std::vector<float>{40.0f, 30.0f, 20.0f, 5.0f, 99.0f}));

    t_calib_curve odd = curve_of({{1, 1.0f}, {2, 2.0f}});
    odd.pts_cnt = 77;          // a damaged count sorts the five points it has
    sort_calib_curve(odd);
    EXPECT_EQ(odd.calib_raw[0], 2);
}

TEST(CalibCurve, LoadedFromTheProductWords)
{
    uint16_t prod[PROD_REC_LEN] = {};
    prod[PRD_CAL_PTS] = 3;
    float_to_regs(12.5f, prod + prd_cal_val(2));
    u32_to_regs(812345, prod + prd_cal_raw(2));
    const t_calib_curve c = load_calib_curve(prod);
    EXPECT_EQ(c.pts_cnt, 3);
    EXPECT_EQ(c.calib_raw[2], 812345);
    EXPECT_FLOAT_EQ(c.calib_vals[2], 12.5f);
}

TEST(CalibCurve, EndPointsStopAtTheZeroAndHundredPercentLines)
{
    struct row {
        double r1, v1, r2, v2, towards;
        double raw, value;
    };
    const row rows[] = {
        {800000, 10, 600000, 20, 1e6, 1e6, 0},            // reaches 0 % right at the end
        {800000, 5, 600000, 20, 1e6, 800000 + 5 / 7.5e-5, 0},   // would fall below 0 %
        {400000, 90, 600000, 70, 0, 400000 - 10 / 1e-4, 100},  // would rise above 100 %
        {200000, 50, 400000, 60, 0, 0, 40},               // inside: ends at raw 0
        {300000, 20, 500000, 20, 0, 0, 20},               // level line
        {300000, -5, 500000, 20, 0, 300000, -5},          // already below: stays at the point
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.r1 << "," << r.v1 << " -> " << r.towards);
        double raw = -1, value = -1;
        ASSERT_TRUE(calib_end_point(r.r1, r.v1, r.r2, r.v2, r.towards, raw, value));
        EXPECT_NEAR(raw, r.raw, 1e-3);
        EXPECT_NEAR(value, r.value, 1e-9);
    }
    double raw, value;
    EXPECT_FALSE(calib_end_point(500000, 10, 500000, 20, 1e6, raw, value));   // no direction
}

TEST_F(CalibDiagram, LayoutMapsTheAxisEnds)
{
    image_canvas canvas(image);
    const t_calib_layout l = calib_layout(canvas, PDX, PDY);
    EXPECT_EQ(l.full_x, 650);
    EXPECT_EQ(l.full_y, 386);
    EXPECT_EQ(l.max_pixel_x, l.xref_100 - l.xref_0);
    EXPECT_EQ(l.max_pixel_y, l.yref_0 - l.yref_100);
    EXPECT_EQ(l.xref_0, canvas.text_width("1000.0 %") + 2);
    EXPECT_EQ(calib_x(l, 1000000), l.xref_0);
    EXPECT_EQ(calib_x(l, 0), l.xref_100);
    EXPECT_EQ(calib_x(l, 500000), l.xref_0 + (l.max_pixel_x - int(std::lround(l.max_pixel_x / 2.0))));
    EXPECT_EQ(calib_y(l, 100), l.yref_100);
    EXPECT_EQ(calib_y(l, 0), l.yref_0);
    EXPECT_GT(l.yref_100, 0);
    EXPECT_LT(l.yref_0, 386);
}

TEST_F(CalibDiagram, SmallAndHugePicturesKeepTheAxesWithinBounds)
{
    QImage small(60, 40, QImage::Format_RGB32);
    image_canvas c_small(small);
    const t_calib_layout s = calib_layout(c_small, PDX, PDY);
    EXPECT_EQ(s.max_pixel_x, 2 * PDX);
    EXPECT_EQ(s.max_pixel_y, 2 * PDY);

    QImage wide(4000, 100, QImage::Format_RGB32);
    image_canvas c_wide(wide);
    EXPECT_EQ(calib_layout(c_wide, PDX, PDY).max_pixel_x, 2999);
}

TEST_F(CalibDiagram, PointsSegmentsAndClippedEndLineLandOnTheirPixels)
{
    // The line through the two largest raw values falls below 0 % before raw
    // 1,000,000; the one through the smallest two stays inside and ends at raw 0.
    const t_calib_layout l = draw(curve_of({{600000, 20.0f}, {200000, 60.0f}, {800000, 5.0f}}));
    for (auto [raw, value] : {std::pair{800000.0, 5.0}, {600000.0, 20.0}, {200000.0, 60.0}})
        EXPECT_EQ(rgb_at(image, calib_x(l, raw), calib_y(l, value)), PURPLE) << raw;

    // The end towards raw 1,000,000 stops on the 0 % line.
    const int x_end = calib_x(l, 800000 + 5 / 7.5e-5);
    EXPECT_EQ(rgb_at(image, x_end, l.yref_0), PURPLE);
    for (int x = l.xref_0; x < x_end - 1; ++x)
        for (int y = 0; y <= l.yref_0 + 2; ++y)
            ASSERT_NE(rgb_at(image, x, y), PURPLE) << "left of the clipped end at " << x << "," << y;

    // The end towards raw 0 reaches the right end of the raw axis at 80 %.
    EXPECT_EQ(rgb_at(image, l.xref_100, calib_y(l, 80)), PURPLE);

    // A segment's middle, give or take the rounding of the line's pixels.
    const int xm = calib_x(l, 400000);
    const int ym = calib_y(l, 40);
    EXPECT_TRUE(rgb_at(image, xm, ym - 1) == PURPLE || rgb_at(image, xm, ym) == PURPLE || rgb_at(image, xm, ym + 1) == PURPLE);
    // The axes in grey.
    EXPECT_EQ(rgb_at(image, (l.xref_0 + l.xref_100) / 2 + 1, l.yref_0), QRgb(0x808080));
    EXPECT_EQ(rgb_at(image, l.xref_0, (l.yref_0 + l.yref_100) / 2 + 1), QRgb(0x808080));
}

TEST_F(CalibDiagram, FiveCrowdedPointsDrawFiveDiscs)
{
    const t_calib_layout l =
        draw(curve_of({{100000, 90.0f}, {300000, 70.0f}, {500000, 50.0f}, {700000, 30.0f}, {900000, 10.0f}}));
    for (int i = 1; i <= 9; i += 2)
        EXPECT_EQ(rgb_at(image, calib_x(l, i * 100000.0), calib_y(l, 100 - i * 10)), PURPLE);
    // Straight line through all five: the end lines reach both axis ends.
    EXPECT_EQ(rgb_at(image, l.xref_0, calib_y(l, 0)), PURPLE);
    EXPECT_EQ(rgb_at(image, l.xref_100, calib_y(l, 100)), PURPLE);
}

TEST_F(CalibDiagram, OnePointIsDrawnAloneAndNoneOrADamagedValueLeaveTheAxes)
{
    const t_calib_layout l = draw(curve_of({{500000, 50.0f}}));
    const int xc = calib_x(l, 500000);
    const int yc = calib_y(l, 50);
    EXPECT_EQ(rgb_at(image, xc, yc), PURPLE);
    // The disc (radius 3 with a pen 3 wide) and nothing else.
    int near = 0;
    for (int y = yc - 5; y <= yc + 5; ++y)
        for (int x = xc - 5; x <= xc + 5; ++x)
            near += rgb_at(image, x, y) == PURPLE;
    EXPECT_GT(near, 20);
    EXPECT_EQ(count_color(image, PURPLE), near);

    draw(curve_of({}));
    EXPECT_EQ(count_color(image, PURPLE), 0);
    EXPECT_GT(count_color(image, 0x808080), l.max_pixel_x);   // the axes are there

    t_calib_curve damaged = curve_of({{600000, 20.0f}, {200000, std::nanf("")}});
    draw(damaged);
    EXPECT_EQ(count_color(image, PURPLE), 0);

    t_calib_curve same_raw = curve_of({{400000, 20.0f}, {400000, 60.0f}});
    draw(same_raw);   // a vertical segment, no end lines
    EXPECT_EQ(rgb_at(image, calib_x(l, 400000), calib_y(l, 40)), PURPLE);
    EXPECT_NE(rgb_at(image, l.xref_0, calib_y(l, 40)), PURPLE);
}

}
