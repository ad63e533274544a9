#include "model/day_clock.h"

#include <QDateTime>
#include <atomic>

namespace {
std::atomic<const day_clock_source*> installed_source{nullptr};
}

t_clock_reading clock_now()
{
    if (const day_clock_source* source = installed_source.load(std::memory_order_acquire))
        return source->now();
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date(), now.time().msecsSinceStartOfDay()};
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
