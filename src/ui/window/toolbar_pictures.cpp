/*
 * Draws the nine tool-bar pictures as vector paths on a 24-unit square. Each drawing function
 * first scales the painter from the requested size to units. It then fills and outlines its shapes
 * in painting order, with later shapes covering earlier ones. toolbar_picture maps a button number
 * to one of these functions, and toolbar_icon hands that drawing to drawn_icon. The transmitter
 * body and the arrow are shared helpers that draw in units without scaling.
 */
#include "window/toolbar_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Drawn on a 24-unit square, scaled to the size asked for.
constexpr qreal UNIT = TOOL_PICTURE_SIZE.width();

void scale_to_units(QPainter& p, QSizeF size)
{
    // Width and height scale separately, so a non-square size stretches the picture. Pen widths
    // scale with it: a 1-unit outline is 2 pixels wide at 48 px.
    p.scale(size.width() / UNIT, size.height() / UNIT);
}

QPen outline(QColor colour, qreal width = 1.0)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QLinearGradient vertical(qreal top, qreal bottom, QColor upper, QColor lower)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, upper);
    g.setColorAt(1, lower);
    return g;
}

void load(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    const QColor edge(0x8A, 0x62, 0x10);
    // Back of the folder with its tab, then the open front flap.
    QPainterPath back;
    // Coordinates on .5 put a 1-unit outline on pixel centres at 24 px, so the line covers one
    // whole pixel instead of half of two.
    back.moveTo(2.5, 19.5);
    back.lineTo(2.5, 5.5);
    back.lineTo(8.5, 5.5);
    back.lineTo(10.5, 7.5);
    back.lineTo(19.5, 7.5);
    back.lineTo(19.5, 19.5);
    back.closeSubpath();
    p.setPen(outline(edge));
    p.setBrush(vertical(5, 20, QColor(0xE8, 0xB8, 0x4A), QColor(0xC8, 0x92, 0x24)));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(2.5, 19.5);
    front.lineTo(6.0, 11.0);
    // The flap reaches x 22.5, past the back's right edge at 19.5, which makes it look tilted
    // open.
    front.lineTo(22.5, 11.0);
    front.lineTo(19.5, 19.5);
    front.closeSubpath();
    p.setBrush(vertical(11, 20, QColor(0xFF, 0xE0, 0x7A), QColor(0xF2, 0xB8, 0x38)));
    p.drawPath(front);
}

void save(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    QPainterPath body;
    body.moveTo(2.5, 2.5);
    body.lineTo(18.5, 2.5);
    body.lineTo(21.5, 5.5);
    body.lineTo(21.5, 21.5);
    body.lineTo(2.5, 21.5);
    body.closeSubpath();
    p.setPen(outline(QColor(0x14, 0x2E, 0x70)));
    p.setBrush(vertical(2, 22, QColor(0x3C, 0x6C, 0xD0), QColor(0x1C, 0x40, 0x98)));
    p.drawPath(body);
    // Shutter and label.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD8, 0xDE, 0xE8));
    p.drawRect(QRectF(6.5, 3, 10, 6));
    p.setBrush(QColor(0x1C, 0x40, 0x98));
    p.drawRect(QRectF(13, 4, 2.5, 4));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 13, 13, 8));
    p.setPen(outline(QColor(0x9A, 0xA8, 0xC0), 0.8));
    p.drawLine(QPointF(7.5, 16), QPointF(16.5, 16));
    p.drawLine(QPointF(7.5, 18.5), QPointF(16.5, 18.5));
}

// The transmitter: a dark box with a green display.
void device(QPainter& p)
{
    // This helper does not scale the painter, so callers must call scale_to_units first. They draw
    // their additions after it so those lie on top.
    p.setPen(outline(QColor(0x24, 0x2C, 0x38)));
    p.setBrush(vertical(6, 22, QColor(0x6A, 0x76, 0x88), QColor(0x3A, 0x44, 0x54)));
    p.drawRoundedRect(QRectF(2.5, 7.5, 13, 14), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4C, 0xE0, 0x5C));
    p.drawRect(QRectF(5, 10, 8, 3.5));
    p.setPen(outline(QColor(0x24, 0x2C, 0x38), 1.4));
    p.drawLine(QPointF(6, 7.5), QPointF(6, 3.5));   // antenna
}

void new_device(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    device(p);
    p.setPen(outline(QColor(0x12, 0x6A, 0x24)));
    p.setBrush(vertical(1, 15, QColor(0x4C, 0xD0, 0x5C), QColor(0x1C, 0x8C, 0x30)));
    p.drawEllipse(QPointF(17.5, 7), 6, 6);
    p.setPen(outline(Qt::white, 2.2));
    p.drawLine(QPointF(17.5, 3.6), QPointF(17.5, 10.4));
    p.drawLine(QPointF(14.1, 7), QPointF(20.9, 7));
}

