/*
 * Draws the charts into a QImage. When the image is 32-bit RGB or ARGB, solid strokes are written
 * straight into its pixel rows with the opaque pen_pixel_. Dashed strokes, images of other
 * formats, rectangles, ellipses and texts go through the QPainter. set_pen only records the pen,
 * and apply_pen hands it to the painter when a painter stroke first needs it. text_out replaces
 * the painter's pen with the text colour, so it marks the pen as no longer applied.
 */
#include "chart/image_canvas.h"

#include <algorithm>
#include <cstdlib>

image_canvas::image_canvas(QImage& image, double font_scale)
    : image_(image), brush_(Qt::white), text_color_(Qt::black), font_scale_(font_scale)
{
    // Opaque colours have the same 32-bit pixels in these formats. bits()
    // makes the image's data its own before the painter takes it.
    const QImage::Format f = image.format();
    if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied) {
        pixels_ = reinterpret_cast<uint32_t*>(image.bits());
        stride_ = image.bytesPerLine() / 4;
    }
    painter_.begin(&image);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    // The painter holds a pen from the start, and the font is set so that metrics_ exists before
    // text_width or text_height dereference it.
    set_pen(1, CLR_BLACK);
    apply_pen();
    set_font(QStringLiteral("Arial"), 8);
}

image_canvas::~image_canvas()
{
    painter_.end();
}

QColor image_canvas::color_of(int32_t rgb)
{
    // Only the low 24 bits count, so anything in the top byte of `rgb` is dropped.
    return QColor::fromRgb(static_cast<QRgb>(rgb) & 0xFFFFFFu);
}

int image_canvas::width() const
{
    return image_.width();
}

int image_canvas::height() const
{
    return image_.height();
}

void image_canvas::set_font(const QString& name, int point_size, int style)
{
    font_ = QFont(name, point_size);
    // A scale other than 1.0 gives a fractional size: 8 pt at 1.5 becomes 12.0 pt.
    if (font_scale_ != 1.0)
        font_.setPointSizeF(point_size * font_scale_);
    font_.setBold(style & FONT_BOLD);
    font_.setItalic(style & FONT_ITALIC);
    font_.setUnderline(style & FONT_UNDERLINE);
    painter_.setFont(font_);
    // Measured on the image, so the sizes follow its resolution like the drawing.
    metrics_.emplace(font_, &image_);
}

int image_canvas::text_width(const QString& text)
{
    return metrics_->horizontalAdvance(text);
}

int image_canvas::text_height(const QString&)
{
    // The same for every string of the font, so the text is not looked at.
    return metrics_->ascent() + metrics_->descent();
}

void image_canvas::set_brush(int32_t rgb)
{
    brush_ = color_of(rgb);
}

void image_canvas::fill_rect(int left, int top, int right, int bottom)
{
    // Right and bottom are exclusive: (2, 3, 5, 4) fills 3 × 1 pixels, and empty or inverted
    // rectangles draw nothing.
    if (right > left && bottom > top)
        painter_.fillRect(left, top, right - left, bottom - top, brush_);
}

void image_canvas::set_pen(int width, int32_t rgb, pen_style_t style)
{
    // Called for every stroke of a trace: only noted here, the painter gets
    // the pen when a stroke needs it.
    pen_width_ = width < 1 ? 1 : width;
    pen_rgb_ = rgb & 0xFFFFFF;
    pen_style_ = style;
    // The pixel that fill_span and solid_line write: 0x00FF00 becomes 0xFF00FF00.
    pen_pixel_ = 0xFF000000u | static_cast<uint32_t>(pen_rgb_);
    pen_applied_ = false;
}

void image_canvas::apply_pen()
{
    painter_.setPen(QPen(color_of(pen_rgb_), pen_width_,
                         pen_style_ == pen_style_t::dash ? Qt::DashLine : Qt::SolidLine, Qt::SquareCap,
                         Qt::MiterJoin));
    pen_applied_ = true;
}

