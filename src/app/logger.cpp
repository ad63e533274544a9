/*
 * Runs the logger without a window around application. start prepares the folders, reads the
 * settings while leaving damaged files in place, puts back lines kept at the last stop, loads the
 * device slots, reports them, then starts the service, publishing and two timers. Each second
 * watch gathers one t_slot_watch per slot and hands them to the event watcher, the disk budget,
 * the logger log state file and publishing; the watchdog timer checks that the service loop's
 * cycle count moves. reload stops the service and matches the old slots to the new ones, so
 * continuing devices keep their progress. stop ends upkeep, service and publishing in that order
 * and keeps unwritten lines for the next start.
 */
#include "app/logger.h"

#include "app/shared_transmitters.h"
#include "app/slot_match.h"
#include "app/slot_progress.h"
#include "comm/port_problem.h"
#include "files/app_data_dir.h"
#include "files/cfg_text_file.h"
#include "files/device_init.h"
#include "files/file_error_report.h"
#include "files/log_file_name.h"
#include "files/kept_log_lines.h"
#include "files/log_files.h"
#include "files/logger_log_state.h"
#include "files/log_line.h"
#include "files/log_folder.h"
#include "files/program_instance.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "model/day_history.h"
#include "model/register_map.h"
#include "model/shared_access.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace {

// The period of watch(), which also drives the disk budget's tick and publishing's watch.
constexpr int WATCH_INTERVAL_MS = 1000;

QString settings_path()
{
    return cfg_file_path(SETTINGS_FILE_NAME);
}

// The sink called from one thread at a time: the upkeep's thread reports
// its lines as it makes them, beside the logger's own thread.
quil_logger::event_sink one_at_a_time(quil_logger::event_sink sink)
{
    // The mutex lives in a shared_ptr so that every copy of the returned function locks the same
    // one.
    auto lock = std::make_shared<std::mutex>();
    return [sink = std::move(sink), lock](const logger_event& event) {
        const std::lock_guard hold(*lock);
        sink(event);
    };
}

} // namespace

quil_logger::quil_logger(const logger_options& opts, event_sink event_out)
    : options(opts)
    , sink(one_at_a_time(std::move(event_out)))
    , publishing(sink)
{
    // The watch timer starts only in start(), after the service runs.
    watch_timer.setInterval(WATCH_INTERVAL_MS);
    QObject::connect(&watch_timer, &QTimer::timeout, [this] { watch(); });
    // The watchdog timer gets its interval here but runs only when start() finds that interval
    // above zero.
    watchdog_timer.setInterval(watchdog.check_interval());
    QObject::connect(&watchdog_timer, &QTimer::timeout, [this] { check_service_loop(); });
}

