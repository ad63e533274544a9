#include "app/logger.h"

#include "app/slot_match.h"
#include "app/slot_progress.h"
#include "comm/port_problem.h"
#include "files/app_data_dir.h"
#include "files/cfg_text_file.h"
#include "files/device_init.h"
#include "files/file_error_report.h"
#include "files/log_file_name.h"
#include "files/log_files.h"
#include "files/log_line.h"
#include "files/log_folder.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "model/day_history.h"
#include "model/register_map.h"
#include "model/shared_access.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

constexpr int WATCH_INTERVAL_MS = 1000;

QString settings_path()
{
    return cfg_file_path(SETTINGS_FILE_NAME);
}

} // namespace

quil_logger::quil_logger(const logger_options& opts, event_sink event_out)
    : options(opts)
    , sink(std::move(event_out))
    , publishing(sink)
{
    watch_timer.setInterval(WATCH_INTERVAL_MS);
    QObject::connect(&watch_timer, &QTimer::timeout, [this] { watch(); });
    watchdog_timer.setInterval(watchdog.check_interval());
    QObject::connect(&watchdog_timer, &QTimer::timeout, [this] { check_service_loop(); });
}

quil_logger::~quil_logger()
{
    stop(QStringLiteral("ending"));
}

void quil_logger::report(event_level level, const QString& text)
{
    sink({level, text});
}

QString quil_logger::settings_problem()
{
    text_file_state state = text_file_state::missing;
    QString damage;
    if (!load_text_file(settings_path(), &state, &damage).isEmpty())
        return {};
    switch (state) {
    case text_file_state::damaged:
        return QStringLiteral("settings file %1 is damaged (%2); it is left for quil-config, which sets it aside "
                              "and tells the operator")
            .arg(settings_path(), damage);
    case text_file_state::missing:
        return QStringLiteral("no settings file %1").arg(settings_path());
    case text_file_state::intact:
        return QStringLiteral("settings file %1 is empty").arg(settings_path());
    case text_file_state::unreadable:
        break;
    }
    return QStringLiteral("no readable settings file %1").arg(settings_path());
}

bool quil_logger::start()
{
    // Nobody is there to answer a box: file errors are events.
    set_file_error_handler([this](const QString& message) { report(event_level::problem, message); });
    set_day_history_kept(false);

    if (!options.settings_dir.isEmpty()) {
        if (!QFileInfo(options.settings_dir).isDir()) {
            report(event_level::problem,
                   QStringLiteral("settings folder %1 does not exist").arg(options.settings_dir));
            return false;
        }
        set_settings_folder(options.settings_dir);
    }
    if (!app.prepare_folders()) {
        report(event_level::problem,
               QStringLiteral("cannot create the work folders under %1").arg(app_data_dir()));
        return false;
    }
    const QString settings_missing = settings_problem();
    t_settings_extra extra;
    const std::vector<t_set_aside_file> damaged = app.read_settings(extra, damaged_cfg_file::leave);
    report_damaged(damaged);
    if (!settings_missing.isEmpty())
        report(event_level::problem,
               settings_missing + QStringLiteral(": no device to log until the settings are read again"));
    const error_box problem_box = [this](const QString& text) { report(event_level::problem, text); };
    for (const QString& problem : app.prepare_devices(problem_box))
        report(event_level::problem, problem);

    report(event_level::info, QStringLiteral("%1 started, settings %2").arg(logger_version_text(), settings_path()));
    report_devices();
    read_upkeep_settings();
    publishing.take_serial_numbers();
    app.start_service();
    running = true;
    publishing.read_settings();
    watch_timer.start();
    watchdog.ready(shared_load(srv_stat.cycle_cnt));
    if (watchdog.check_interval().count() > 0)
        watchdog_timer.start();
    return true;
}

void quil_logger::check_service_loop()
{
    switch (watchdog.check(shared_load(srv_stat.cycle_cnt))) {
    case service_watchdog::change::stalled:
        report(event_level::problem,
               QStringLiteral("the service loop has not run for %1 s: nothing is polled, and systemd's watchdog "
                              "is no longer told that the logger works")
                   .arg(double(watchdog.check_interval().count()) / 1000.0));
        break;
    case service_watchdog::change::runs_again:
        report(event_level::info, QStringLiteral("the service loop runs again"));
        break;
    case service_watchdog::change::none:
        break;
    }
}

void quil_logger::report_damaged(const std::vector<t_set_aside_file>& files)
{
    // The window owns the settings folder: it sets the file aside and tells
    // the operator at its next start. The settings file's own report follows.
    for (const t_set_aside_file& file : files) {
        if (file.name == SETTINGS_FILE_NAME)
            continue;
        report(event_level::problem,
               QStringLiteral("settings-folder file %1 is damaged (%2), defaults used; it is left for quil-config, "
                              "which sets it aside and tells the operator")
                   .arg(file.kept_path, file.damage));
    }
}

void quil_logger::report_devices()
{
    int logged = 0;
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const t_dev_conn& c = common_setup.dev_conn[slot];
        if (!c.active)
            continue;
        const QString name = device_name(slot, c.tag);
        if (!c.log_active) {
            report(event_level::info, name + QStringLiteral(": acquisition off, not polled"));
            continue;
        }
        ++logged;
        report(event_level::info, name
                                      + QStringLiteral(": polled on %1, address %2, %3 baud, logged into %4")
                                            .arg(port_label(c.com_num))
                                            .arg(c.addr + 1)
                                            .arg(BAUD_RATES[std::clamp(c.baud_idx, 0, BAUD_COUNT - 1)])
                                            .arg(log_folder(slot)));
    }
    if (logged == 0)
        report(event_level::problem, QStringLiteral("no device with acquisition on: nothing to log"));
}

