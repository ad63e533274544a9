// The whole path of a sample without the user interface: quil-sim with two
// transmitters on one pseudo-terminal -> the service thread -> the day
// buffers -> the day's log file of each device. The simulator records every
// sample it makes (--dump); each log must hold all of them exactly once, in
// ascending slot order, also when the line drops, corrupts and garbles
// answers, goes silent for 3 s, and the log folder is unusable for a while.

#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "comm_test_ports.h"
#include "files/device_init.h"
#include "files/log_files.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/shared_access.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr int COM = 7;
constexpr int BAUD_115200 = 4;
const QDate day(2024, 3, 5);

// The program's day clock running with the monotonic clock from noon of a
// fixed day, so a run never meets midnight and ticks with the simulator.
class steady_day_clock : public day_clock_source {
public:
    t_clock_reading now() const override
    {
        const auto ms = duration_cast<milliseconds>(steady_clock::now() - start_).count();
        return {day, int32_t(12 * 3600 * 1000 + ms)};
    }

private:
    steady_clock::time_point start_ = steady_clock::now();
};

int64_t steady_us() { return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count(); }

struct dumped_sample {
    uint32_t counter;
    uint32_t raw;
    uint32_t cal_bits;
    int64_t due_us;
};

// The simulator's record: per bus address, the samples in the order made.
std::map<int, std::vector<dumped_sample>> read_dump(const QString& path)
{
    std::map<int, std::vector<dumped_sample>> dump;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return dump;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(u' ', Qt::SkipEmptyParts);
        if (w.size() != 6)
            continue;
        dump[w[0].toInt()].push_back(
            {w[1].toUInt(), w[3].toUInt(nullptr, 16), w[4].toUInt(nullptr, 16), w[5].toLongLong()});
    }
    return dump;
}

std::vector<t_log_record> read_log(const QString& path)
{
    std::vector<t_log_record> records;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return records;
    const QByteArray text = f.readAll();
    const t_log_scan left_out = for_each_log_record(std::string_view(text.constData(), size_t(text.size())),
                                                    [&](const t_log_record& r) { records.push_back(r); });
    EXPECT_EQ(left_out, t_log_scan{}) << path.toStdString() << ": a bad line, or a slot logged twice";
    return records;
}

class AcquisitionEndToEnd : public ::testing::Test {
protected:
    struct run_options {
        std::vector<std::string> faults;
        seconds length{20};
        seconds folder_blocked_until{0};   // a file stands where the log folder belongs
    };

