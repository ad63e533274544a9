#pragma once
// The calibration_pages over the widgets that show the values: the parameter
// pages' own (param_editor) or a test's bare ones. Either half may be left
// out (nullptr): a page without the product-page controls has no points, one
// without the bars offers no output calibration.
//
// The set-value bars are made for the output calibration: they span the
// output's raw range, take the focus (entering and leaving a bar start and
// end the test output), ignore the mouse wheel while not entered and move
// with the keys the way their thumb moves.

#include "editor/calibration_pages.h"

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

class calibration_widgets final : public calibration_pages {
    Q_OBJECT

public:
    struct controls {
        // Product page: the number of points (item i: i + 2 points) and the
        // points' calibrated values.
        QComboBox* x_cmb_cal_pts = nullptr;
        std::array<QLineEdit*, 5> txt_cal{};
        // Outputs page: the two set-value bars, their "Confirm" buttons and
        // the labels with the value each bar sends (a step of the thumb on
        // the raw range is often less than a pixel), and the output mode.
        QScrollBar* scr_cal_4ma = nullptr;
        QScrollBar* scr_cal_20ma = nullptr;
        QPushButton* cmd_calout_4 = nullptr;
        QPushButton* cmd_calout_20 = nullptr;
        QLabel* x_lbl_cal_4ma_val = nullptr;
        QLabel* x_lbl_cal_20ma_val = nullptr;
        QComboBox* cmb_aout_mode = nullptr;
    };

    explicit calibration_widgets(const controls& c, QObject* parent = nullptr);

    int cal_points_item() const override;
    QString cal_value_text(int point) const override;
    int output_set_value(int point) const override;
    bool output_voltage() const override;
    bool output_entered(int point) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollBar* bar(int point) const;
    int point_of(const QObject* bar) const;

    controls ui;
};
