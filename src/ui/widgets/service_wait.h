#pragma once
// The window's wait for the service thread. The user interface posts one
// request at a time and the operator may not act until it is done, but the
// window keeps painting: the wait runs an event loop without user input until
// the service's completion signal (a listener of service_link) ends it. After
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

    // Posts bus request `request` for `slot` and waits for it. The service's
    // result (REQS_READY or REQS_ERROR); REQS_ERROR when the service stopped.
    dev_req_stat_t run(dev_request_t request, int32_t slot);

    // Waits until the posted request is finished.
    request_result wait(const request_handle& request);

    // Waits until done() holds, looked at whenever the service reports
    // (completion, status publication, stop). timeout_ms < 0: no limit. False
    // on time-out or when the service stopped without done() holding.
    bool until(const std::function<bool()>& done, int timeout_ms = -1);

    // This wait as the hand-over functions of slot_handover.h take it.
    request_wait as_request_wait();

    // How long a wait runs before the dialog appears.
    static constexpr int SHOW_AFTER_MS = 300;

private:
    QWidget* window_;
};
