#pragma once
// The window's wait for the service thread. The user interface posts one
// request at a time and the operator may not act until it is done, but the
// window keeps painting: the wait runs an event loop without user input until
// the service's signal that the request has completed ends it. After
// a moment a window-modal progress dialog (no buttons, not closable) shows the
// share of the transfer done. The hourglass cursor is shown meanwhile.
//
// A wait never outlives the service: a stopped service completes every
// request (request_result::stopped).

#include "comm/service_channel.h"
#include "comm/slot_handover.h"

#include <functional>

class QWidget;

class service_wait {
public:
    explicit service_wait(QWidget* window);

    // Waits until the posted request is finished, or at most timeout_ms when
    // that is not negative (request_result::error when it is not finished).
    request_result wait(const request_handle& request, int timeout_ms = -1);

    // Waits until done() holds, looked at whenever the service reports
    // (completion, status publication, stop). timeout_ms < 0: no limit. False
    // on time-out or when the service stopped without done() holding.
    bool until(const std::function<bool()>& done, int timeout_ms = -1);

    // This wait as post_and_wait and the hand-over functions of
    // slot_handover.h take it: a request posted with it comes back with its
    // result fields and how it ended.
    request_wait as_request_wait(int timeout_ms = -1);

    // How long a wait runs before the dialog appears.
    static constexpr int SHOW_AFTER_MS = 300;

private:
    QWidget* window_;
};
