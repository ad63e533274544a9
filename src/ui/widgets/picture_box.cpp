#include "widgets/picture_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>

namespace {

// Screen readers see a picture box as an image, not as an unnamed filler.
QAccessibleInterface* picture_box_accessible(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String("picture_box") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

picture_box::picture_box(QWidget* parent) : QWidget(parent)
{
    static const bool factory_installed = [] {
        QAccessible::installFactory(picture_box_accessible);
        return true;
    }();
    Q_UNUSED(factory_installed);
}

bool picture_box::event(QEvent* event)
{
    // What the picture shows is said by its hint (a device's connection
    // state, for one): that is its name for assistive technology too.
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QWidget::event(event);
}

void picture_box::setPixmap(const QPixmap& pixmap)
{
    picture = pixmap;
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
    if (!drawing)
        return picture;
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
    if (scaled && !drawing) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), shown);
        return;
    }
    const QSize size = shown.deviceIndependentSize().toSize();
    painter.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, shown);
}