void quil_logger::watch()
{
    std::array<t_slot_watch, DEV_COUNT> watches;
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const QString tag = common_setup.dev_conn[slot].tag;
        watches[size_t(slot)] = watch_slot(slot);
        for (const logger_event& event : watcher.update(slot, tag, watches[size_t(slot)]))
            sink(event);
    }
    watch_disks(watches);
    publishing.watch(watches);
}

void quil_logger::read_upkeep_settings()
{
    const QString problem = disks.read_settings();
    if (!problem.isEmpty())
        report(event_level::problem, problem);
}

void quil_logger::watch_disks(std::array<t_slot_watch, DEV_COUNT>& watches)
{
    const disk_budget::t_lines lines = disks.tick();
    for (int slot = 0; slot < DEV_COUNT; ++slot)
        watches[size_t(slot)].disk_days_left = disks.days_left(slot);
    for (const QString& line : lines.info)
        report(event_level::info, line);
    for (const QString& line : lines.problems)
        report(event_level::problem, line);
}

void quil_logger::reload()
{
    if (!running)
        return;
    if (const QString problem = settings_problem(); !problem.isEmpty()) {
        report(event_level::problem, problem + QStringLiteral("; the devices stay as they were"));
        publishing.read_settings();
        return;
    }
    // The events of the devices as they were, before they change.
    watch();

    t_dev_conn before[DEV_COUNT];
    std::copy_n(common_setup.dev_conn, DEV_COUNT, before);
    // Every buffered sample goes to its log; the slots then stand still.
    app.stop_service();
    std::array<t_slot_progress, DEV_COUNT> progress;
    for (int slot = 0; slot < DEV_COUNT; ++slot)
        progress[size_t(slot)] = take_slot_progress(slot);

    t_settings_extra extra;
    report_damaged(app.read_settings(extra, damaged_cfg_file::leave));
    read_upkeep_settings();
    const t_dev_conn(&after)[DEV_COUNT] = common_setup.dev_conn;
    const std::array<int, DEV_COUNT> match = match_slots(before, after);
    watcher.rearrange(match);

    std::array<bool, DEV_COUNT> continues{};
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        if (match[size_t(slot)] >= 0)
            continues[size_t(match[size_t(slot)])] = true;
    }
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        if (before[slot].active && !continues[size_t(slot)])
            report(event_level::info, device_name(slot, before[slot].tag) + QStringLiteral(": removed or changed"));
    }

    const error_box problem_box = [this](const QString& text) { report(event_level::problem, text); };
    int kept = 0;
    int added = 0;
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const int from = match[size_t(slot)];
        if (from >= 0) {
            put_slot_progress(slot, progress[size_t(from)]);
            ++kept;
            if (from != slot)
                report(event_level::info, device_name(from, after[slot].tag)
                                              + QStringLiteral(": continues as device %1").arg(slot + 1));
            if (before[from].log_active != after[slot].log_active)
                report(event_level::info, device_name(slot, after[slot].tag)
                                              + (after[slot].log_active ? QStringLiteral(": acquisition on")
                                                                        : QStringLiteral(": acquisition off")));
            continue;
        }
        // A new device, or one whose settings changed: it starts as at start-up.
        const QString left_out = prepare_device_slot(slot, problem_box);
        if (!left_out.isEmpty())
            report(event_level::problem, left_out);
        srv_stat.dev[slot] = t_dev_srv_stat{};
        if (after[slot].active) {
            ++added;
            report(event_level::info, device_name(slot, after[slot].tag)
                                          + QStringLiteral(": added, polled on %1, address %2, logged into %3")
                                                .arg(port_label(after[slot].com_num))
                                                .arg(after[slot].addr + 1)
                                                .arg(log_folder(slot)));
        }
    }
    QStringList problems = log_folder_problems();
    problems += device_port_problems();
    for (const QString& problem : problems)
        report(event_level::problem, problem);

    publishing.take_serial_numbers();
    app.start_service();
    report(event_level::info,
           QStringLiteral("settings read again: %1 devices continue, %2 new").arg(kept).arg(added));
    publishing.read_settings();
}

void quil_logger::stop(const QString& reason)
{
    if (!running)
        return;
    running = false;
    watch_timer.stop();
    watchdog_timer.stop();
    watchdog.stopping();
    report(event_level::info, QStringLiteral("stopping (%1)").arg(reason));
    disks.stop();
    app.stop_service();
    watch();   // a folder that failed or recovered at the last append
    // Every line is in the logs now: publishing sends what it can of them.
    publishing.stop();
    bool all_written = true;
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const qsizetype waiting = pending_log_bytes(slot);
        if (waiting == 0)
            continue;
        all_written = false;
        report(event_level::problem, device_name(slot, common_setup.dev_conn[slot].tag)
                                         + QStringLiteral(": %1 log lines could not be written and are lost")
                                               .arg(waiting / LOG_LINE_STRIDE));
    }
    report(event_level::info, all_written ? QStringLiteral("stopped, every log line written")
                                          : QStringLiteral("stopped"));
}
