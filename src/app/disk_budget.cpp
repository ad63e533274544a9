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
    runner_.stop();
}

QString disk_budget::read_settings()
{
    const t_log_upkeep_settings_read read = read_log_upkeep_settings(settings_folder());
    settings_ = read.settings;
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
        const QString serial = serial_number_text(m_stat.dev_stat[slot].read_stat + STAT_SERNUM);
        const t_upkeep_device d{log_folder(slot), log_file_stem(c.tag, serial)};
        if (std::find(job.devices.begin(), job.devices.end(), d) == job.devices.end())
            job.devices.push_back(d);
    }
    job.needed_for_publishing = [folder = settings_folder(), today](const QString& stem, QDate day) {
        return publishing_needs_day(folder, stem, day, today);
    };
    return job;
}

disk_budget::t_lines disk_budget::tick()
{
    t_lines lines;
    const t_clock_reading now = clock_now();
    const int64_t now_ms = now.date.toJulianDay() * MS_PER_DAY + now.ms_of_day;
    forecasts_.update(now_ms, settings_.warn_days);
    for (const t_folder_forecast& f : forecasts_.take_daily_warnings(now.date))
        lines.problems << QStringLiteral("log folder %1 is %2: make room, or let old days be compressed or "
                                         "removed (%3)")
                              .arg(QDir::toNativeSeparators(f.folder), forecast_text(f),
                                   QDir::toNativeSeparators(log_upkeep_settings_path(settings_folder())));
    const t_upkeep_result done = runner_.take_result();
    lines.info += done.done;
    lines.problems += done.problems;
    // A clock set back does not hold the upkeep off for long.
    if (next_upkeep_ms_ && *next_upkeep_ms_ > now_ms + UPKEEP_INTERVAL_MS)
        next_upkeep_ms_ = now_ms;
    if (!runner_.busy() && next_upkeep_ms_ && now_ms >= *next_upkeep_ms_) {
        runner_.start(upkeep_job(now.date));
        next_upkeep_ms_ = now_ms + UPKEEP_INTERVAL_MS;
    }
    return lines;
}

bool publishing_needs_day(const QString& settings_folder, const QString& stem, QDate day, QDate today)
{
    const t_publish_settings_read read = read_publish_settings(settings_folder);
    if (read.status != publish_settings_status::ok)
        return true;
    if (!read.settings.enabled || day < today.addDays(-read.settings.backlog_days))
        return false;
    const std::optional<t_publish_cursor> cursor = publish_cursor_store(settings_folder).load(stem);
    return !cursor || cursor->day <= day;
}
