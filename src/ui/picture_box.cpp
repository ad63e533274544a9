#include "picture_box.h"

#include <QPainter>

picture_box::picture_box(QWidget* parent) : QWidget(parent) {}

void picture_box::setPixmap(const QPixmap& pixmap)
{
    picture = pixmap;
    updateGeometry();
    update();
}

QSize picture_box::sizeHint() const
{
    return picture.isNull() ? QSize() : picture.deviceIndependentSize().toSize();
}

void picture_box::paintEvent(QPaintEvent*)
{
    if (picture.isNull())
        return;
    QPainter painter(this);
    const QSize size = picture.deviceIndependentSize().toSize();
    painter.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, picture);
}
