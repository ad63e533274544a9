/*
 * Paints the program icon from one set of shape constants laid out on a 256-unit grid, either into
 * a QImage with QPainter or as SVG text, so both show the same picture. draw_program_icon scales
 * the painter so that grid units map onto the requested pixels. It then paints the background
 * square, the drop and the chart line in that order, each over the last. program_icon collects
 * those images at several sizes, and program_icon_svg writes the same coordinates and colours into
 * rect, path and polyline elements.
 */
#include "window/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Every shape is given on a 256-unit square; painter and SVG scale it.
constexpr qreal GRID = 256.0;

struct rounded_square {
    qreal x = 16, y = 16, size = 224, radius = 40;
};
constexpr rounded_square BACKGROUND;
constexpr QRgb BACKGROUND_TOP = 0xFF2A8FB0;
constexpr QRgb BACKGROUND_BOTTOM = 0xFF0E4A63;

// The drop: tip at the top, round belly below, as four cubic segments.
struct point {
    qreal x, y;
};
constexpr point DROP_TIP{128, 40};
// Each row is one cubicTo: two control points, then the end point. The last row ends on DROP_TIP,
// so the outline closes where it began.
constexpr point DROP_SEGMENTS[][3] = {
    {{146, 66}, {190, 112}, {190, 152}},   // tip down the right flank
    {{190, 186}, {162, 212}, {128, 212}},  // right belly to the bottom
    {{94, 212}, {66, 186}, {66, 152}},     // bottom to the left belly
    {{66, 112}, {110, 66}, {128, 40}},     // left flank back up to the tip
};
// The drop's gradient runs from DROP_TIP.y down to this value, the lowest end point y in
// DROP_SEGMENTS.
constexpr qreal DROP_BOTTOM = 212;   // lowest point of the belly
constexpr QRgb DROP_LIGHT = 0xFFFFFFFF;
constexpr QRgb DROP_SHADE = 0xFFA8DCF2;

// The chart line across the drop.
constexpr point CHART_LINE[] = {{84, 170}, {106, 146}, {126, 162}, {148, 126}, {172, 144}};
constexpr qreal CHART_WIDTH = 11;
constexpr QRgb CHART_COLOUR = 0xFF0E4A63;

QPainterPath drop_path()
{
    QPainterPath path(QPointF(DROP_TIP.x, DROP_TIP.y));
    for (const auto& s : DROP_SEGMENTS)
        path.cubicTo(s[0].x, s[0].y, s[1].x, s[1].y, s[2].x, s[2].y);
    path.closeSubpath();
    return path;
}

QString colour_text(QRgb rgb)
{
    // HexRgb gives "#rrggbb" with no alpha, which loses nothing here because every colour constant
    // above has an alpha byte of FF.
    return QColor(rgb).name(QColor::HexRgb);
}

} // namespace

QImage draw_program_icon(int size, qreal dpr)
{
    // Example: size 32 at ratio 2 gives a 64-pixel image and a scale of 64 / 256 = 0.25, so the
    // 224-unit background spans 56 pixels.
    const int pixels = qRound(size * dpr);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill keeps the corners outside the rounded square see-through.
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / GRID, pixels / GRID);

    // Gradient coordinates are in grid units too, because the painter is already scaled.
    QLinearGradient back(0, BACKGROUND.y, 0, BACKGROUND.y + BACKGROUND.size);
    back.setColorAt(0, QColor(BACKGROUND_TOP));
    back.setColorAt(1, QColor(BACKGROUND_BOTTOM));
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    painter.drawRoundedRect(QRectF(BACKGROUND.x, BACKGROUND.y, BACKGROUND.size, BACKGROUND.size),
                            BACKGROUND.radius, BACKGROUND.radius);

    QLinearGradient drop(0, DROP_TIP.y, 0, DROP_BOTTOM);
    drop.setColorAt(0, QColor(DROP_LIGHT));
    drop.setColorAt(1, QColor(DROP_SHADE));
    painter.setBrush(drop);
    painter.drawPath(drop_path());

    QPolygonF line;
    for (const point& p : CHART_LINE)
        line << QPointF(p.x, p.y);
    painter.setBrush(Qt::NoBrush);
    // The line is stroked only. Its 11-unit width scales with the image, so it is 11 * 0.25 = 2.75
    // pixels at 64 pixels.
    painter.setPen(QPen(QColor(CHART_COLOUR), CHART_WIDTH, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    painter.end();

    // With the ratio set, Qt treats the image as `size` logical pixels, so on a 2x screen it is
    // not shown twice as large.
    image.setDevicePixelRatio(dpr);
    return image;
}

QIcon program_icon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(draw_program_icon(size)));
    return icon;
}

QString program_icon_svg()
{
    // The path text mirrors drop_path: M for the start, one C per segment, then Z where drop_path
    // calls closeSubpath.
    QString drop = QStringLiteral("M%1 %2").arg(DROP_TIP.x).arg(DROP_TIP.y);
    for (const auto& s : DROP_SEGMENTS)
        drop += QStringLiteral(" C%1 %2 %3 %4 %5 %6")
                    .arg(s[0].x).arg(s[0].y).arg(s[1].x).arg(s[1].y).arg(s[2].x).arg(s[2].y);
    drop += QStringLiteral(" Z");
    QString line;
    for (const point& p : CHART_LINE)
        line += QStringLiteral("%1,%2 ").arg(p.x).arg(p.y);

    // Each single-value .arg fills the lowest-numbered placeholder still left, replacing every
    // occurrence of it. So %1 becomes the width, height and viewBox at once, and %3 to %10 follow
    // in the order of the calls. Each two-string .arg fills two placeholders.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
               "  <defs>\n"
               "    <linearGradient id=\"back\" x1=\"0\" y1=\"%3\" x2=\"0\" y2=\"%4\" gradientUnits=\"userSpaceOnUse\">\n"
               "      <stop offset=\"0\" stop-color=\"%5\"/><stop offset=\"1\" stop-color=\"%6\"/>\n"
               "    </linearGradient>\n"
               "    <linearGradient id=\"drop\" x1=\"0\" y1=\"%7\" x2=\"0\" y2=\"%8\" gradientUnits=\"userSpaceOnUse\">\n"
               "      <stop offset=\"0\" stop-color=\"%9\"/><stop offset=\"1\" stop-color=\"%10\"/>\n"
               "    </linearGradient>\n"
               "  </defs>\n")
               .arg(GRID)
               .arg(BACKGROUND.y)
               .arg(BACKGROUND.y + BACKGROUND.size)
               .arg(colour_text(BACKGROUND_TOP), colour_text(BACKGROUND_BOTTOM))
               .arg(DROP_TIP.y)
               .arg(DROP_BOTTOM)
               .arg(colour_text(DROP_LIGHT), colour_text(DROP_SHADE)) +
           QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%3\" rx=\"%4\" fill=\"url(#back)\"/>\n")
               .arg(BACKGROUND.x)
               .arg(BACKGROUND.y)
               .arg(BACKGROUND.size)
               .arg(BACKGROUND.radius) +
           QStringLiteral("  <path d=\"%1\" fill=\"url(#drop)\"/>\n").arg(drop) +
           QStringLiteral("  <polyline points=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"%3\" "
                          "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n")
               .arg(line.trimmed(), colour_text(CHART_COLOUR))
               .arg(CHART_WIDTH) +
           QStringLiteral("</svg>\n");
}
