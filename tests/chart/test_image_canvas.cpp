// The QImage canvas: the pixel rules the charts and the calibration diagram
// rely on (end points included, rectangles over half-open ranges, text on the
// brush, dashed lines with gaps).

#include "chart/image_canvas.h"
#include "support/gui_app.h"
#include "support/image_pixels.h"

#include <gtest/gtest.h>

namespace {

QImage white_image(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

class ImageCanvas : public ::testing::Test {
protected:
    void SetUp() override { ensure_gui_app(); }
};

TEST_F(ImageCanvas, LinesIncludeBothEndPointsAndMoveTheCurrentPoint)
{
    QImage img = white_image(20, 20);
    {
        image_canvas c(img);
        c.set_pen(1, 0xFF0000);
        c.move_to(2, 5);
        c.line_to(10, 5);   // horizontal, 9 pixels
        c.line_to(10, 8);   // on from the current point: 3 more pixels
        c.move_to(15, 15);
        c.line_to(15, 15);  // a single point
    }
    EXPECT_EQ(rgb_at(img, 2, 5), 0xFF0000u);
    EXPECT_EQ(rgb_at(img, 10, 5), 0xFF0000u);
    EXPECT_EQ(rgb_at(img, 10, 8), 0xFF0000u);
    EXPECT_EQ(rgb_at(img, 15, 15), 0xFF0000u);
    EXPECT_EQ(rgb_at(img, 1, 5), 0xFFFFFFu);
    EXPECT_EQ(rgb_at(img, 11, 5), 0xFFFFFFu);
    EXPECT_EQ(rgb_at(img, 10, 9), 0xFFFFFFu);
    EXPECT_EQ(count_color(img, 0xFF0000), 9 + 3 + 1);
}

TEST_F(ImageCanvas, FillAndRectangleCoverHalfOpenRanges)
{
    QImage img = white_image(20, 20);
    {
        image_canvas c(img);
        c.set_brush(0x00FF00);
        c.fill_rect(1, 1, 4, 3);   // 3 x 2
        c.set_brush(0x0000FF);
        c.set_pen(1, 0x000000);
        c.rectangle(10, 10, 15, 14);   // outline 5 x 4, inside 3 x 2
    }
    EXPECT_EQ(count_color(img, 0x00FF00), 6);
    EXPECT_EQ(rgb_at(img, 3, 2), 0x00FF00u);
    EXPECT_EQ(rgb_at(img, 4, 2), 0xFFFFFFu);
    EXPECT_EQ(count_color(img, 0x000000), 5 * 2 + 2 * 2);
    EXPECT_EQ(count_color(img, 0x0000FF), 3 * 2);
    EXPECT_EQ(rgb_at(img, 14, 13), 0x000000u);
    EXPECT_EQ(rgb_at(img, 15, 13), 0xFFFFFFu);
}

TEST_F(ImageCanvas, DashedLinesLeaveGapsAndWidePensAreWider)
{
    QImage img = white_image(100, 20);
    {
        image_canvas c(img);
        c.set_pen(1, 0xC0C0C0, pen_style_t::dash);
        c.move_to(0, 2);
        c.line_to(99, 2);
        c.set_pen(3, 0x0000FF);
        c.move_to(10, 10);
        c.line_to(90, 10);
    }
    int dashed = 0;
    for (int x = 0; x < 100; ++x)
        dashed += rgb_at(img, x, 2) == 0xC0C0C0u;
    EXPECT_GT(dashed, 30);
    EXPECT_LT(dashed, 90);
    EXPECT_EQ(rgb_at(img, 50, 9), 0x0000FFu);
    EXPECT_EQ(rgb_at(img, 50, 10), 0x0000FFu);
    EXPECT_EQ(rgb_at(img, 50, 11), 0x0000FFu);
    EXPECT_EQ(rgb_at(img, 50, 12), 0xFFFFFFu);
}

TEST_F(ImageCanvas, TextSitsBelowItsReferencePointOnTheBrush)
{
    QImage img = white_image(200, 40);
    int w = 0;
    int h = 0;
    {
        image_canvas c(img);
        c.set_font(QStringLiteral("Arial"), 8);
        w = c.text_width(QStringLiteral("12:30:00"));
        h = c.text_height(QStringLiteral("12:30:00"));
        c.set_brush(0xFFFF00);
        c.text_out(10, 5, QStringLiteral("12:30:00"));
    }
    ASSERT_GT(w, 10);
    ASSERT_GT(h, 5);
    EXPECT_EQ(rgb_at(img, 10, 5), 0xFFFF00u);           // background in the brush colour
    EXPECT_EQ(rgb_at(img, 9, 5), 0xFFFFFFu);
    EXPECT_EQ(rgb_at(img, 10 + w, 5 + h), 0xFFFFFFu);   // nothing beyond the text box
    int dark = 0;
    for (int y = 5; y < 5 + h; ++y)
        for (int x = 10; x < 10 + w; ++x)
            dark += qGray(img.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);
    // A wider text measures wider.
    QImage other = white_image(10, 10);
    image_canvas c2(other);
    EXPECT_GT(c2.text_width(QStringLiteral("10000000 ")), c2.text_width(QStringLiteral("0")));
}

TEST_F(ImageCanvas, LinesBeyondTheImageAreClipped)
{
    // A plot wider than its image draws partly outside it.
    QImage img = white_image(20, 20);
    {
        image_canvas c(img);
        c.set_pen(3, 0xFF0000);
        c.move_to(-50, 5);
        c.line_to(-10, 5);     // wholly left of the image
        c.move_to(25, -30);
        c.line_to(25, 40);     // wholly right
        c.move_to(-5, -5);
        c.line_to(30, 30);     // across it, diagonally
        c.move_to(10, -40);
        c.line_to(10, 100);    // across it, vertically
    }
    EXPECT_EQ(rgb_at(img, 0, 0), 0xFF0000u);
    EXPECT_EQ(rgb_at(img, 19, 19), 0xFF0000u);
    EXPECT_EQ(rgb_at(img, 10, 0), 0xFF0000u);
    EXPECT_EQ(rgb_at(img, 10, 19), 0xFF0000u);
    EXPECT_EQ(rgb_at(img, 0, 5), 0xFFFFFFu);
}

} // namespace