// A thick arrow along x = 18.5 from `from` to `to`.
void arrow(QPainter& p, qreal from, qreal to, QColor colour)
{
    // Example from 2 to 22: dir is 1, and the shaft runs x 17..20 from y 2 to y 17. The head then
    // widens to x 14..23 at y 17 and meets at the tip (18.5, 22). With from and to swapped, the
    // same shape points up.
    const qreal dir = to > from ? 1 : -1;
    QPainterPath a;
    a.moveTo(17, from);
    a.lineTo(20, from);
    a.lineTo(20, to - dir * 5);
    a.lineTo(23, to - dir * 5);
    a.lineTo(18.5, to);
    a.lineTo(14, to - dir * 5);
    a.lineTo(17, to - dir * 5);
    a.closeSubpath();
    // The outline is the fill colour at two thirds of its brightness, so both arrows get matching
    // edges.
    p.setPen(outline(colour.darker(150), 0.8));
    p.setBrush(colour);
    p.drawPath(a);
}

void read_config(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    device(p);
    // The arrow points down beside the transmitter; write_config uses the same arrow pointing up.
    arrow(p, 2, 22, QColor(0x2A, 0x6C, 0xE0));
}

void write_config(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    device(p);
    arrow(p, 22, 2, QColor(0xE8, 0x6A, 0x1C));
}

void csv_export(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    const QColor green(0x1E, 0x7A, 0x3A);
    p.setPen(outline(green));
    p.setBrush(Qt::white);
    // The white sheet comes first, then the band over its top 4 units, then the grid lines across
    // the rest.
    p.drawRect(QRectF(2.5, 3.5, 19, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawRect(QRectF(2.5, 3.5, 19, 4));
    p.setPen(outline(QColor(0x5C, 0xA8, 0x70), 0.9));
    for (qreal y : {11.5, 15.5})
        p.drawLine(QPointF(3, y), QPointF(21, y));
    for (qreal x : {8.8, 15.2})
        p.drawLine(QPointF(x, 7.5), QPointF(x, 20));
}

void bitmap_export(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    p.setPen(outline(QColor(0x30, 0x38, 0x44), 1.4));
    p.setBrush(vertical(4, 20, QColor(0x8C, 0xC8, 0xF0), QColor(0xD8, 0xEE, 0xFA)));
    p.drawRect(QRectF(2, 4, 20, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0xC4, 0x20));
    // The sun is painted before the hills, so the hills cover it where they overlap. The hills
    // stop 0.7 units inside the frame, so its 1.4-unit outline stays fully visible.
    p.drawEllipse(QPointF(16.5, 8.5), 2, 2);
    QPainterPath hills;
    hills.moveTo(2.7, 19.3);
    hills.lineTo(8, 11);
    hills.lineTo(12, 16);
    hills.lineTo(15, 13);
    hills.lineTo(21.3, 19.3);
    hills.closeSubpath();
    p.setBrush(vertical(11, 20, QColor(0x4C, 0xA8, 0x4C), QColor(0x2A, 0x74, 0x34)));
    p.drawPath(hills);
}

void stop(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    p.setPen(outline(QColor(0x80, 0x10, 0x10)));
    p.setBrush(vertical(3, 21, QColor(0xF0, 0x50, 0x48), QColor(0xB8, 0x1C, 0x1C)));
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3, 3);
}

void play(QPainter& p, QSizeF size)
{
    scale_to_units(p, size);
    QPainterPath triangle;
    triangle.moveTo(5.5, 3);
    triangle.lineTo(21, 12);
    triangle.lineTo(5.5, 21);
    triangle.closeSubpath();
    p.setPen(outline(QColor(0x12, 0x6A, 0x24)));
    p.setBrush(vertical(3, 21, QColor(0x5C, 0xD8, 0x5C), QColor(0x1C, 0x8C, 0x30)));
    p.drawPath(triangle);
}

} // namespace

picture_drawing toolbar_picture(int k)
{
    // The cases follow the order of the tool-bar bits listed in the header. Every other k,
    // negative ones included, gets a lambda that draws nothing.
    switch (k) {
    case 0: return load;
    case 1: return save;
    case 2: return new_device;
    case 3: return read_config;
    case 4: return write_config;
    case 5: return csv_export;
    case 6: return bitmap_export;
    case 7: return stop;
    case 8: return play;
    default: return [](QPainter&, QSizeF) {};
    }
}

QIcon toolbar_icon(int k, bool active)
{
    return drawn_icon(toolbar_picture(k), !active);
}
