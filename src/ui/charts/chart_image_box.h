#pragma once
// The picture control of a chart page (img_live, img_arch): shows the chart's
// bitmap at its top-left corner and reports its size changes, so that the
// chart is drawn again at the new size. Its Tag is the chart number.

#include <QWidget>

class chart_image_box : public QWidget {
    Q_OBJECT

public:
    explicit chart_image_box(QWidget* parent = nullptr);

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
