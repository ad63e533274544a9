#include "chart/image_canvas.h"

image_canvas::image_canvas(QImage& image)
    : image_(image), painter_(&image), brush_(Qt::white), text_color_(Qt::black)
{
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    pen_ = QPen(QColor(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter_.setPen(pen_);
    set_font(QStringLiteral("Arial"), 8);
}

image_canvas::~image_canvas()
{
    painter_.end();
}

QColor image_canvas::color_of(int32_t rgb)
{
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
    return metrics_->ascent() + metrics_->descent();
}

void image_canvas::set_brush(int32_t rgb)
{
    brush_ = color_of(rgb);
}

void image_canvas::fill_rect(int left, int top, int right, int bottom)
{
    if (right > left && bottom > top)
        painter_.fillRect(left, top, right - left, bottom - top, brush_);
}

void image_canvas::set_pen(int width, int32_t rgb, pen_style_t style)
{
    const QColor color = color_of(rgb);
    const Qt::PenStyle qt_style = style == pen_style_t::dash ? Qt::DashLine : Qt::SolidLine;
    const int w = width < 1 ? 1 : width;
    if (pen_.color() == color && pen_.style() == qt_style && pen_.width() == w)
        return;
    pen_.setColor(color);
    pen_.setStyle(qt_style);
    pen_.setWidth(w);
    painter_.setPen(pen_);
}

void image_canvas::move_to(int x, int y)
{
    pos_ = QPoint(x, y);
}

void image_canvas::line_to(int x, int y)
{
    const QPoint to(x, y);
    if (to == pos_)
        painter_.drawPoint(to);
    else
        painter_.drawLine(pos_, to);
    pos_ = to;
}

void image_canvas::rectangle(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    fill_rect(left, top, right, bottom);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(left, top, right - left - 1, bottom - top - 1);
}

void image_canvas::ellipse(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    painter_.setBrush(brush_);
    painter_.drawEllipse(QRectF(left, top, right - left - 1, bottom - top - 1));
    painter_.setBrush(Qt::NoBrush);
}

void image_canvas::text_out(int x, int y, const QString& text)
{
    const int w = text_width(text);
    const int h = text_height(text);
    painter_.fillRect(x, y, w, h, brush_);
    painter_.setPen(text_color_);
    painter_.drawText(x, y + metrics_->ascent(), text);
    painter_.setPen(pen_);
}

void image_canvas::set_text_color(int32_t rgb)
{
    text_color_ = color_of(rgb);
}
