#pragma once
// The calibration points window: the edited product's calibration points and
// the curve through them (chart/calib_diagram.h), as they are when the window
// is opened. It does not block the main window and stays on top of it.
//
// With a device selected the points come from its edited product; off-line
// from the off-line configuration. Without a valid configuration, or with a
// product number outside 0..23, the diagram shows its axes alone.

#include "chart/calib_diagram.h"

#include "model/text_table.h"

#include <QDialog>
#include <QImage>

#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class TCalib_points;
}

class TCalib_points : public QDialog {
    Q_OBJECT

public:
    static constexpr int FORM_NUMBER = FORM_CALIB_POINTS;

    explicit TCalib_points(QWidget* parent = nullptr);
    ~TCalib_points() override;

    // cmd_cal_diagClick: shows the window (FormShow loads and draws).
    void open_window();

    // The points and the layout of the last drawing.
    t_calib_curve curve;
    t_calib_layout layout;

    // The picture as last drawn.
    const QImage& picture() const { return image; }

    void FormShow();
    void load();
    void draw();
    void cmd_closeClick();

    QLabel* Image1() const;
    QPushButton* cmd_close() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TCalib_points> ui;
    QImage image;
};
