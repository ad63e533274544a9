// The system clock's local reading, which looks the local offset up once per
// minute, against Qt's own conversion of every moment to local time (the
// independent truth), in a zone with summer time: through both changes of
// the offset and around midnight, moment by moment in the order the service
// reads the clock.

#include "model/day_clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Sets TZ for the test's duration (the C library and Qt's local time follow it).
class zone_for_test {
public:
    explicit zone_for_test(const char* zone)
    {
        if (const char* was = std::getenv("TZ")) {
            before_ = was;
            had_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~zone_for_test()
    {
        if (had_)
            setenv("TZ", before_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string before_;
    bool had_ = false;
};

TEST(DayClock, LocalReadingFollowsTheOffsetChangesOfTheZoneToTheMillisecond)
{
    if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin")))
        GTEST_SKIP() << "no time zone data";
    const zone_for_test zone("Europe/Berlin");
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
    };
    // Runs of moments read one after the other, as the service reads the clock.
    const struct {
        const char* what;
        int64_t from;
        int64_t step_ms;
        int count;
    } runs[] = {
        {"summer time begins at 01:00 UTC", utc(2024, 3, 31, 0, 59, 58, 0), 200, 20},
        {"summer time ends at 01:00 UTC", utc(2024, 10, 27, 0, 59, 58, 0), 200, 20},
        {"local midnight in winter", utc(2024, 1, 15, 22, 59, 59, 0), 100, 30},
        {"local midnight in summer", utc(2024, 7, 1, 21, 59, 59, 500), 100, 30},
        {"minutes in a row", utc(2024, 3, 31, 0, 55, 0, 0), 61000, 10},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        for (int i = 0; i < run.count; ++i) {
            const int64_t at = run.from + int64_t(i) * run.step_ms;
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(at);
            const t_clock_reading r = clock_reading_at(at);
            ASSERT_EQ(r.date, local.date()) << at;
            ASSERT_EQ(r.ms_of_day, local.time().msecsSinceStartOfDay()) << at;
        }
    }
}

TEST(DayClock, ReadingNowIsTheSystemsLocalTime)
{
    set_clock_source(nullptr);
    const QDateTime before = QDateTime::currentDateTime();
    const t_clock_reading now = clock_now();
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime read(now.date, QTime::fromMSecsSinceStartOfDay(now.ms_of_day));
    EXPECT_LE(before.msecsTo(read), before.msecsTo(after) + 1);
    EXPECT_GE(before.msecsTo(read), -1);
}

} // namespace
