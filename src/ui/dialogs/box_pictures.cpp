/*
 * Draws the message box's pictures in code at a logical size and device pixel ratio. draw_disc
 * starts the caller's painter on a fresh transparent image and returns with that painter still
 * active. Each public function then adds its symbol (a cross, or a glyph through draw_glyph) and
 * ends the painter before turning the image into a pixmap.
 */
#include "dialogs/box_pictures.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// A shaded disc filling the picture, with a thin darker rim, ready for a symbol.
QImage draw_disc(int size, qreal dpr, QColor light, QColor dark, QPainter& painter)
{
    // The image has size times dpr physical pixels but is drawn in logical units: size 46 at dpr 2
    // gives 92 by 92 pixels with 46-unit coordinates.
    QImage image(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);

    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5 inset keeps the 1.2-wide rim pen, which reaches 0.6 beyond the ellipse, inside the
    // image.
    const QRectF disc(1.5, 1.5, size - 3.0, size - 3.0);
    // The light centre sits up and left by size/6 (about 7.7 for 46), with radius 0.7 of size
    // (32.2).
    QRadialGradient shade(disc.center() - QPointF(size / 6.0, size / 6.0), size * 0.7);
    shade.setColorAt(0.0, light);
    shade.setColorAt(1.0, dark);
    painter.setBrush(shade);
    painter.setPen(QPen(dark.darker(140), 1.2));
    painter.drawEllipse(disc);
    // The painter stays active on the image, so the caller must call end() before using the image.
    return image;
}

// A bold white glyph centred on the disc.
void draw_glyph(QPainter& painter, int size, const QString& glyph)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    // The glyph is two thirds of the picture: 30 pixels for size 46.
    font.setPixelSize(size * 2 / 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph);
}

} // namespace

QPixmap draw_error_picture(int size, qreal dpr)
{
    QPainter painter;
    QImage image = draw_disc(size, dpr, QColor(0xF2, 0x5C, 0x54), QColor(0xB0, 0x1E, 0x1E), painter);
    // For size 46 the cross runs from 13.8 to 32.2 on both axes, with a round-capped stroke 5.52
    // wide.
    const qreal inset = size * 0.3;
    painter.setPen(QPen(Qt::white, size * 0.12, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(inset, inset), QPointF(size - inset, size - inset));
    painter.drawLine(QPointF(size - inset, inset), QPointF(inset, size - inset));
    // end() finishes the drawing and releases the image before it is converted.
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap draw_info_picture(int size, qreal dpr)
{
    QPainter painter;
    QImage image = draw_disc(size, dpr, QColor(0x6F, 0xA8, 0xF0), QColor(0x1C, 0x4F, 0xA8), painter);
    draw_glyph(painter, size, QStringLiteral("i"));
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap draw_question_picture(int size, qreal dpr)
{
    QPainter painter;
    QImage image = draw_disc(size, dpr, QColor(0x7C, 0xD0, 0x7A), QColor(0x23, 0x7A, 0x2E), painter);
    draw_glyph(painter, size, QStringLiteral("?"));
    painter.end();
    return QPixmap::fromImage(image);
}
