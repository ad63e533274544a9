/*
 * Keeps the day logs' disk budget on the owner's thread. read_settings loads logging.conf and sets
 * the schedule to zero, so the next tick starts an upkeep pass. Each tick refreshes the folder
 * forecasts, collects their daily warnings and the result of a pass that ended, and starts a new
 * pass on runner_ when one is due or the device list has changed. upkeep_job builds each pass from
 * the active slots and gives it publishing_needs_day to decide which days must stay.
 * next_upkeep_ms_ is the schedule: empty means stopped, and any value not above now means due.
 */
#include "app/disk_budget.h"

#include "files/cfg_text_file.h"
#include "files/log_file_name.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/register_map.h"
#include "publish/publish_cursor.h"
#include "publish/publish_settings.h"

#include <QDir>

#include <algorithm>

disk_budget::~disk_budget()
{
    // Only the runner is stopped here; the schedule is not cleared as stop() clears it, because no
    // tick follows.
    runner_.stop();
}

QString disk_budget::read_settings()
{
    const t_log_upkeep_settings_read read = read_log_upkeep_settings(settings_folder());
    settings_ = read.settings;
    // Zero is below any now_ms, so the next tick finds a pass due; this also re-arms a schedule
    // that stop() emptied.
    next_upkeep_ms_ = 0;
    return read.problem;
}

t_upkeep_job disk_budget::upkeep_job(QDate today) const
{
    t_upkeep_job job;
    job.today = today;
    job.settings = settings_;
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const t_dev_conn& c = common_setup.dev_conn[slot];
        if (!c.active)
            continue;
        // The serial number comes from the device's status registers, so a slot whose device has
        // not answered yet may give another stem.
        const QString serial = serial_number_text(m_stat.dev_stat[slot].read_stat + STAT_SERNUM);
        const t_upkeep_device d{log_folder(slot), log_file_stem(c.tag, serial)};
        // Two active slots with the same folder and stem give one entry, so a pass looks after
        // those files only once.
        if (std::find(job.devices.begin(), job.devices.end(), d) == job.devices.end())
            job.devices.push_back(d);
    }
    // The lambda holds its own copy of the folder and today because it runs on the pass's thread;
    // each call reads publishing.conf again.
    job.needed_for_publishing = [folder = settings_folder(), today](const QString& stem, QDate day) {
        return publishing_needs_day(folder, stem, day, today);
    };
    job.on_line = upkeep_out_;
    return job;
}

disk_budget::t_lines disk_budget::tick()
{
    t_lines lines;
    const t_clock_reading now = clock_now();
    // A Julian day number times MS_PER_DAY plus the milliseconds of the day gives one count that
    // keeps rising across midnight, unlike ms_of_day alone.
    const int64_t now_ms = now.date.toJulianDay() * MS_PER_DAY + now.ms_of_day;
    forecasts_.update(now_ms, settings_);
    const QString settings_file = QDir::toNativeSeparators(log_upkeep_settings_path(settings_folder()));
    for (const t_folder_forecast& f : forecasts_.take_daily_warnings(now.date))
        lines.problems << QStringLiteral("log folder %1 is %2: %3")
                              .arg(QDir::toNativeSeparators(f.folder), forecast_text(f),
                                   forecast_advice(settings_, settings_file));
    const t_upkeep_result done = runner_.take_result();
    // A finished pass is recorded for last_pass() even when its lines already went out through
    // upkeep_out_.
    if (done.passes > 0) {
        last_pass_ = {QDateTime::currentDateTime(), done.done, done.problems};
        // With upkeep_out_ set, each line was reported as the pass made it, so adding it here
        // would report it twice.
        if (!upkeep_out_) {
            lines.info += done.done;
            lines.problems += done.problems;
        }
    }
    // A clock set back does not hold the upkeep off for long.
    if (next_upkeep_ms_ && *next_upkeep_ms_ > now_ms + UPKEEP_INTERVAL_MS)
        next_upkeep_ms_ = now_ms;
    // An empty schedule means stop() was called: forecasts and results still come in, but no pass
    // starts.
    if (!next_upkeep_ms_)
        return lines;
    // The job is built on every tick only so its device list can be compared with that of the last
    // pass started.
    t_upkeep_job job = upkeep_job(now.date);
    // Another device list: its folders are looked after now.
    if (job.devices != upkept_)
        next_upkeep_ms_ = now_ms;
    // While a pass is still busy the due time stays as it is, so the next tick tries again.
    if (!runner_.busy() && now_ms >= *next_upkeep_ms_) {
        upkept_ = job.devices;
        runner_.start(std::move(job));
        // The next pass is counted from this start: now_ms 1,000 gives 3,601,000.
        next_upkeep_ms_ = now_ms + UPKEEP_INTERVAL_MS;
    }
    return lines;
}

QString upkeep_pass_text(const disk_budget::t_last_pass& pass, bool running)
{
    QStringList text;
    if (running)
        text << QStringLiteral("A pass runs now.");
    if (!pass.ended.isValid()) {
        if (!running)
            text << QStringLiteral("No pass has ended yet.");
        return text.join(u'\n');
    }
    // The counts rest on the wording of the upkeep's lines: a done line containing " compressed ("
    // or " removed (" counts as one day.
    const qsizetype compressed = pass.done.filter(QStringLiteral(" compressed (")).size();
    const qsizetype removed = pass.done.filter(QStringLiteral(" removed (")).size();
    // One gives the singular ("1 day"), anything else the plural with its number ("0 days", "3
    // days").
    const auto count = [](qsizetype n, const char* one, const char* many) {
        return n == 1 ? QStringLiteral("1 %1").arg(QLatin1String(one)) : QStringLiteral("%1 %2").arg(n).arg(QLatin1String(many));
    };
    text << QStringLiteral("Last pass ended %1: %2 compressed, %3 removed, %4.")
                .arg(pass.ended.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), count(compressed, "day", "days"),
                     count(removed, "day", "days"),
                     pass.problems.isEmpty() ? QStringLiteral("no problem")
                                             : count(pass.problems.size(), "problem", "problems"));
    // Problems come before the work lines, after the summary.
    text += pass.problems;
    text += pass.done;
    return text.join(u'\n');
}

bool publishing_needs_day(const QString& settings_folder, const QString& stem, QDate day, QDate today)
{
    const t_publish_settings_read read = read_publish_settings(settings_folder);
    // With publishing settings that cannot be read, no day may be removed.
    if (read.status != publish_settings_status::ok)
        return true;
    // With 7 backlog days and today's Julian day 100, day 93 is still needed and day 92 no longer.
    if (!read.settings.enabled || day < today.addDays(-read.settings.backlog_days))
        return false;
    const std::optional<t_publish_cursor> cursor = publish_cursor_store(settings_folder).load(stem);
    // A device with no cursor needs every day in the backlog; a cursor still on `day` has not
    // passed it.
    return !cursor || cursor->day <= day;
}
