/*
 * Forecasts, for each folder that active logging slots write to, how soon its disk fills. update
 * groups the slots by folder and rescans each folder at most every SCAN_MS, adding up the bytes
 * written to uncompressed logs. folder_growth turns that total into a rate over a sliding window,
 * and complete_forecast combines rate, free space and upkeep limits into either a bound or the
 * days left. The lookups by slot, the once-a-day warnings and the text functions all read the
 * forecasts that the last update left.
 */
#include "files/disk_forecast.h"

#include "files/log_file_name.h"
#include "files/log_gzip.h"
#include "files/log_upkeep.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "model/sample_timing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

#include <cmath>

void folder_growth::observe(int64_t now_ms, int64_t written)
{
    // A clock set back starts the measuring again.
    if (any_ && now_ms < newest_.ms)
        points_.clear();
    newest_ = {now_ms, written};
    any_ = true;
    // A point is kept only once SAMPLE_MS have passed since the last kept one; newest_ always
    // holds the latest reading.
    if (points_.empty() || now_ms - points_.back().ms >= SAMPLE_MS)
        points_.push_back(newest_);
    // The oldest point goes only while the second one is at least MAX_SPAN_MS old, so the window
    // can run past MAX_SPAN_MS by up to one sample's spacing.
    while (points_.size() > 1 && now_ms - points_[1].ms >= MAX_SPAN_MS)
        points_.pop_front();
}

std::optional<double> folder_growth::bytes_per_day() const
{
    if (points_.empty())
        return std::nullopt;
    const t_point& first = points_.front();
    const int64_t span = newest_.ms - first.ms;
    if (span < MIN_SPAN_MS)
        return std::nullopt;
    // Scaled from the window to a day: 2 MB written over half a day gives 4 MB a day.
    return double(newest_.written - first.written) * double(MS_PER_DAY) / double(span);
}

int64_t folder_free_bytes(const QString& folder)
{
    struct statvfs st {};
    if (statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    // The blocks free to an unprivileged user times the fragment size; -1 on failure makes
    // complete_forecast give no forecast.
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

disk_forecasts::disk_forecasts()
    : free_space_(folder_free_bytes)
{
}

void disk_forecasts::scan(const QString& folder, t_folder_state& state)
{
    const QString plain_end = QStringLiteral(".") + QLatin1String(LOG_FILE_EXT);
    const QString gz_end = plain_end + QLatin1String(COMPRESSED_LOG_SUFFIX);
    // The first scan only records the sizes of the logs.
    const bool first = !state.scanned_ms.has_value();
    std::map<QString, int64_t> plain;
    int64_t total = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*") + plain_end, QStringLiteral("*") + gz_end}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : files) {
        const int64_t size = info.size();
        total += size;
        if (!info.fileName().endsWith(plain_end))
            continue;   // a compressed day does not grow
        plain[info.fileName()] = size;
        if (first)
            continue;   // what was there at the start is no growth
        const auto was = state.plain_sizes.find(info.fileName());
        // A new file counts in full, a grown one by its growth, a shrunken one as nothing: 1000 to
        // 1500 bytes adds 500, 1500 to 200 adds 0.
        state.written += was == state.plain_sizes.end() ? size : std::max<int64_t>(0, size - was->second);
    }
    // Replacing the map forgets files that were compressed or removed, so a file that shows up
    // again counts as new.
    state.plain_sizes = std::move(plain);
    state.logs_bytes = total;
}

void disk_forecasts::update(int64_t now_ms, const t_log_upkeep_settings& settings)
{
    std::map<QString, int> polled;   // folder -> devices logging there
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const t_dev_conn& c = common_setup.dev_conn[slot];
        if (!c.active || !c.log_active) {
            folder_of_[slot].clear();
            continue;
        }
        const QString folder = log_folder(slot);
        folder_of_[slot] = folder;
        ++polled[folder];
        // operator[] creates the state of a folder newly in use.
        folders_[folder];
    }
    for (auto it = folders_.begin(); it != folders_.end();) {
        const auto devices = polled.find(it->first);
        if (devices == polled.end()) {
            // A folder that no slot logs to any more is dropped along with its measured growth.
            it = folders_.erase(it);
            continue;
        }
        t_folder_state& state = it->second;
        // A clock set back looks again at once.
        if (!state.scanned_ms || now_ms - *state.scanned_ms >= SCAN_MS || now_ms < *state.scanned_ms) {
            scan(it->first, state);
            state.scanned_ms = now_ms;
        }
        state.growth.observe(now_ms, state.written);
        t_folder_forecast& f = state.forecast;
        f.folder = it->first;
        f.free_bytes = free_space_(it->first);
        const std::optional<double> measured = state.growth.bytes_per_day();
        f.measured = measured.has_value();
        // Until a rate is measured, each device is assumed to write a full day of lines, a bound
        // that forecast_text marks with "at most".
        f.bytes_per_day = measured.value_or(double(devices->second) * SLOTS_PER_DAY * LOG_LINE_STRIDE);
        f.logs_bytes = state.logs_bytes;
        complete_forecast(f, settings);
        ++it;
    }
}

