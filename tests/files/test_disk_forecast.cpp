// The forecast of a log folder on a real small file system (a tmpfs of a
// few megabytes the test mounts): the free space is read back by
// QStorageInfo, the growth is what the test appends to the device's day log.

#include "files/disk_forecast.h"
#include "files/log_file_name.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "support/small_file_system.h"

#include <QFile>

#include <optional>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int64_t MINUTE_MS = 60'000;
const QDate DAY(2026, 3, 5);
constexpr int64_t FULL_DAY_BYTES = int64_t(SLOTS_PER_DAY) * LOG_LINE_STRIDE;

class DiskForecast : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("logs"));
        fs = std::make_unique<small_file_system>(folder, 4'000'000);
        if (!fs->mounted())
            GTEST_SKIP() << fs->error().toStdString();
    }
    void TearDown() override
    {
        for (int s = 0; s < DEV_COUNT; ++s)
            common_setup.dev_conn[s] = t_dev_conn{};
    }

    void log_into_folder(int slot, const QString& tag)
    {
        t_dev_conn& c = common_setup.dev_conn[slot];
        c.active = true;
        c.log_active = true;
        c.tag = tag;
        c.log_dir = folder;
        m_stat.dev_stat[slot].last_date = DAY;
    }

    static void append_lines(const QString& path, int lines)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        const QByteArray line("00009F83000003E841480000\r\n");
        for (int i = 0; i < lines; ++i)
            ASSERT_EQ(f.write(line), line.size());
    }

    int64_t free_bytes() const { return QStorageInfo(folder).bytesAvailable(); }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<small_file_system> fs;
};

TEST_F(DiskForecast, UntilTenMinutesAreMeasuredEachPolledDeviceCountsAFullDay)
{
    log_into_folder(0, QStringLiteral("Dryer A"));
    log_into_folder(3, QStringLiteral("Dryer B"));
    common_setup.dev_conn[5].active = true;   // acquisition off: not counted
    common_setup.dev_conn[5].log_dir = folder;
    disk_forecasts forecasts;
    forecasts.update(0, t_log_upkeep_settings{});
    const t_folder_forecast* f = forecasts.forecast_of(3);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(forecasts.forecast_of(5), nullptr);
    EXPECT_FALSE(f->measured);
    EXPECT_EQ(f->bytes_per_day, double(2 * FULL_DAY_BYTES));
    // Four megabytes last a fraction of a day for two devices.
    EXPECT_EQ(forecasts.days_left(0), 0);
    EXPECT_TRUE(f->warn);
}

TEST_F(DiskForecast, AFolderThatFillsIsWarnedAboutOnceADayBeforeItIsFull)
{
    log_into_folder(0, QStringLiteral("Dryer A"));
    const QString log = log_file_name(0);
    ASSERT_TRUE(log.startsWith(folder));
    disk_forecasts forecasts;
    constexpr int WARN_DAYS = 3;
    t_log_upkeep_settings warn;
    warn.warn_days = WARN_DAYS;
    int64_t now = 0;
    // 26 lines a minute: 676 bytes, 973,440 bytes a day.
    for (int minute = 0; minute <= 10; ++minute, now += MINUTE_MS) {
        if (minute > 0)
            append_lines(log, 26);
        forecasts.update(now, warn);
    }
    const t_folder_forecast* f = forecasts.forecast_of(0);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->measured);
    EXPECT_DOUBLE_EQ(f->bytes_per_day, 973'440.0);
    ASSERT_TRUE(f->days_left.has_value());
    EXPECT_NEAR(*f->days_left, double(free_bytes()) / 973'440.0, 0.01);
    EXPECT_GT(*f->days_left, double(WARN_DAYS));
    EXPECT_FALSE(f->warn);
    EXPECT_TRUE(forecasts.take_daily_warnings(DAY).empty());

    // Another program takes two megabytes: the same growth fills the rest
    // within the warning days, and the folder says so while it has room.
    {
        QFile filler(folder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        ASSERT_EQ(filler.write(QByteArray(2'000'000, 'x')), 2'000'000);
    }
    append_lines(log, 26);
    forecasts.update(now, warn);
    ASSERT_GT(free_bytes(), 0);
    EXPECT_TRUE(f->warn);
    EXPECT_LT(*f->days_left, double(WARN_DAYS));
    EXPECT_EQ(forecasts.days_left(0), int(double(free_bytes()) / f->bytes_per_day));
    const std::vector<t_folder_forecast> warned = forecasts.take_daily_warnings(DAY);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].folder, folder);
    EXPECT_TRUE(forecast_text(warned[0]).startsWith(QStringLiteral("full in about 2 days")))
        << forecast_text(warned[0]).toStdString();
    // Once a day.
    forecasts.update(now + MINUTE_MS, warn);
    EXPECT_TRUE(forecasts.take_daily_warnings(DAY).empty());
    EXPECT_EQ(forecasts.take_daily_warnings(DAY.addDays(1)).size(), 1u);
}

