/*
 * Turns the service loop's heartbeat into systemd notifications: ready() and stopping() send their
 * state once, and each check() pings only when the counter differs from the last one seen,
 * reporting only the first unmoved check and the first moving one after it.
 */
#include "app/service_watchdog.h"

#include <systemd/sd-daemon.h>

service_watchdog::service_watchdog()
{
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0)
        interval_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(usec / 2));
}

void service_watchdog::ready(int32_t heartbeat)
{
    last_ = heartbeat;
    stalled_ = false;
    stopped_ = false;
    sd_notify(0, "READY=1");
}

void service_watchdog::stopping()
{
    stopped_ = true;
    sd_notify(0, "STOPPING=1");
}

service_watchdog::change service_watchdog::check(int32_t heartbeat)
{
    if (stopped_)
        return change::none;
    // Moved, not grown: the counter starts at zero again when the service
    // is restarted for new settings.
    const bool runs = heartbeat != last_;
    last_ = heartbeat;
    if (!runs) {
        const bool first = !stalled_;
        stalled_ = true;
        return first ? change::stalled : change::none;
    }
    sd_notify(0, "WATCHDOG=1");
    const bool was_stalled = stalled_;
    stalled_ = false;
    return was_stalled ? change::runs_again : change::none;
}
