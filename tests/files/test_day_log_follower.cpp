// Following the day log another program writes: what it appends reaches the
// buffers at the next look, a fraction of a second later, not a second on;
// the last lines of a log found only once the serial number is known are
// read back for the first poll.

#include "files/day_log_follower.h"
#include "files/log_file_name.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/register_map.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <bit>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
constexpr int slot = 3;

class DayLogFollower : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        common_setup.dev_conn[slot] = t_dev_conn{};
        t_dev_conn& c = common_setup.dev_conn[slot];
        c.active = true;
        c.log_active = true;
        c.tag = QStringLiteral("Dryer");
        c.log_dir = dir.path();
        reset_dev_stat(slot);
        clear_smp_buffers(slot);
        reset_day_log_follow(slot);
        set_serial_number(m_stat.dev_stat[slot].read_stat + STAT_SERNUM, QStringLiteral("F-1"));
        path = log_file_name(slot);
    }
    void TearDown() override
    {
        reset_day_log_follow(slot);
        common_setup.dev_conn[slot] = t_dev_conn{};
    }

    // Appends lines for slots first..last, raw word = slot index, as one write.
    void append(int32_t first, int32_t last, bool line_end = true)
    {
        QByteArray text;
        for (int32_t i = first; i <= last; ++i) {
            char line[LOG_LINE_LEN];
            encode_log_line(line, uint32_t(i), 250, uint32_t(i), std::bit_cast<uint32_t>(1.5f));
            text.append(line, LOG_LINE_LEN);
            if (line_end || i < last)
                text.append("\r\n");
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(f.write(text), text.size());
    }

    static int32_t saved() { return std::atomic_ref<int32_t>(m_stat.dev_stat[slot].last_saved_idx).load(); }

    QTemporaryDir dir;
    QString path;
};

TEST_F(DayLogFollower, AnAppendReachesTheBuffersWellWithinASecond)
{
    append(1000, 1010);
    ASSERT_EQ(follow_day_log(slot, true), 11);
    EXPECT_EQ(saved(), 1010);
    for (int round = 0; round < 3; ++round) {
        const int32_t first = 1011 + 5 * round;
        append(first, first + 4);
        const auto appended = std::chrono::steady_clock::now();
        int read = 0;
        while (read == 0 && std::chrono::steady_clock::now() - appended < 5s) {
            read = follow_day_log(slot, false);
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(read, 5) << "round " << round;
        EXPECT_LT(std::chrono::steady_clock::now() - appended, 900ms) << "round " << round;
        EXPECT_EQ(saved(), first + 4);
        EXPECT_EQ(m_stat.dev_stat[slot].smp_raw[first + 4], uint32_t(first + 4));
        EXPECT_EQ(m_stat.dev_stat[slot].last_dev_data.raw, uint32_t(first + 4));
    }
}

// The log's end as the first poll after a restart needs it: the newest line
// in the buffers and in last_arch_idx; a line cut short by a crash (no line
// end, or a later append run into it) does not hide the lines around it.
TEST_F(DayLogFollower, TheLogsLastLinesAreReadBackForTheFirstPoll)
{
    EXPECT_FALSE(load_day_log_end(slot)) << "no log yet";
    EXPECT_EQ(m_stat.dev_stat[slot].last_arch_idx, -1);

    append(0, 4999);   // more than the part that is read
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write("0138");   // a line cut short, then the next append on a fresh line
    f.write("\r\n");
    f.close();
    append(5000, 5010);
    append(5011, 5011, false);   // the last line without its end: not complete yet
    ASSERT_TRUE(load_day_log_end(slot));
    EXPECT_EQ(m_stat.dev_stat[slot].last_arch_idx, 5010);
    for (int32_t i = 4990; i <= 5010; ++i)
        ASSERT_EQ(m_stat.dev_stat[slot].smp_raw[i], uint32_t(i)) << i;
    EXPECT_EQ(m_stat.dev_stat[slot].smp_raw[5011], EMPTY_RAW);
    EXPECT_EQ(m_stat.dev_stat[slot].smp_raw[100], EMPTY_RAW) << "only the log's end is read";
}

}
