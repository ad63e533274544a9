#pragma once
// What quil-logger tells systemd (sd_notify): READY=1 once it has started and
// polls, WATCHDOG=1 while the service loop runs, STOPPING=1 when it stops.
// Without systemd (no NOTIFY_SOCKET) nothing is sent.
//
// The pings go out from the logger's main thread, but only while the service
// loop's heartbeat (srv_stat.cycle_cnt, counted once per service step)
// advances between two checks. So a service thread stuck in a step (a serial
// driver or a file system that does not return) stops the pings, and so does
// a main thread that no longer runs its timers; either way systemd ends and
// restarts the logger after WatchdogSec. A ping sent by the service thread
// itself would miss a stuck main thread, which reports the events and reads
// the settings again.

#include <chrono>
#include <cstdint>

class service_watchdog {
public:
    // Reads systemd's watchdog time from the environment (WATCHDOG_USEC).
    service_watchdog();

    // Time between two checks: half of systemd's watchdog time; zero when
    // systemd keeps no watchdog for this process.
    std::chrono::milliseconds check_interval() const { return interval_; }

    // Start-up is done: READY=1. `heartbeat` is the counter as it stands now.
    void ready(int32_t heartbeat);
    // STOPPING=1; no check pings after it.
    void stopping();

    // What a check found out, beyond a ping or not.
    enum class change { none, stalled, runs_again };
    // One check: WATCHDOG=1 when `heartbeat` moved since the last check.
    change check(int32_t heartbeat);

private:
    std::chrono::milliseconds interval_{0};
    int32_t last_ = 0;
    bool stalled_ = false;
    bool stopped_ = false;
};