    void SetUp() override
    {
        if (sim_process::executable().empty())
            GTEST_SKIP() << "quil-sim was not built";
        ASSERT_TRUE(tmp.isValid());
        set_clock_source(&clock);
        srv_stat = t_srv_stat{};
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            common_setup.dsp_chan_live[s] = t_dsp_chan{};
            std::fill(std::begin(m_stat.dev_stat[s].read_stat), std::end(m_stat.dev_stat[s].read_stat), 0);
            m_stat.dev_stat[s].calib_req = false;
            drop_pending_log(s);
        }
        for (int s = 0; s < 2; ++s) {
            t_dev_conn& c = common_setup.dev_conn[s];
            c.active = true;
            c.log_active = true;
            c.addr = s;   // bus addresses 1 and 2
            c.com_num = COM;
            c.baud_idx = BAUD_115200;
            c.tag = QStringLiteral("Dryer %1").arg(s + 1);
            c.log_dir = log_dir();
        }
        prepare_device_slots();
        init_req_state();
        m_stat.reset_live = false;
    }

    void TearDown() override
    {
        set_clock_source(nullptr);
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            drop_pending_log(s);
        }
    }

    QString log_dir() const { return tmp.filePath("logs"); }
    QString log_file(int slot) const
    {
        return log_dir() + QStringLiteral("/Dryer %1_SIM0001-%1_20240305.qlog").arg(slot + 1);
    }

    void run(const run_options& opt)
    {
        const QString dump_path = tmp.filePath("dump.txt");
        std::vector<std::string> args{"--addr", "1", "--addr", "2", "--counter", "65480",
                                      "--dump", dump_path.toStdString()};
        args.insert(args.end(), opt.faults.begin(), opt.faults.end());
        sim_process sim(ports.link(COM), args);
        ASSERT_TRUE(sim.ready()) << sim.error();

        // Root may write anywhere, but not into a folder that is a file.
        QFile blocker(log_dir());
        bool blocked = opt.folder_blocked_until > 0s;
        if (blocked) {
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }

        TModbSerial modb;
        bool append_failed_seen = false;
        {
            com_service service(modb);
            const auto start = steady_clock::now();
            run_start_us = steady_us();
            service.start();
            while (steady_clock::now() - start < opt.length) {
                std::this_thread::sleep_for(100ms);
                for (int s = 0; s < 2; ++s)
                    append_failed_seen |= (shared_load(srv_stat.dev[s].acq_flags) & ACQ_APPEND_FAILED) != 0;
                if (blocked && steady_clock::now() - start >= opt.folder_blocked_until) {
                    ASSERT_TRUE(blocker.remove());
                    blocked = false;
                }
            }
            run_end_us = steady_us();
            service.request_stop();
            service.join();
            ASSERT_TRUE(service.stopped()) << "the service thread did not end its work";
        }
        modb.close_com();
        ASSERT_EQ(sim.stop(), 0);
        if (opt.folder_blocked_until > 0s) {
            EXPECT_TRUE(append_failed_seen) << "the blocked folder made no append fail";
        }
        dump = read_dump(dump_path);
    }

    // The log of `slot` must be the simulator's samples of its device, each
    // once and in order, from before the service started up to the newest one
    // the service received; only samples of the last 3 s may be missing.
    void expect_complete_log(int slot)
    {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const std::vector<dumped_sample>& made = dump[slot + 1];
        const std::vector<t_log_record> logged = read_log(log_file(slot));
        ASSERT_FALSE(made.empty());
        ASSERT_GT(logged.size(), 100u);

        for (size_t i = 1; i < logged.size(); ++i)
            ASSERT_LT(logged[i - 1].index, logged[i].index) << "line " << i;

        // The newest sample the buffers caught up with ends the log.
        const uint32_t newest = uint32_t(m_stat.dev_stat[slot].last_smp_quil) & 0xFFFF;
        auto it = std::find_if(made.rbegin(), made.rend(), [&](const dumped_sample& s) { return s.counter == newest; });
        ASSERT_NE(it, made.rend()) << "counter " << newest << " never made";
        const size_t last = size_t(made.rend() - it) - 1;
        ASSERT_GE(last + 1, logged.size()) << "more lines than samples";
        const size_t first = last + 1 - logged.size();
        for (size_t j = 0; j < logged.size(); ++j) {
            const dumped_sample& s = made[first + j];
            ASSERT_EQ(logged[j].raw, s.raw) << "line " << j << ", sample counter " << s.counter;
            ASSERT_EQ(logged[j].cal_bits, s.cal_bits) << "line " << j << ", sample counter " << s.counter;
        }
        EXPECT_LE(made[first].due_us, run_start_us) << "the log starts after the run did";
        if (last + 1 < made.size()) {
            EXPECT_GE(made[last + 1].due_us, run_end_us - 3'000'000) << "samples received long before the end are missing";
        }
        EXPECT_EQ(srv_stat.dev[slot].gap_cnt, 0);
        EXPECT_EQ(srv_stat.dev[slot].acq_flags, 0);
        EXPECT_EQ(pending_log_bytes(slot), 0);
    }

    steady_day_clock clock;
    test_ports_folder ports;
    QTemporaryDir tmp;
    std::map<int, std::vector<dumped_sample>> dump;
    int64_t run_start_us = 0;
    int64_t run_end_us = 0;
};

TEST_F(AcquisitionEndToEnd, CleanLineLogsEverySampleOnce)
{
    run({});
    expect_complete_log(0);
    expect_complete_log(1);
}

TEST_F(AcquisitionEndToEnd, FaultyLineOutageAndBlockedFolderLoseNothing)
{
    run({.faults = {"--drop", "0.05", "--crc", "0.05", "--noise", "0.05", "--outage", "6:3", "--seed", "11"},
         .length = 22s,
         .folder_blocked_until = 17s});
    EXPECT_GT(srv_stat.block_err_cnt, 0) << "the faults never hit a live-block read";
    expect_complete_log(0);
    expect_complete_log(1);
}

}
