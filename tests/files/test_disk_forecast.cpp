// The forecast of a log folder on a real small file system (a tmpfs of a
// few megabytes the test mounts): the free space is read back by
// QStorageInfo, the growth is what the test appends to the device's day log.

#include "files/disk_forecast.h"
#include "files/log_file_name.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "support/small_file_system.h"

#include <QFile>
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
    forecasts.update(0, 14);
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
    int64_t now = 0;
    // 26 lines a minute: 676 bytes, 973,440 bytes a day.
    for (int minute = 0; minute <= 10; ++minute, now += MINUTE_MS) {
        if (minute > 0)
            append_lines(log, 26);
        forecasts.update(now, WARN_DAYS);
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
    forecasts.update(now, WARN_DAYS);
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
    forecasts.update(now + MINUTE_MS, WARN_DAYS);
    EXPECT_TRUE(forecasts.take_daily_warnings(DAY).empty());
    EXPECT_EQ(forecasts.take_daily_warnings(DAY.addDays(1)).size(), 1u);
}

}
