/*
 * Paints the about picture in fixed logical coordinates of ABOUT_PICTURE_SIZE, scaled onto
 * whatever size the caller's painter covers. It draws a gradient background and a title, then on
 * the left a device body with a digit display and three round buttons, and on the right a gridded
 * chart with two cosine curves, joined by a cable. The helpers draw after the scaling, so all
 * their numbers are logical units.
 */
#include "window/about_picture.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// Gradient stop positions run from 0 at `from` to 1 at `to`.
QLinearGradient gradient(QPointF from, QPointF to, std::initializer_list<std::pair<qreal, QColor>> stops)
{
    QLinearGradient g(from, to);
    for (const auto& [at, colour] : stops)
        g.setColorAt(at, colour);
    return g;
}

void transmitter(QPainter& p)
{
    const QColor edge(0x2A, 0x34, 0x40);
    const QColor metal_dark(0x5A, 0x6E, 0x88);
    const QColor metal_light(0x9A, 0xAE, 0xC6);
    // Mounting stem and foot behind the body.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x44, 0x50));
    p.drawRect(QRectF(150, 370, 30, 60));
    p.drawRoundedRect(QRectF(130, 425, 70, 40), 6, 6);

    p.setPen(QPen(edge, 2));
    // The gradient spans the body's own left and right edges (x 70 to 260): dark at both sides,
    // light in the middle.
    p.setBrush(gradient({70, 0}, {260, 0}, {{0, metal_dark}, {0.5, metal_light}, {1, metal_dark}}));
    p.drawRoundedRect(QRectF(70, 150, 190, 230), 16, 16);

    p.setPen(QPen(QColor(0x1E, 0x30, 0x28), 1.5));
    p.setBrush(QColor(0x10, 0x26, 0x1C));
    p.drawRoundedRect(QRectF(95, 180, 140, 60), 4, 4);
    QFont digits(QStringLiteral("DejaVu Sans Mono"));
    // The style hint lets Qt fall back to any monospace font when the named family is missing.
    digits.setStyleHint(QFont::Monospace);
    digits.setBold(true);
    digits.setPixelSize(36);
    p.setFont(digits);
    p.setPen(QColor(0x6C, 0xE0, 0x8C));
    p.drawText(QRectF(95, 180, 140, 60), Qt::AlignCenter, QStringLiteral("12.4"));

    p.setPen(QPen(QColor(0x6A, 0x74, 0x80), 1.5));
    p.setBrush(QColor(0xD4, 0xD8, 0xDE));
    // The centres are 50 apart around x 165, the middle of the display (95 + 140 / 2), and each
    // button is 25 across.
    for (qreal x : {115.0, 165.0, 215.0})
        p.drawEllipse(QPointF(x, 290), 12.5, 12.5);

    // The cable to the chart.
    p.setPen(QPen(QColor(0x2C, 0x4A, 0x80), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // The cable leaves the body's right edge at x 260, runs right to x 330 and turns up to y 298,
    // stopping 10 units short of the chart frame at x 340.
    const QPointF cable[] = {{260, 330}, {330, 330}, {330, 298}};
    p.drawPolyline(cable, 3);
}

void chart(QPainter& p)
{
    const QRectF frame(340, 150, 340, 230);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(frame);
    p.setPen(QPen(QColor(0xDA, 0xDE, 0xE2), 1));
    // Five vertical lines cut the 340-wide frame into sixths (about 56.7 apart), and three
    // horizontal lines cut its 230-unit height into quarters (57.5 apart).
    for (int i = 1; i < 6; ++i)
        p.drawLine(QPointF(frame.left() + i * frame.width() / 6, frame.top()),
                   QPointF(frame.left() + i * frame.width() / 6, frame.bottom()));
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(frame.left(), frame.top() + i * frame.height() / 4),
                   QPointF(frame.right(), frame.top() + i * frame.height() / 4));

    const auto curve = [&](qreal centre, qreal amplitude, qreal peak_x, qreal period) {
        QPainterPath path;
        for (qreal x = frame.left(); x <= frame.right(); x += 2) {
            // y grows downwards, so the minus sign puts the curve's highest point on screen at x =
            // peak_x. For example, at x = 480 the first curve has y = 250 − 12 = 238.
            const qreal y = centre - amplitude * std::cos(2 * std::numbers::pi * (x - peak_x) / period);
            // x starts exactly at frame.left(), so this equality holds for the first sample only.
            if (x == frame.left())
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        return path;
    };
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xD8, 0x5A, 0x22), 2));
    // The first curve swings ±12 around y 250 and the second ±30 around y 262. Both stay inside
    // the frame, whose y range is 150–380.
    p.drawPath(curve(250, 12, 480, 190));
    p.setPen(QPen(QColor(0x1E, 0x6C, 0xC8), 2.5));
    p.drawPath(curve(262, 30, 425, 310));

    // The border is drawn last, so the curves never paint over it.
    p.setPen(QPen(QColor(0x2A, 0x34, 0x40), 1.5));
    p.drawRect(frame);
}

} // namespace

void draw_about_picture(QPainter& p, QSizeF size)
{
    // Width and height are scaled separately. A target twice the logical width doubles every x,
    // and a target of another aspect ratio stretches the picture.
    p.scale(size.width() / ABOUT_PICTURE_SIZE.width(), size.height() / ABOUT_PICTURE_SIZE.height());
    const QRectF all(0, 0, ABOUT_PICTURE_SIZE.width(), ABOUT_PICTURE_SIZE.height());
    // The background gradient runs top to bottom over the whole logical area.
    p.fillRect(all, gradient({0, 0}, {0, all.height()}, {{0, QColor(0xE8, 0xED, 0xF5)}, {1, QColor(0xC4, 0xCF, 0xDC)}}));

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    title.setPixelSize(44);
    p.setFont(title);
    p.setPen(QColor(0x24, 0x38, 0x5A));
    // The title is centred in a 64-high band starting at y 40 across the full width.
    p.drawText(QRectF(0, 40, all.width(), 64), Qt::AlignCenter, QStringLiteral("Quil Config"));

    // Later drawing paints over earlier drawing, so the background and title come before the
    // device and the chart.
    transmitter(p);
    chart(p);
}
