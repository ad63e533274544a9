#pragma once
// chart_canvas on a QImage, without antialiasing, so that every line lands on
// whole pixels. Solid lines are set straight into the image's pixels (a chart
// draws tens of thousands of short trace strokes); dashed lines, rectangles
// and texts go through QPainter. The image is what the chart page shows and
// what the bitmap export saves.

#include "chart/chart_canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <optional>

class image_canvas final : public chart_canvas {
public:
    // Draws into `image` (kept by reference; it must outlive the canvas and
    // keep its size while the canvas exists). Fonts are `font_scale` times
    // their point size, for an image with that many pixels per pixel of the
    // screen it is shown on.
    explicit image_canvas(QImage& image, double font_scale = 1.0);
    ~image_canvas() override;

    int width() const override;
    int height() const override;
    void set_font(const QString& name, int point_size, int style = FONT_REGULAR) override;
    int text_width(const QString& text) override;
    int text_height(const QString& text) override;
    void set_brush(int32_t rgb) override;
    void fill_rect(int left, int top, int right, int bottom) override;
    void set_pen(int width, int32_t rgb, pen_style_t style = pen_style_t::solid) override;
    void move_to(int x, int y) override;
    void line_to(int x, int y) override;
    void rectangle(int left, int top, int right, int bottom) override;
    void ellipse(int left, int top, int right, int bottom) override;
    void set_text_color(int32_t rgb) override;
    void text_out(int x, int y, const QString& text) override;

    // The QColor of an RGB value 0xRRGGBB.
    static QColor color_of(int32_t rgb);

private:
    // A solid line with the pen's width: every point of the line from `from`
    // to `to` (both included) covered by a square of that width.
    void solid_line(QPoint from, QPoint to);
    void fill_span(int left, int top, int width, int height);
    void apply_pen();

    QImage& image_;
    uint32_t* pixels_ = nullptr;   // the image's 32-bit pixels; null for other formats
    qsizetype stride_ = 0;         // pixels per image row
    uint32_t pen_pixel_ = 0;
    bool pen_applied_ = false;     // the painter holds pen_
    QPainter painter_;
    QFont font_;
    std::optional<QFontMetrics> metrics_;
    QColor brush_;
    QColor text_color_;
    double font_scale_ = 1.0;
    int pen_width_ = 1;
    int32_t pen_rgb_ = CLR_BLACK;
    pen_style_t pen_style_ = pen_style_t::solid;
    QPoint pos_;
};
