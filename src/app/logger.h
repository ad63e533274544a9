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
#include "app/disk_budget.h"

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
    // logging.conf, at start-up and on reload.
    void read_upkeep_settings();
    // The forecast of every log folder and the upkeep of the logs, their
    // lines to the journal.
    void watch_disks(std::array<t_slot_watch, DEV_COUNT>& watches);

    application app;
    device_watcher watcher;
    logger_options options;
    event_sink sink;
    QTimer watch_timer;
    logger_publishing publishing;
    service_watchdog watchdog;
    QTimer watchdog_timer;
    disk_budget disks;
    bool running = false;
};
