#include "charts/chart_image_box.h"

#include "chart/chart_build.h"
#include "chart/chart_layout.h"
#include "chart/draw_stat.h"
#include "widgets/control_tag.h"

#include <QPainter>

chart_image_box::chart_image_box(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void chart_image_box::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int chart = tag_of(this);
    if (chart < 0 || chart >= CHART_COUNT) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    const QImage& img = chart_image(chart);
    // The bitmap has the device pixels of the box: drawn unscaled onto them.
    const double ratio = chart_page_metrics[chart].pixel_ratio;
    painter.save();
    if (ratio != 1.0)
        painter.scale(1.0 / ratio, 1.0 / ratio);
    painter.drawImage(0, 0, img);
    painter.restore();
    // Beyond a bitmap that is not yet resized the box stays white.
    const int img_w = static_cast<int>(img.width() / ratio);
    const int img_h = static_cast<int>(img.height() / ratio);
    if (img_w < width())
        painter.fillRect(img_w, 0, width() - img_w, height(), Qt::white);
    if (img_h < height())
        painter.fillRect(0, img_h, width(), height() - img_h, Qt::white);
}

void chart_image_box::resizeEvent(QResizeEvent*)
{
    emit resized();
}
