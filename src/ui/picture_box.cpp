/*
 * Shows either a fixed pixmap or a picture drawn on demand by a picture_drawing at a given size,
 * and setting one clears the other. The drawn pixmap is cached in drawn and redrawn when the pixel
 * ratio or the size no longer matches. paintEvent paints the result centred, or stretched over the
 * whole widget when scaled contents are on and a fixed pixmap is shown.
 */
#include "picture_box.h"

#include <QPaintEngine>
#include <QPainter>

picture_box::picture_box(QWidget* parent) : QWidget(parent) {}

void picture_box::setPixmap(const QPixmap& pixmap)
{
    picture = pixmap;
    // Clearing the drawing and its cache keeps picture_at from returning an earlier drawn picture.
    drawing = nullptr;
    drawn = QPixmap();
    updateGeometry();
    update();
}

void picture_box::setDrawing(picture_drawing new_drawing, QSize size)
{
    picture = QPixmap();
    drawing = std::move(new_drawing);
    drawing_size = size;
    drawn = QPixmap();
    updateGeometry();
    update();
}

void picture_box::setScaledContents(bool on)
{
    scaled = on;
    update();
}

QPixmap picture_box::pixmap() const
{
    return picture_at(devicePixelRatioF());
}

QPixmap picture_box::picture_at(qreal dpr) const
{
    // A fixed pixmap is returned as it is, whatever ratio is asked for.
    if (!drawing)
        return picture;
    // For example, when the window moves from a ratio of 1.0 to a ratio of 2.0, the cached picture
    // no longer matches and is drawn again at 2.0.
    if (drawn.isNull() || drawn.devicePixelRatio() != dpr || drawn.deviceIndependentSize().toSize() != drawing_size)
        drawn = draw_picture(drawing, drawing_size, dpr);
    return drawn;
}

QSize picture_box::sizeHint() const
{
    if (drawing)
        return drawing_size;
    return picture.isNull() ? QSize() : picture.deviceIndependentSize().toSize();
}

void picture_box::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The ratio of what is painted on: the screen, or an image the window is
    // rendered into (the paint engine knows the real target when painting
    // is redirected).
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const QPixmap shown = picture_at(target ? target->devicePixelRatioF() : devicePixelRatioF());
    if (shown.isNull())
        return;
    // A drawing is never stretched; it is centred at its own size.
    if (scaled && !drawing) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), shown);
        return;
    }
    const QSize size = shown.deviceIndependentSize().toSize();
    // A picture larger than the widget gets negative offsets, so it is cut off about equally on
    // both sides.
    painter.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, shown);
}
