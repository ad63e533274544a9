/*
 * Makes icons from a painting function that runs again for each size asked, so they stay sharp at
 * any scale; the greyed variant maps every pixel into a narrow grey band. drawn_icon wraps the
 * function in an engine that QIcon owns and calls through pixmap or paint.
 */
#include "widgets/drawn_icon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPalette>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

class drawn_icon_engine : public QIconEngine {
public:
    drawn_icon_engine(picture_drawing drawing, bool grey) : drawing_(std::move(drawing)), grey_(grey) {}

    // `size` is in device pixels here; QIcon sets the ratio on the result.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // The icon mode is ignored: only the grey flag chosen at creation decides the greying.
        const QPixmap picture = draw_picture(drawing_, size, 1.0);
        return grey_ ? grey_picture(picture) : picture;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The rectangle is in logical units; multiplied by the device's ratio it gives the pixels
        // to draw, and the ratio set on the picture makes it fill rect exactly.
        QPixmap picture = pixmap(QSize(qRound(rect.width() * dpr), qRound(rect.height() * dpr)), mode, state);
        picture.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect.topLeft(), picture);
    }

    // Any size asked for can be drawn, so none is shrunk.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine* clone() const override { return new drawn_icon_engine(drawing_, grey_); }
    QString key() const override { return QStringLiteral("quil-drawn"); }

private:
    picture_drawing drawing_;
    bool grey_;
};

} // namespace

QPixmap draw_picture(const picture_drawing& drawing, QSize size, qreal dpr)
{
    // Size 16×16 at ratio 1.5 gives a 24×24 image; an empty result gives a null pixmap.
    const QSize pixels(qRound(size.width() * dpr), qRound(size.height() * dpr));
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The drawing works in logical units and is given the logical size.
    painter.scale(dpr, dpr);
    drawing(painter, QSizeF(size));
    painter.end();
    image.setDevicePixelRatio(dpr);
    return QPixmap::fromImage(image);
}

QPixmap grey_picture(const QPixmap& picture)
{
    // The colours' brightness squeezed into a narrow band that stands back
    // from the window: light grey on a light window, dark grey on a dark one.
    const bool dark_window = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    const int lowest = dark_window ? 84 : 175;
    const int range = dark_window ? 56 : 76;
    // Straight, not premultiplied, ARGB so the colour channels are read apart from alpha.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // On a light window grey 128 becomes 175 + 128*76/255 = 213; the band there is
            // 175–251, on a dark window 84–140.
            const int level = lowest + qGray(line[x]) * range / 255;
            line[x] = qRgba(level, level, level, qAlpha(line[x]));
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

QIcon drawn_icon(picture_drawing drawing, bool grey)
{
    return QIcon(new drawn_icon_engine(std::move(drawing), grey));
}
