#pragma once
// The electrical calibration of the analog output (service mode). Moving or
// entering one of the two set-value bars of the outputs page drives the
// selected device's output to the bar's raw value in test mode; leaving the
// bar asks the device for its output feedback and ends the test mode.
// "Confirm" (point 0 lower, 1 upper) waits up to one second for that feedback
// and stores the set value and the feedback in the edited parameter words of
// the output mode; the values reach the device with the next configuration
// write.
//
// The object works on the pages through calibration_pages, so the main
// window's parameter pages and a test's bare widgets drive it alike.

#include "comm/service_channel.h"

#include <QObject>

#include <functional>
#include <optional>

class calibration_pages;

class TAout_calib : public QObject {
    Q_OBJECT

public:
    static constexpr int FEEDBACK_TIMEOUT_MS = 1000;

    // The outputs page's set values, output mode and the operator's steps on
    // the bars; `pages` outlives the object.
    explicit TAout_calib(const calibration_pages& pages, QObject* parent = nullptr);

    // Runs after a point was stored (the parameter pages show the new words).
    std::function<void()> on_point_stored;

    // How "Confirm" waits for the feedback: true when done() became true
    // within timeout_ms. The main window waits with its window kept painted;
    // without a function the wait blocks under the hourglass until the
    // service reports.
    using wait_function = std::function<bool(const std::function<bool()>& done, int timeout_ms)>;
    wait_function wait_for;

    // Entering or moving the bar of `point` while it is entered:
    // REQR_PWM_SET with the bar's value. A bar not entered drives nothing, so
    // every test value set is released when the bar is left.
    void drive_output(int point);
    // Leaving either bar: REQR_PWM_ENA (feedback read, then normal operation);
    // "Confirm" takes the feedback from this request.
    void release_output(int point);
    // "Confirm" of point `tag` (0 lower: cmd_calout_4, 1 upper: cmd_calout_20).
    void confirm_output_point(int tag);

private:
    // The feedback that the last request posted for the output brought back,
    // when it was a release that has run and read it.
    std::optional<uint16_t> released_feedback() const;

    const calibration_pages& pages_;
    // The last drive or release posted: only a release that comes after
    // every drive tells the feedback of the output in normal operation.
    request_handle last_output;
};