quil_logger::~quil_logger()
{
    // stop() returns at once when start() failed or stop() already ran.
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
    // Any text in the file means it can be read and there is no problem; the state is looked at
    // only otherwise.
    if (!load_text_file(settings_path(), &state, &damage).isEmpty())
        return {};
    switch (state) {
    case text_file_state::damaged:
        return QStringLiteral("settings file %1 is damaged (%2); it is left for quil-config, which sets it aside "
                              "and tells the operator")
            .arg(settings_path(), damage);
    case text_file_state::missing:
        return QStringLiteral("no settings file %1").arg(settings_path());
    // An intact file with no text in it.
    case text_file_state::intact:
        return QStringLiteral("settings file %1 is empty").arg(settings_path());
    // Unreadable falls through to the general text below the switch.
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

    // The instance names the settings folder (unless one is given) and the
    // publishing defaults.
    set_program_instance(options.instance);
    // A given settings folder must already exist; the logger does not create it and stops with
    // false.
    if (!options.settings_dir.isEmpty()) {
        if (!QFileInfo(options.settings_dir).isDir()) {
            report(event_level::problem,
                   QStringLiteral("settings folder %1 does not exist").arg(options.settings_dir));
            return false;
        }
        set_settings_folder(options.settings_dir);
    }
    // With no work folders nothing has been started, so returning false leaves nothing to undo.
    if (!app.prepare_folders()) {
        report(event_level::problem,
               QStringLiteral("cannot create the work folders under %1").arg(app_data_dir()));
        return false;
    }
    // Taken before read_settings so the report names the file as it was found; the logger still
    // starts, and reload can read the file later.
    const QString settings_missing = settings_problem();
    t_settings_extra extra;
    // Leave: the logger never moves a damaged file; quil-config sets it aside.
    const std::vector<t_set_aside_file> damaged = app.read_settings(extra, damaged_cfg_file::leave);
    report_damaged(damaged);
    if (!settings_missing.isEmpty())
        report(event_level::problem,
               settings_missing + QStringLiteral(": no device to log until the settings are read again"));
    // Before prepare_devices reads today's logs, so lines put back into a day log are in it when
    // it is read.
    put_back_kept_lines_of_last_stop();
    const error_box problem_box = [this](const QString& text) { report(event_level::problem, text); };
    for (const QString& problem : app.prepare_devices(problem_box))
        report(event_level::problem, problem);

    const QString who = options.instance.isEmpty()
                            ? logger_version_text()
                            : QStringLiteral("%1 (instance %2)").arg(logger_version_text(), options.instance);
    report(event_level::info, QStringLiteral("%1 started, settings %2").arg(who, settings_path()));
    report_devices();
    for (const QString& problem : shared_transmitter_problems())
        report(event_level::problem, problem);
    // Read before the service starts; the schedule it sets to zero lets the first tick start an
    // upkeep pass.
    read_upkeep_settings();
    publishing.take_serial_numbers();
    app.start_service();
    running = true;
    publishing.read_settings();
    watch_timer.start();
    // The current cycle count is the watchdog's starting point for its first check.
    watchdog.ready(shared_load(srv_stat.cycle_cnt));
    // An interval of zero leaves the watchdog timer off.
    if (watchdog.check_interval().count() > 0)
        watchdog_timer.start();
    return true;
}

void quil_logger::put_back_kept_lines_of_last_stop()
{
    // Lines put back are an info event; lines that could not be put back stay in the kept file,
    // and the reason is a problem event.
    for (const t_kept_lines_outcome& kept : put_back_kept_lines()) {
        const QString file = QDir::toNativeSeparators(kept.kept_file);
        if (kept.put_back)
            report(event_level::info, QStringLiteral("%1 log lines kept in %2 at the last stop put into %3")
                                          .arg(kept.lines)
                                          .arg(file, QDir::toNativeSeparators(kept.day_log)));
        else
            report(event_level::problem,
                   QStringLiteral("%1 log lines kept in %2 at the last stop for %3 stay there: %4")
                       .arg(kept.lines)
                       .arg(file, QDir::toNativeSeparators(kept.day_log), kept.problem));
    }
}

void quil_logger::check_service_loop()
{
    // Only a change is reported: stalled when the count stops moving, runs_again when it moves
    // again; none says nothing.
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
        // The settings file is left out here; settings_problem() reports it.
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
    // Counts active devices with acquisition on; none of them gives one problem line.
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
        // The address is shown counted from 1, and the baud index is clamped so a value out of
        // range in the settings still names a rate of BAUD_RATES.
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
        // The watcher gets each slot's tag and its watch and returns the events of what changed
        // since its last update.
        watches[size_t(slot)] = watch_slot(slot);
        for (const logger_event& event : watcher.update(slot, tag, watches[size_t(slot)]))
            sink(event);
    }
    // The disk budget fills in days_left before publishing sees the watches.
    watch_disks(watches);
    tell_failing_logs(watches);
    publishing.watch(watches);
}

void quil_logger::tell_failing_logs(const std::array<t_slot_watch, DEV_COUNT>& watches)
{
    std::vector<t_failing_log> failing;
    // Only polled slots whose last append failed count as failing logs.
    for (const t_slot_watch& w : watches)
        if (w.polled && w.append_failed)
            failing.push_back({w.com_num, w.bus_address, w.append_problem});
    // An unchanged list is not written again, so the state file is written only when a log starts
    // or stops failing.
    if (failing == told_failing)
        return;
    // Tried again at the next watch when the file cannot be written.
    if (write_logger_log_state(failing))
        told_failing = std::move(failing);
}