// Every plain day log growing in the folder counts, whoever writes it: a
// device of another program's settings (no slot here) as much as the
// slot's own; a day compressed meanwhile is no growth.
TEST_F(DiskForecast, TheFolderGrowsByEveryDayLogInItWhoeverWritesIt)
{
    log_into_folder(0, QStringLiteral("Dryer A"));
    const QString own = log_file_name(0);
    const QString others = folder + QStringLiteral("/Kiln_K9_20260305.qlog");
    append_lines(others, 100);   // there before: no growth
    disk_forecasts forecasts;
    int64_t now = 0;
    for (int minute = 0; minute <= 10; ++minute, now += MINUTE_MS) {
        if (minute > 0) {
            append_lines(own, 10);
            append_lines(others, 16);
        }
        if (minute == 5) {
            QFile gz(folder + QStringLiteral("/Kiln_K9_20260301.qlog.gz"));
            ASSERT_TRUE(gz.open(QIODevice::WriteOnly));
            ASSERT_EQ(gz.write(QByteArray(50'000, 'z')), 50'000);
        }
        forecasts.update(now, t_log_upkeep_settings{});
    }
    const t_folder_forecast* f = forecasts.forecast_of(0);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->measured);
    // 26 lines of 26 bytes a minute.
    EXPECT_DOUBLE_EQ(f->bytes_per_day, 973'440.0);
    EXPECT_EQ(f->logs_bytes, (100 + 10 * 26) * 26 + 50'000);
}

// logging.conf keeps a folder's logs under a size: when that size fits into
// the logs already there and the free space, the folder does not fill and
// is not warned about; when it does not fit, the forecast stands. Never less
// than the two days the upkeep does not remove.
TEST(DiskForecastSettings, AFolderTheSettingsKeepUnderASizeThatFitsDoesNotFill)
{
    constexpr double MB = 1e6;
    const struct {
        const char* name;
        int keep_days;
        int64_t max_folder_mb;
        double free_mb, logs_mb, mb_a_day;
        bool bounded;
        std::optional<double> days_left;
    } cases[] = {
        {"no limit", 0, 0, 50, 100, 10, false, 5.0},
        {"under 120 MB, 150 MB room", 0, 120, 50, 100, 10, true, std::nullopt},
        {"under 200 MB, 150 MB room", 0, 200, 50, 100, 10, false, 5.0},
        {"10 days of 10 MB, 150 MB room", 10, 0, 50, 100, 10, true, std::nullopt},
        {"20 days of 10 MB, 150 MB room", 20, 0, 50, 100, 10, false, 5.0},
        {"both, the smaller fits", 20, 120, 50, 100, 10, true, std::nullopt},
        {"1 MB kept, but two days are 100 MB", 0, 1, 30, 0, 50, false, 0.6},
        {"no growth", 0, 0, 50, 100, 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t_folder_forecast f;
        f.free_bytes = int64_t(c.free_mb * MB);
        f.logs_bytes = int64_t(c.logs_mb * MB);
        f.bytes_per_day = c.mb_a_day * MB;
        t_log_upkeep_settings s;
        s.keep_days = c.keep_days;
        s.max_folder_mb = c.max_folder_mb;
        s.warn_days = 14;
        complete_forecast(f, s);
        EXPECT_EQ(f.bounded, c.bounded);
        ASSERT_EQ(f.days_left.has_value(), c.days_left.has_value());
        if (c.days_left) {
            EXPECT_NEAR(*f.days_left, *c.days_left, 1e-9);
        }
        EXPECT_EQ(f.warn, c.days_left.has_value());
    }
}

TEST(DiskForecastSettings, DaysAreSaidAsAPersonSaysThem)
{
    const std::pair<double, const char*> cases[] = {
        {0.01, "less than a day (less than an hour)"}, {0.05, "less than a day (about 1 hour)"},
        {0.6, "less than a day (about 14 hours)"}, {1.0, "about 1 day"}, {1.99, "about 1 day"},
        {2.0, "about 2 days"}, {41.7, "about 41 days"}};
    for (const auto& [days, text] : cases)
        EXPECT_EQ(forecast_days_text(days), QString::fromLatin1(text)) << days;
}

}
