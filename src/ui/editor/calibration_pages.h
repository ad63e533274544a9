#pragma once
// What the calibration uses of the parameter pages, without their widgets:
// the product page's calibration points and the outputs page's set values
// for the output calibration (service mode). The editor shows and stores the
// values; the calibration takes points and drives the output with them.
//
// Points are 0 (lower: scr_cal_4ma, cmd_calout_4) and 1 (upper: scr_cal_20ma,
// cmd_calout_20) on the outputs page, 0 .. 4 on the product page.

#include <QObject>
#include <QString>

class calibration_pages : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Product page: the item of the number of points (item i: i + 2
    // points), -1 when none is chosen or there is no such box.
    virtual int cal_points_item() const = 0;
    // The calibrated value of point 0 .. 4 as entered.
    virtual QString cal_value_text(int point) const = 0;

    // Outputs page: the raw value the set-value bar of `point` stands at.
    virtual int output_set_value(int point) const = 0;
    // The output mode chosen is voltage (otherwise current).
    virtual bool output_voltage() const = 0;
    // The operator is on the set-value bar of `point` (it has the focus): only
    // then does a set value drive the output, as leaving it releases it.
    virtual bool output_entered(int point) const = 0;

signals:
    // The set-value bar of `point` was entered or moved.
    void output_changed(int point);
    // The set-value bar of `point` was left.
    void output_left(int point);
    // "Confirm" of `point`.
    void output_confirmed(int point);
};
