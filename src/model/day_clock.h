#pragma once
// The local date and time of day as the program sees it. Acquisition, log file
// names and slot resets take the time from here, so tests can put the program
// at midnight, step the clock back or let it drift without waiting.

#include "model/sample_timing.h"

#include <QDate>
#include <atomic>
#include <cstdint>

struct t_clock_reading {
    QDate date;          // local calendar day
    int32_t ms_of_day;   // local milliseconds since midnight, 0..86399999
};

class day_clock_source {
public:
    virtual ~day_clock_source() = default;
    virtual t_clock_reading now() const = 0;
};

// The current reading: the installed source, or the system's local time.
t_clock_reading clock_now();
// The local reading of the moment `utc_ms` (milliseconds since 1970 UTC) as
// clock_now() makes it from the system clock: with the local offset of that
// moment's minute, looked up once per minute.
t_clock_reading clock_reading_at(int64_t utc_ms);
QDate clock_today();
// Sample slot of a reading: milliseconds since midnight div 200.
inline int32_t clock_slot(const t_clock_reading& r) { return r.ms_of_day / SAMPLE_PERIOD_MS; }

// Installs a source (nullptr restores the system clock). The source must outlive
// its installation; swapping is safe while the service thread reads the clock.
void set_clock_source(const day_clock_source* source);

// A clock for tests: stays where it is set.
class manual_clock : public day_clock_source {
public:
    manual_clock(QDate date, int32_t ms_of_day) { set(date, ms_of_day); }
    t_clock_reading now() const override;
    void set(QDate date, int32_t ms_of_day);
    // Moves forward (or back) by ms, crossing midnight into the next/previous day.
    void advance_ms(int64_t ms);

private:
    std::atomic<int64_t> julian_day_;
    std::atomic<int32_t> ms_;
};
