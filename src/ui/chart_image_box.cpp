/*
 * Paints the chart bitmap selected by the widget's tag and emits resized on every resize, so the
 * owner can rebuild the bitmap to the new size.
 */
#include "chart_image_box.h"

#include "chart/chart_build.h"
#include "chart/draw_stat.h"
#include "control_tag.h"

#include <QPainter>

chart_image_box::chart_image_box(QWidget* parent) : QWidget(parent)
{
    // With an opaque paint event every pixel is painted each time, which is why the uncovered
    // areas are filled white.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void chart_image_box::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int chart = tag_of(this);
    // A tag outside the chart range paints a white box.
    if (chart < 0 || chart >= CHART_COUNT) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    const QImage& img = chart_image(chart);
    painter.drawImage(0, 0, img);
    // Beyond a bitmap that is not yet resized the box stays white.
    if (img.width() < width())
        painter.fillRect(img.width(), 0, width() - img.width(), height(), Qt::white);
    if (img.height() < height())
        painter.fillRect(0, img.height(), width(), height() - img.height(), Qt::white);
}

void chart_image_box::resizeEvent(QResizeEvent*)
{
    emit resized();
}
