#pragma once
// The electrical calibration of the analog output (service mode). Moving or
// entering one of the two set-value scroll bars drives the selected device's
// output to the bar's raw value in test mode; leaving the bar asks the device
// for its output feedback and ends the test mode. "Confirm" (Tag 0 lower,
// Tag 1 upper point) waits up to one second for that feedback and stores the
// set value and the feedback in the edited parameter words of the output
// mode; the values reach the device with the next configuration write.
//
// The object works on the controls it is given, so the main window's
// parameter page and a test's bare widgets drive it alike.

#include <QObject>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

class TAout_calib : public QObject {
    Q_OBJECT

public:
    static constexpr int FEEDBACK_TIMEOUT_MS = 1000;

    // scr_cal_4ma / scr_cal_20ma, cmd_calout_4 / cmd_calout_20 and the output
    // mode box cmb_aout_mode (item 0 current, otherwise voltage).
    TAout_calib(QScrollBar* scr_cal_4ma, QScrollBar* scr_cal_20ma, QPushButton* cmd_calout_4,
                QPushButton* cmd_calout_20, QComboBox* cmb_aout_mode, QObject* parent = nullptr);

    // Labels beside the bars that show the raw value each bar sends to the
    // output (a step of the thumb on 0..12800 is often less than a pixel).
    void show_values_in(QLabel* lower, QLabel* upper);

    // Runs after a point was stored (the parameter pages show the new words).
    std::function<void()> on_point_stored;

    // How "Confirm" waits for the feedback: true when done() became true
    // within timeout_ms. The main window waits with its window kept painted;
    // without a function the wait blocks under the hourglass until the
    // service reports.
    using wait_function = std::function<bool(const std::function<bool()>& done, int timeout_ms)>;
    wait_function wait_for;

    // Entering or moving either bar (scr_cal_4ma, scr_cal_20ma) while it has
    // the focus: REQR_PWM_SET with the bar's position. A bar without the
    // focus drives nothing and ignores the mouse wheel, so every test value
    // set is released when the bar is left.
    void drive_output(QScrollBar* bar);
    // Leaving either bar: REQR_PWM_ENA (feedback read, then normal operation).
    void release_output(QScrollBar* bar);
    // "Confirm" of point `tag` (0 lower: cmd_calout_4, 1 upper: cmd_calout_20).
    void confirm_output_point(int tag);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollBar* scr_4ma;
    QScrollBar* scr_20ma;
    QComboBox* cmb_mode;
};