void quil_logger::read_upkeep_settings()
{
    // Each day compressed or removed is in the journal as it happens.
    disks.report_upkeep_at_once([this](bool problem, const QString& line) {
        report(problem ? event_level::problem : event_level::info, line);
    });
    const QString problem = disks.read_settings();
    if (!problem.isEmpty())
        report(event_level::problem, problem);
}

void quil_logger::watch_disks(std::array<t_slot_watch, DEV_COUNT>& watches)
{
    const disk_budget::t_lines lines = disks.tick();
    // Each slot's forecast goes into its watch for the later readers of the watches.
    for (int slot = 0; slot < DEV_COUNT; ++slot)
        watches[size_t(slot)].disk_days_left = disks.days_left(slot);
    for (const QString& line : lines.info)
        report(event_level::info, line);
    for (const QString& line : lines.problems)
        report(event_level::problem, line);
}

void quil_logger::reload()
{
    // Before start() or after stop() there is no service to restart, so nothing is read.
    if (!running)
        return;
    // With no usable settings file the devices and service keep running unchanged; only
    // publishing's settings are read again.
    if (const QString problem = settings_problem(); !problem.isEmpty()) {
        report(event_level::problem, problem + QStringLiteral("; the devices stay as they were"));
        publishing.read_settings();
        return;
    }
    // The events of the devices as they were, before they change.
    watch();

    // The connections as they were, for matching them to the new list once the settings are read.
    t_dev_conn before[DEV_COUNT];
    std::copy_n(common_setup.dev_conn, DEV_COUNT, before);
    // Every buffered sample goes to its log; the slots then stand still.
    app.stop_service();
    std::array<t_slot_progress, DEV_COUNT> progress;
    // Taken after the service has stopped, so each slot's progress no longer changes.
    for (int slot = 0; slot < DEV_COUNT; ++slot)
        progress[size_t(slot)] = take_slot_progress(slot);

    t_settings_extra extra;
    report_damaged(app.read_settings(extra, damaged_cfg_file::leave));
    read_upkeep_settings();
    // For each new slot, the old slot its device came from, or -1 for a device that is new there.
    const std::array<int, DEV_COUNT> match = match_slots(before, common_setup.dev_conn);
    // The watcher's state of each slot moves with its device, so a moved device raises no new
    // events of its own.
    watcher.rearrange(match);
    report_departed(before, match);

    int kept = 0;
    int added = 0;
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const int from = match[size_t(slot)];
        if (from >= 0) {
            // A device that moved from slot 2 to slot 0 has match[0] == 2, so slot 0 gets
            // progress[2].
            continue_slot(slot, from, before[from], progress[size_t(from)]);
            ++kept;
        } else if (start_slot(slot)) {
            ++added;
        }
    }
    // The same checks that prepare_devices makes at start, repeated for the new list, with shared
    // transmitters added.
    QStringList problems = log_folder_problems();
    problems += device_port_problems();
    problems += shared_transmitter_problems();
    for (const QString& problem : problems)
        report(event_level::problem, problem);

    publishing.take_serial_numbers();
    app.start_service();
    // Continuing and new devices are those of the list; which of them are
    // logged from now on is their acquisition's, so the line says both.
    int acquiring = 0;
    int idle = 0;
    // Every active device falls into one of the two counts by its acquisition switch.
    for (const t_dev_conn& c : common_setup.dev_conn)
        if (c.active)
            ++(c.log_active ? acquiring : idle);
    // For example "settings read again: 3 devices continue, 1 new; 3 with acquisition on, 1 off";
    // the second half appears only when some device is off.
    QString line = QStringLiteral("settings read again: %1 devices continue, %2 new").arg(kept).arg(added);
    if (idle > 0)
        line += QStringLiteral("; %1 with acquisition on, %2 off").arg(acquiring).arg(idle);
    report(event_level::info, line);
    publishing.read_settings();
}

