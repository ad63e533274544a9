#include "files/disk_forecast.h"

#include "files/log_file_name.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "model/sample_timing.h"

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
    if (points_.empty() || now_ms - points_.back().ms >= SAMPLE_MS)
        points_.push_back(newest_);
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
    return double(newest_.written - first.written) * double(MS_PER_DAY) / double(span);
}

int64_t folder_free_bytes(const QString& folder)
{
    struct statvfs st {};
    if (statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

disk_forecasts::disk_forecasts()
    : free_space_(folder_free_bytes)
{
}

void disk_forecasts::update(int64_t now_ms, int warn_days)
{
    std::map<QString, int> polled;   // folder -> devices logging there
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const t_dev_conn& c = common_setup.dev_conn[slot];
        if (!c.active || !c.log_active) {
            folder_of_[slot].clear();
            seen_[slot] = {};
            continue;
        }
        const QString folder = log_folder(slot);
        folder_of_[slot] = folder;
        ++polled[folder];
        t_folder_state& state = folders_[folder];
        // The growth of the day log since the last look; a new day's log
        // (or another device in the slot) starts from nothing.
        const QString path = log_file_name(slot);
        const QFileInfo info(path);
        const int64_t size = info.exists() ? info.size() : 0;
        t_file_seen& seen = seen_[slot];
        if (seen.path == path)
            state.written += std::max<int64_t>(0, size - seen.size);
        else if (!seen.path.isEmpty())
            state.written += size;
        seen = {path, size};
    }
    for (auto it = folders_.begin(); it != folders_.end();) {
        const auto devices = polled.find(it->first);
        if (devices == polled.end()) {
            it = folders_.erase(it);
            continue;
        }
        t_folder_state& state = it->second;
        state.growth.observe(now_ms, state.written);
        t_folder_forecast& f = state.forecast;
        f.folder = it->first;
        f.free_bytes = free_space_(it->first);
        const std::optional<double> measured = state.growth.bytes_per_day();
        f.measured = measured.has_value();
        f.bytes_per_day = measured.value_or(double(devices->second) * SLOTS_PER_DAY * LOG_LINE_STRIDE);
        if (f.free_bytes < 0 || f.bytes_per_day <= 0)
            f.days_left.reset();
        else
            f.days_left = double(f.free_bytes) / f.bytes_per_day;
        f.warn = f.days_left && *f.days_left < double(warn_days);
        ++it;
    }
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
    return int(std::floor(*f->days_left));
}

std::vector<t_folder_forecast> disk_forecasts::take_daily_warnings(QDate day)
{
    std::vector<t_folder_forecast> due;
    for (auto& [folder, state] : folders_) {
        if (state.forecast.warn && state.warned_on != day) {
            state.warned_on = day;
            due.push_back(state.forecast);
        }
    }
    return due;
}

QString forecast_text(const t_folder_forecast& f)
{
    constexpr double MB = 1e6;
    const int days = f.days_left ? int(std::floor(*f.days_left)) : -1;
    return QStringLiteral("full in about %1 days (%2 MB free, the logs grow by %3 MB a day%4)")
        .arg(days)
        .arg(double(f.free_bytes) / MB, 0, 'f', 1)
        .arg(f.bytes_per_day / MB, 0, 'f', 1)
        .arg(f.measured ? QString() : QStringLiteral(" at most"));
}