void image_canvas::fill_span(int left, int top, int width, int height)
{
    // Clips to the image; when no rows remain, the row loops below simply do not run.
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 = std::min(left + width, image_.width());
    const int y1 = std::min(top + height, image_.height());
    if (x0 >= x1)
        return;
    // A one-pixel-wide span is common for thin vertical strokes, so it gets a per-pixel loop
    // instead of a fill per row.
    if (x1 - x0 == 1) {
        for (int y = y0; y < y1; ++y)
            pixels_[y * stride_ + x0] = pen_pixel_;
        return;
    }
    for (int y = y0; y < y1; ++y)
        std::fill(pixels_ + y * stride_ + x0, pixels_ + y * stride_ + x1, pen_pixel_);
}

void image_canvas::solid_line(QPoint from, QPoint to)
{
    const int w = pen_width_;
    // The square around each point runs from x - half to x - half + w - 1: centred for odd widths,
    // one pixel off-centre for even ones.
    const int half = w / 2;
    // An axis-parallel line is one rectangle: (2, 5) to (6, 5) at width 1 fills x 2..6 of row 5,
    // both ends included.
    if (from.x() == to.x() || from.y() == to.y()) {
        const int left = std::min(from.x(), to.x());
        const int top = std::min(from.y(), to.y());
        fill_span(left - half, top - half, std::abs(to.x() - from.x()) + w, std::abs(to.y() - from.y()) + w);
        return;
    }
    // Bresenham over the longer axis, both end points included.
    int x = from.x();
    int y = from.y();
    const int dx = std::abs(to.x() - x);
    const int dy = -std::abs(to.y() - y);
    const int sx = x < to.x() ? 1 : -1;
    const int sy = y < to.y() ? 1 : -1;
    int err = dx + dy;
    const int img_w = image_.width();
    const int img_h = image_.height();
    for (;;) {
        if (w == 1) {
            if (x >= 0 && y >= 0 && x < img_w && y < img_h)
                pixels_[y * stride_ + x] = pen_pixel_;
        } else {
            fill_span(x - half, y - half, w, w);
        }
        // The end point is drawn before this test, which is what includes it.
        if (x == to.x() && y == to.y())
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void image_canvas::move_to(int x, int y)
{
    pos_ = QPoint(x, y);
}

void image_canvas::line_to(int x, int y)
{
    const QPoint to(x, y);
    // Pixels are written directly only when pixels_ exists and the pen is solid; fill_span relies
    // on that non-null pointer.
    if (pixels_ && pen_style_ == pen_style_t::solid) {
        solid_line(pos_, to);
    } else {
        if (!pen_applied_)
            apply_pen();
        // A stroke of zero length still leaves a point.
        if (to == pos_)
            painter_.drawPoint(to);
        else
            painter_.drawLine(pos_, to);
    }
    pos_ = to;
}

void image_canvas::rectangle(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    fill_rect(left, top, right, bottom);
    if (!pen_applied_)
        apply_pen();
    painter_.setBrush(Qt::NoBrush);
    // One less on each side keeps the outline inside the exclusive right and bottom edges, since
    // the painter's outline covers one pixel past the given size.
    painter_.drawRect(left, top, right - left - 1, bottom - top - 1);
}

void image_canvas::ellipse(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    if (!pen_applied_)
        apply_pen();
    // The brush fills only this ellipse and is taken off again afterwards.
    painter_.setBrush(brush_);
    painter_.drawEllipse(QRectF(left, top, right - left - 1, bottom - top - 1));
    painter_.setBrush(Qt::NoBrush);
}

void image_canvas::text_out(int x, int y, const QString& text)
{
    const int w = text_width(text);
    const int h = text_height(text);
    // The text stands on a brush-coloured box of the font's height; drawText takes the baseline,
    // so `y` is the top.
    painter_.fillRect(x, y, w, h, brush_);
    painter_.setPen(text_color_);
    painter_.drawText(x, y + metrics_->ascent(), text);
    pen_applied_ = false;
}

void image_canvas::set_text_color(int32_t rgb)
{
    text_color_ = color_of(rgb);
}
