/*
 * Draws the four device-state pictures with QPainter, each a function that scales the painter from
 * a 24-unit square to the requested size and then paints in units. state_picture picks the drawing
 * for an indicator state; the discs share one shaded fill and the marks one white round-capped
 * pen.
 */
#include "devices/state_pictures.h"

#include "model/common_data.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Drawn on a 24-unit square, scaled to the size asked for.
constexpr qreal UNIT = STATE_PICTURE_SIZE.width();

// Scales so one unit spans size/24 pixels: for a 48×36 size, x scales by 2 and y by 1.5, so the
// square is stretched to fill it.
void scale_to_units(QPainter& p, QSizeF size)
{
    p.scale(size.width() / UNIT, size.height() / UNIT);
}

void shaded_disc(QPainter& p, QColor light, QColor dark)
{
    // The disc sits 1.5 units inside the square, leaving room for its one-unit outline.
    const QRectF disc(1.5, 1.5, 21, 21);
    // The gradient's centre lies up and left of the disc's centre (12,12), so that side is lit,
    // light fading to dark 15 units out.
    QRadialGradient shade(QPointF(9, 8), 15);
    shade.setColorAt(0, light);
    shade.setColorAt(1, dark);
    p.setBrush(shade);
    p.setPen(QPen(dark.darker(130), 1.0));
    p.drawEllipse(disc);
}

QPen white_stroke(qreal width)
{
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void acquisition_off(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    shaded_disc(p, QColor(0xE4, 0xE4, 0xE4), QColor(0x8C, 0x8C, 0x8C));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5.5, 10.5, 13, 3), 0.8, 0.8);
}

void not_connected(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    shaded_disc(p, QColor(0xF4, 0x6A, 0x6A), QColor(0xA8, 0x1C, 0x22));
    p.setPen(white_stroke(3.0));
    p.drawLine(QPointF(8, 8), QPointF(16, 16));
    p.drawLine(QPointF(16, 8), QPointF(8, 16));
}

void connected_error(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    QPainterPath triangle;
    triangle.moveTo(12, 1.8);
    triangle.lineTo(22.6, 21.6);
    triangle.lineTo(1.4, 21.6);
    triangle.closeSubpath();
    QLinearGradient shade(0, 2, 0, 22);
    shade.setColorAt(0, QColor(0xFF, 0xD0, 0x4A));
    shade.setColorAt(1, QColor(0xF0, 0x9A, 0x12));
    p.setBrush(shade);
    p.setPen(QPen(QColor(0xA8, 0x62, 0x08), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(triangle);
    const QColor mark(0x2A, 0x22, 0x10);
    p.setPen(QPen(mark, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 8.5), QPointF(12, 14.5));
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(QPointF(12, 18.2), 1.4, 1.4);
}

void connected(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    shaded_disc(p, QColor(0x6C, 0xE0, 0x6C), QColor(0x1E, 0x8A, 0x34));
    p.setPen(white_stroke(3.0));
    p.setBrush(Qt::NoBrush);
    const QPointF tick[] = {{6.8, 12.4}, {10.4, 16}, {17.4, 8.2}};
    p.drawPolyline(tick, 3);
}

} // namespace

picture_drawing state_picture(int32_t ind_state)
{
    switch (ind_state) {
    case IND_ACQ_OFF: return acquisition_off;
    case IND_NOT_CONNECTED: return not_connected;
    case IND_CONNECTED_ERROR: return connected_error;
    case IND_CONNECTED: return connected;
    // Any other state gets a drawing that paints nothing, so the image is left empty.
    default: return [](QPainter&, QSizeF) {};
    }
}
