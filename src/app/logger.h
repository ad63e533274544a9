#pragma once
// quil-logger's workings: the window's logging without the window. It comes
// up as the window does (folders, settings, device slots from today's logs,
// service thread; see application.h), reports the events of its devices once
// a second, reads its settings again on request, and stops in order.
//
// It never writes the settings file (that is the window's), and it keeps no
// day history in memory (day_history.h).

#include "app/application.h"
#include "app/logger_events.h"
#include "app/logger_options.h"
#include "app/logger_publishing.h"
#include "app/service_watchdog.h"
#include "app/slot_progress.h"
#include "app/disk_budget.h"
#include "files/logger_log_state.h"

#include <QTimer>

#include <array>
#include <functional>

class quil_logger {
public:
    using event_sink = std::function<void(const logger_event&)>;

    explicit quil_logger(const logger_options& options, event_sink sink = print_event);
    ~quil_logger();
    quil_logger(const quil_logger&) = delete;
    quil_logger& operator=(const quil_logger&) = delete;

    // Start-up. False when the logger cannot run (the settings folder given
    // does not exist, a work folder cannot be created); the reason has been
    // reported. A settings file that is missing or damaged is reported and
    // leaves nothing to log until the settings are read again; a damaged one
    // stays where it is (the logger never writes or moves the settings).
    bool start();

    // The settings file read again: devices added, removed or changed take
    // effect; the others continue without losing a sample. A settings file
    // that cannot be read changes nothing.
    void reload();

    // Stops the service (every pending log line written) and reports it.
    // Later calls do nothing.
    void stop(const QString& reason);

    // The events of every device since the last call; runs once a second.
    void watch();

    // systemd's watchdog check (service_watchdog); runs at its interval.
    void check_service_loop();

private:
    void report(event_level level, const QString& text);
    void report_devices();
    // A damaged settings or service-mode file, left where it is for the
    // window (which sets it aside and tells the operator).
    void report_damaged(const std::vector<t_set_aside_file>& files);
    // Empty when the settings file reads; otherwise why it does not.
    QString settings_problem();
    // The steps of reload. Reports the devices of `before` that no slot
    // continues (match as match_slots gives it).
    void report_departed(const t_dev_conn (&before)[DEV_COUNT], const std::array<int, DEV_COUNT>& match);
    // Slot `slot` continues the device that was in slot `from` (settings
    // `was`) where it stood; the move and a change of acquisition are reported.
    void continue_slot(int slot, int from, const t_dev_conn& was, const t_slot_progress& progress);
    // A new device, or one whose settings changed, starts in `slot` as at
    // start-up. True when the slot holds a device.
    bool start_slot(int slot);
    // The log lines a stop kept because their log folder failed
    // (kept_log_lines.h), put back into their day logs before the devices
    // read them; each file said in the journal.
    void put_back_kept_lines_of_last_stop();
    // logging.conf, at start-up and on reload.
    void read_upkeep_settings();
    // The forecast of every log folder and the upkeep of the logs, their
    // lines to the journal.
    void watch_disks(std::array<t_slot_watch, DEV_COUNT>& watches);
    // The devices whose logs cannot be written, for the window beside the
    // logger (logger_log_state.h), whenever they change.
    void tell_failing_logs(const std::array<t_slot_watch, DEV_COUNT>& watches);

    application app;
    device_watcher watcher;
    logger_options options;
    event_sink sink;
    QTimer watch_timer;
    logger_publishing publishing;
    service_watchdog watchdog;
    QTimer watchdog_timer;
    disk_budget disks;
    std::vector<t_failing_log> told_failing;
    bool running = false;
};