void complete_forecast(t_folder_forecast& f, const t_log_upkeep_settings& settings)
{
    f.kept_under.reset();
    f.bounded = false;
    f.days_left.reset();
    f.warn = false;
    // Unknown free space or no growth: no bound, no days left, no warning.
    if (f.free_bytes < 0 || f.bytes_per_day <= 0)
        return;
    // Today's and yesterday's logs are never removed: the folder holds at
    // least two days of the growth whatever the settings say.
    const double least = double(UPKEEP_MIN_AGE_DAYS) * f.bytes_per_day;
    if (settings.keep_days > 0)
        f.kept_under = std::max(least, double(settings.keep_days) * f.bytes_per_day);
    if (settings.max_folder_mb > 0) {
        const double limit = std::max(least, double(settings.max_folder_mb) * 1e6);
        // With both limits set, the tighter one wins: 30 days at 1 MB a day (30 MB) against 20 MB
        // gives 20 MB.
        f.kept_under = f.kept_under ? std::min(*f.kept_under, limit) : limit;
    }
    // Bounded when the capped folder fits in what the logs now take plus the free space; days_left
    // then stays empty.
    if (f.kept_under && *f.kept_under <= double(f.logs_bytes) + double(f.free_bytes)) {
        f.bounded = true;
        return;
    }
    f.days_left = double(f.free_bytes) / f.bytes_per_day;
    // Free 5 MB at 1 MB a day gives 5 days, which with warn_days 7 warns.
    f.warn = *f.days_left < double(settings.warn_days);
}

const t_folder_forecast* disk_forecasts::forecast_of(int slot) const
{
    if (slot < 0 || slot >= DEV_COUNT || folder_of_[slot].isEmpty())
        return nullptr;
    const auto it = folders_.find(folder_of_[slot]);
    return it == folders_.end() ? nullptr : &it->second.forecast;
}

std::optional<int> disk_forecasts::days_left(int slot) const
{
    const t_folder_forecast* f = forecast_of(slot);
    if (!f || !f->days_left)
        return std::nullopt;
    // Rounded down: 2.9 days shows as 2.
    return int(std::floor(*f->days_left));
}

std::vector<t_folder_forecast> disk_forecasts::take_daily_warnings(QDate day)
{
    std::vector<t_folder_forecast> due;
    for (auto& [folder, state] : folders_) {
        // Each warning folder is handed out at most once per day given; a folder dropped by update
        // forgets its warned_on.
        if (state.forecast.warn && state.warned_on != day) {
            state.warned_on = day;
            due.push_back(state.forecast);
        }
    }
    return due;
}

QString forecast_days_text(double days)
{
    if (days < 1) {
        // 0.1 days is 2.4 hours, shown as "about 2 hours".
        const int hours = int(std::floor(days * 24));
        return hours < 1 ? QStringLiteral("less than a day (less than an hour)")
               : hours == 1 ? QStringLiteral("less than a day (about 1 hour)")
                            : QStringLiteral("less than a day (about %1 hours)").arg(hours);
    }
    const int whole = int(std::floor(days));
    return whole == 1 ? QStringLiteral("about 1 day") : QStringLiteral("about %1 days").arg(whole);
}

QString forecast_text(const t_folder_forecast& f)
{
    constexpr double MB = 1e6;
    return QStringLiteral("full in %1 (%2 MB free, the logs grow by %3 MB a day%4)")
        .arg(forecast_days_text(f.days_left.value_or(0)))
        .arg(double(f.free_bytes) / MB, 0, 'f', 1)
        .arg(f.bytes_per_day / MB, 0, 'f', 1)
        .arg(f.measured ? QString() : QStringLiteral(" at most"));
}

QString forecast_advice(const t_log_upkeep_settings& settings, const QString& settings_file)
{
    const QString where = QStringLiteral("quil-config's Connected devices > Log files..., or %1").arg(settings_file);
    // When a limit is already set the advice is to tighten it; otherwise it is to turn upkeep on.
    if (settings.keep_days > 0 || settings.max_folder_mb > 0)
        return QStringLiteral("make room, or keep fewer days or megabytes of logs (%1)").arg(where);
    return QStringLiteral("make room, or let old days be compressed or removed (%1)").arg(where);
}
