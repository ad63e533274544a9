// Without a day history (the logger) the logged part of a slot's buffers is
// given back to the system: whole pages inside the range read as 0 again,
// the entries around the range keep their values, and the logs come out the
// same because only slots stored anew are appended.

#include "files/log_file_name.h"
#include "files/log_files.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/day_history.h"
#include "model/shared_access.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int SLOT = 3;

class DayHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        common_setup.dev_conn[SLOT] = t_dev_conn{};
        reset_dev_stat(SLOT);
        drop_pending_log(SLOT);
    }
    void TearDown() override
    {
        set_day_history_kept(true);
        clear_smp_buffers(SLOT);
        common_setup.dev_conn[SLOT] = t_dev_conn{};
        drop_pending_log(SLOT);
    }

    void fill_pattern()
    {
        t_dev_stat& d = m_stat.dev_stat[SLOT];
        for (int i = 0; i < SMP_BUF_LEN; ++i) {
            d.smp_raw[i] = uint32_t(i) | 0x10000000u;
            d.smp_cal[i] = float(i);
            d.smp_temp[i] = uint16_t(i);
        }
    }
};

TEST_F(DayHistory, ReleaseZeroesWholePagesInsideTheRangeOnly)
{
    fill_pattern();
    release_sample_memory(SLOT, 1001, 200001);
    const t_dev_stat& d = m_stat.dev_stat[SLOT];
    for (const int kept : {0, 1000, 200001, SMP_BUF_LEN - 1}) {
        EXPECT_EQ(d.smp_raw[kept], uint32_t(kept) | 0x10000000u) << kept;
        EXPECT_EQ(d.smp_cal[kept], float(kept)) << kept;
        EXPECT_EQ(d.smp_temp[kept], uint16_t(kept)) << kept;
    }
    // Well inside the range (more than a page from its ends) every buffer reads 0.
    for (const int released : {5000, 100000, 197000}) {
        EXPECT_EQ(d.smp_raw[released], 0u) << released;
        EXPECT_EQ(d.smp_cal[released], 0.0f) << released;
        EXPECT_EQ(d.smp_temp[released], 0u) << released;
    }
}

TEST_F(DayHistory, KeptHistoryClearsToTheEmptyMarks)
{
    fill_pattern();
    set_day_history_kept(true);
    clear_smp_buffers(SLOT);
    EXPECT_EQ(m_stat.dev_stat[SLOT].smp_raw[100000], EMPTY_RAW);
    EXPECT_TRUE(is_empty_cal(m_stat.dev_stat[SLOT].smp_cal[100000]));
}

// The same stored slots give the same log lines with and without history;
// without it the logged slots far behind the newest one read 0 afterwards.
TEST_F(DayHistory, LogsAreTheSameWithoutHistory)
{
    QTemporaryDir dir;
    t_dev_conn& c = common_setup.dev_conn[SLOT];
    c.active = true;
    c.log_active = true;
    c.tag = QStringLiteral("Kiln");
    c.log_dir = dir.path();

    QByteArray logs[2];
    for (const bool kept : {true, false}) {
        set_day_history_kept(kept);
        reset_dev_stat(SLOT);
        clear_smp_buffers(SLOT);
        t_dev_stat& d = m_stat.dev_stat[SLOT];
        // Two batches: slots 20000..29999, then 30000..30099.
        for (const auto& [first, last] : {std::pair{20000, 29999}, std::pair{30000, 30099}}) {
            for (int i = first; i <= last; ++i) {
                d.smp_raw[i] = uint32_t(i * 7);
                d.smp_cal[i] = float(i) / 8.0f;
                d.smp_temp[i] = uint16_t(i % 900);
            }
            if (first == 20000)
                shared_store(d.last_written_idx, 19999);
            shared_store(d.last_saved_idx, last);
            flush_log(SLOT);
        }
        QFile f(log_file_name(SLOT));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        logs[kept ? 0 : 1] = f.readAll();
        f.close();
        f.remove();
        if (!kept) {
            EXPECT_EQ(d.smp_raw[25000], 0u) << "logged samples are still held";
            EXPECT_EQ(d.smp_raw[30099], uint32_t(30099 * 7)) << "the newest samples must stay";
        }
    }
    EXPECT_EQ(logs[0].size(), 10100 * LOG_LINE_STRIDE);
    EXPECT_EQ(logs[0], logs[1]);
}

} // namespace