void quil_logger::report_departed(const t_dev_conn (&before)[DEV_COUNT], const std::array<int, DEV_COUNT>& match)
{
    std::array<bool, DEV_COUNT> continues{};
    // Marks each old slot that some new slot continues from.
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        if (match[size_t(slot)] >= 0)
            continues[size_t(match[size_t(slot)])] = true;
    }
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        // An active old device no new slot continues is reported once as removed or changed.
        if (before[slot].active && !continues[size_t(slot)])
            report(event_level::info, device_name(slot, before[slot].tag) + QStringLiteral(": removed or changed"));
    }
}

void quil_logger::continue_slot(int slot, int from, const t_dev_conn& was, const t_slot_progress& progress)
{
    const t_dev_conn& now = common_setup.dev_conn[slot];
    // The slot gets the progress its device had in its old slot.
    put_slot_progress(slot, progress);
    // A moved device is named by its old number and told its new one.
    if (from != slot)
        report(event_level::info, device_name(from, now.tag) + QStringLiteral(": continues as device %1").arg(slot + 1));
    if (was.log_active != now.log_active)
        report(event_level::info, device_name(slot, now.tag)
                                      + (now.log_active ? QStringLiteral(": acquisition on")
                                                        : QStringLiteral(": acquisition off")));
}

bool quil_logger::start_slot(int slot)
{
    const t_dev_conn& now = common_setup.dev_conn[slot];
    const error_box problem_box = [this](const QString& text) { report(event_level::problem, text); };
    // Resets the slot and loads its day log; the returned text names lines left out, and other
    // problems come through the box.
    const QString left_out = prepare_device_slot(slot, problem_box);
    if (!left_out.isEmpty())
        report(event_level::problem, left_out);
    // The slot's service counters start from zero, so a new device has none of its predecessor's.
    srv_stat.dev[slot] = t_dev_srv_stat{};
    if (!now.active)
        return false;
    report(event_level::info, device_name(slot, now.tag)
                                  + QStringLiteral(": added, polled on %1, address %2, logged into %3")
                                        .arg(port_label(now.com_num))
                                        .arg(now.addr + 1)
                                        .arg(log_folder(slot)));
    return true;
}

void quil_logger::stop(const QString& reason)
{
    // running guards against a second stop, for example stop() followed by the destructor.
    if (!running)
        return;
    running = false;
    watch_timer.stop();
    watchdog_timer.stop();
    watchdog.stopping();
    report(event_level::info, QStringLiteral("stopping (%1)").arg(reason));
    // Upkeep ends first, then the service is joined, which appends every pending line it can.
    disks.stop();
    app.stop_service();
    watch();   // a folder that failed or recovered at the last append
    // Every line is in the logs now: publishing sends what it can of them.
    publishing.stop();
    bool all_written = true;
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        // The slot's last append problem, added to each message about its unwritten lines.
        const QString problem = log_append_problem(slot);
        const QString name = device_name(slot, common_setup.dev_conn[slot].tag);
        // What the log folder did not take is kept elsewhere, not dropped.
        for (const t_waiting_lines& waiting : take_pending_log(slot)) {
            all_written = false;
            // Lines are whole strides: 3 × LOG_LINE_STRIDE bytes are 3 lines.
            const qsizetype lines = waiting.text.size() / LOG_LINE_STRIDE;
            const QString day_log = QDir::toNativeSeparators(waiting.day_log);
            const QString why = problem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problem);
            QString no_place;
            // An empty path means the lines could not be kept anywhere; no_place then says why.
            const QString kept = keep_log_lines(waiting.day_log, waiting.text, &no_place);
            if (!kept.isEmpty())
                report(event_level::problem,
                       name + QStringLiteral(": %1 log lines could not be written to %2%3; they are kept in %4 and "
                                             "put into the day log at the next start")
                                  .arg(lines)
                                  .arg(day_log, why, QDir::toNativeSeparators(kept)));
            else
                report(event_level::problem,
                       name + QStringLiteral(": %1 log lines could not be written to %2%3 and are lost: no place "
                                             "takes them (%4)")
                                  .arg(lines)
                                  .arg(day_log, why, no_place));
        }
    }
    // An empty state: after stop no log is reported as failing.
    write_logger_log_state({});
    report(event_level::info, all_written ? QStringLiteral("stopped, every log line written")
                                          : QStringLiteral("stopped"));
}
