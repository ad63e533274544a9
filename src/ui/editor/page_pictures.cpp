/*
 * Renders the batch-timing diagram and the calibration glyph with QPainter onto newly created
 * pixmaps, so each call draws from scratch and returns its own image. The timing picture places
 * every horizontal position as a fraction of the span between a 30 px left and 20 px right margin,
 * and each band's top as a fraction of the height with a fixed pixel depth below it. arrow_span
 * adds the labelled dimension arrows under the measurement band.
 */
#include "editor/page_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Draws a double-headed arrow from x0 to x1 at height y, each head two 6 px strokes slanted 4 px
// up and down, with the label centred in an 18 px box whose bottom sits 4 px above the line.
void arrow_span(QPainter& p, int x0, int x1, int y, const QString& label)
{
    p.drawLine(x0, y, x1, y);
    p.drawLine(x0, y, x0 + 6, y - 4);
    p.drawLine(x0, y, x0 + 6, y + 4);
    p.drawLine(x1, y, x1 - 6, y - 4);
    p.drawLine(x1, y, x1 - 6, y + 4);
    p.drawText(QRect(x0, y - 22, x1 - x0, 18), Qt::AlignCenter, label);
}

}

QPixmap batch_timing_picture(QSize size)
{
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width();
    const int h = size.height();
    const int left = 30;
    const int right = w - 20;
    // The batch runs from x_start to x_end; ts after the start, te before the
    // end and tv after the end are marked.
    const int x_start = left + (right - left) / 8;
    // Example with a width of 420: left 30, right 400, span 370, so x_start 76, x_end 261, ts 46,
    // tv 46 and te 37.
    const int x_end = left + (right - left) * 5 / 8;
    const int ts = (right - left) / 8;
    const int te = (right - left) / 10;
    const int tv = (right - left) / 8;

    QFont font = p.font();
    font.setPointSize(9);
    p.setFont(font);
    const QPen axis(QColor(0x80, 0x80, 0x80), 1);
    const QPen signal(QColor(0x00, 0x00, 0x80), 2);
    const QPen marks(QColor(0x80, 0x00, 0x80), 1, Qt::DashLine);

    // Batch input.
    const int din_hi = h / 10;
    const int din_lo = h / 10 + 40;
    p.setPen(signal);
    p.drawPolyline(QPolygon({{left, din_lo}, {x_start, din_lo}, {x_start, din_hi}, {x_end, din_hi}, {x_end, din_lo},
                             {right, din_lo}}));

    // Measured value during the batch.
    const int meas_top = h * 3 / 10;
    const int meas_base = h * 3 / 10 + 110;
    p.setPen(axis);
    p.drawLine(left, meas_base, right, meas_base);
    QPainterPath curve(QPointF(left, meas_base - 10));
    curve.lineTo(x_start, meas_base - 10);
    curve.cubicTo(x_start + ts / 2, meas_base - 10, x_start + ts / 2, meas_top + 20, x_start + ts, meas_top + 30);
    curve.cubicTo(x_start + (x_end - x_start) / 2, meas_top + 10, x_end - te, meas_top + 40, x_end - te / 2,
                  meas_top + 35);
    // The fall starts te/2 before the batch ends and reaches the baseline at x_end + te.
    curve.cubicTo(x_end, meas_top + 35, x_end, meas_base - 10, x_end + te, meas_base - 10);
    curve.lineTo(right, meas_base - 10);
    p.setPen(signal);
    p.drawPath(curve);

    // Output value: the batch result from the end of tv on.
    const int out_top = h * 7 / 10;
    const int out_base = h * 7 / 10 + 60;
    p.setPen(signal);
    p.drawPolyline(QPolygon({{left, out_base}, {x_end + tv, out_base}, {x_end + tv, out_top + 10},
                             {right, out_top + 10}}));

    // The three times.
    p.setPen(marks);
    // Five dashed verticals run from 10 px above the input's high level down to the output
    // baseline.
    for (int x : {x_start, x_start + ts, x_end - te, x_end, x_end + tv})
        p.drawLine(x, din_hi - 10, x, out_base);
    p.setPen(QPen(Qt::black, 1));
    const int span_y = meas_base + 30;
    arrow_span(p, x_start, x_start + ts, span_y, QStringLiteral("ts"));
    arrow_span(p, x_end - te, x_end, span_y, QStringLiteral("te"));
    arrow_span(p, x_end, x_end + tv, span_y, QStringLiteral("tv"));
    return picture;
}

QIcon calibration_diagram_icon()
{
    QPixmap glyph(20, 20);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.drawLine(3, 2, 3, 17);
    p.drawLine(3, 17, 18, 17);
    p.setPen(QPen(QColor(0x80, 0x00, 0x80), 2));
    p.drawPolyline(QPolygon({{4, 15}, {9, 11}, {13, 8}, {17, 3}}));
    return QIcon(glyph);
}
