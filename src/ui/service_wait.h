#pragma once
// Waiting on the service thread without freezing the window. The user
// interface posts one request at a time and the operator may not act until it
// is done, but the window keeps painting: after a moment a window-modal
// progress dialog (no buttons, not closable) shows the share of the transfer
// done, and blocks input to the window it belongs to until the wait ends.
// The hourglass cursor is shown meanwhile.
//
// A wait never outlives the service: when the service thread is no longer
// running, the wait ends as a failure at once.

#include "model/common_data.h"

#include <functional>

class QWidget;

class service_wait {
public:
    // running() tells whether the service thread still runs.
    service_wait(QWidget* window, std::function<bool()> running);

    // Posts `request` for `slot` and waits until the service hands data_req
    // back. The service's result (REQS_READY or REQS_ERROR); REQS_ERROR when
    // the service stopped (the request is withdrawn then).
    dev_req_stat_t run(dev_request_t request, int32_t slot);

    // Waits until done() holds. timeout_ms < 0: no limit. False on time-out
    // or when the service stopped.
    bool until(const std::function<bool()>& done, int timeout_ms = -1);

    // How long a wait runs before the dialog appears.
    static constexpr int SHOW_AFTER_MS = 300;

private:
    QWidget* window_;
    std::function<bool()> running_;
};
