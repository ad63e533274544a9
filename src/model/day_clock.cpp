#include "model/day_clock.h"

#include <QDateTime>
#include <atomic>

namespace {
std::atomic<const day_clock_source*> installed_source{nullptr};

constexpr int64_t MS_PER_MINUTE = 60 * 1000;

// The local offset from UTC, looked up once per minute of UTC: the lookup
// asks the C library, which checks the system's time zone file with a
// system call each time, and the service reads the clock at every poll.
// Time zones change their offset on whole minutes, so an offset taken
// within a minute holds for the whole of it. Packed as minute * 2^20 +
// offset in seconds + 2^19 (offsets stay within +-14 h).
constexpr int64_t OFFSET_BIAS = int64_t(1) << 19;
std::atomic<int64_t> cached_offset{-1};

int64_t local_offset_ms(int64_t utc_ms)
{
    const int64_t minute = utc_ms / MS_PER_MINUTE;
    const int64_t cached = cached_offset.load(std::memory_order_relaxed);
    if (cached >= 0 && (cached >> 20) == minute)
        return ((cached & ((int64_t(1) << 20) - 1)) - OFFSET_BIAS) * 1000;
    const int64_t offset_s = QDateTime::fromMSecsSinceEpoch(utc_ms).offsetFromUtc();
    cached_offset.store((minute << 20) | (offset_s + OFFSET_BIAS), std::memory_order_relaxed);
    return offset_s * 1000;
}

}

t_clock_reading clock_reading_at(int64_t utc_ms)
{
    const int64_t local_ms = utc_ms + local_offset_ms(utc_ms);
    // 1970-01-01 is Julian day 2440588.
    const int64_t day = local_ms >= 0 ? local_ms / MS_PER_DAY : (local_ms - MS_PER_DAY + 1) / MS_PER_DAY;
    return {QDate::fromJulianDay(2440588 + day), int32_t(local_ms - day * MS_PER_DAY)};
}

t_clock_reading clock_now()
{
    if (const day_clock_source* source = installed_source.load(std::memory_order_acquire))
        return source->now();
    return clock_reading_at(QDateTime::currentMSecsSinceEpoch());
}

QDate clock_today() { return clock_now().date; }

void set_clock_source(const day_clock_source* source)
{
    installed_source.store(source, std::memory_order_release);
}

t_clock_reading manual_clock::now() const
{
    // Read ms first: a concurrent set() writes the day first, so a reader never
    // pairs a new time of day with a day that is two days off.
    const int32_t ms = ms_.load();
    return {QDate::fromJulianDay(julian_day_.load()), ms};
}

void manual_clock::set(QDate date, int32_t ms_of_day)
{
    julian_day_.store(date.toJulianDay());
    ms_.store(ms_of_day);
}

void manual_clock::advance_ms(int64_t ms)
{
    int64_t total = julian_day_.load() * MS_PER_DAY + ms_.load() + ms;
    int64_t day = total / MS_PER_DAY;
    int64_t rest = total % MS_PER_DAY;
    if (rest < 0) { rest += MS_PER_DAY; --day; }
    julian_day_.store(day);
    ms_.store(static_cast<int32_t>(rest));
}
