// One owner per port: a port that another program holds (an flock on the
// device) is not polled; the operator is told who holds it; the service
// follows the device's day log as the holder writes it and, once the lock is
// released, takes the port over and continues the log without a gap or a
// duplicate line, with the simulator's samples (its --dump record) from the
// release on, each once and in its slot.

#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "comm/port_hold.h"
#include "comm/port_holder.h"
#include "comm/port_problem.h"
#include "comm/posix_serial_port.h"
#include "comm_test_ports.h"
#include "files/log_file_name.h"
#include "files/log_files.h"
#include "files/log_line.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/message_numbers.h"
#include "comm/service_channel.h"
#include "model/register_map.h"
#include "model/shared_access.h"
#include "support/port_lock_holder.h"
#include "support/scripted_slave.h"
#include "support/sim_process.h"
#include "support/sim_record.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr int COM = 3;

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = steady::now() + limit;
    while (!done()) {
        if (steady::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class PortOwnership : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_texts();
        srv_stat = t_srv_stat{};
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            reset_dev_stat(s);
            clear_smp_buffers(s);
            drop_pending_log(s);
            clear_port_hold(s);
        }
        init_req_state();
        service = std::make_unique<com_service>(modb);
    }

    void TearDown() override
    {
        service.reset();
        modb.close_com();
        for (int s = 0; s < DEV_COUNT; ++s)
            clear_port_hold(s);
    }

    void set_slot(int slot, int bus_addr)
    {
        t_dev_conn& c = common_setup.dev_conn[slot];
        c.active = true;
        c.log_active = true;
        c.addr = bus_addr - 1;
        c.com_num = COM;
        c.baud_idx = 4;
        c.tag = QStringLiteral("Dryer %1").arg(slot + 1);
        c.log_dir = log_dir.path();
    }

    test_ports_folder ports;
    QTemporaryDir log_dir;
    TModbSerial modb;
    std::unique_ptr<com_service> service;
};

TEST_F(PortOwnership, APortLockedByAnotherProgramNamesItsHolderAndIsNotPolled)
{
    scripted_slave slave(ports.link(COM), {1});
    port_lock_holder holder(ports.link(COM));
    ASSERT_TRUE(holder.locked()) << "flock(1) could not lock the port";
    const QString path = com_device_path(COM);

    // Who holds it, as the start-up report and the device dialog say it.
    const t_port_holder found = find_port_holder(path);
    EXPECT_EQ(found.pid, holder.pid());
    EXPECT_EQ(found.program, QStringLiteral("flock"));
    EXPECT_EQ(port_problem_text(COM, EBUSY),
              QStringLiteral("%1 is in use by flock (process %2).").arg(port_label(COM)).arg(holder.pid()));
    EXPECT_EQ(port_in_use_text(found), QStringLiteral("In use by flock (process %1)").arg(holder.pid()));
    EXPECT_EQ(port_in_use_text(t_port_holder{}), QStringLiteral("In use by another program"));

    // The master cannot open it, and the port scan still lists it (it exists).
    EXPECT_FALSE(modb.Open_Com(COM, 4, 0));
    EXPECT_EQ(modb.open_error(), EBUSY);
    bool tab[COM_TAB_LEN] = {};
    int errors[COM_TAB_LEN] = {};
    modb.fill_com_table(tab, COM_TAB_LEN, errors);
    EXPECT_TRUE(tab[COM - 1]);
    EXPECT_EQ(errors[COM - 1], EBUSY);

    // The service does not poll it: the line sees no request at all.
    set_slot(0, 1);
    for (int step = 0; step < 200; ++step)
        service->service_step();
    EXPECT_EQ(slave.request_count(), 0u);
    EXPECT_EQ(srv_stat.poll_cnt, 0);
    EXPECT_EQ(m_stat.dev_stat[0].device_stat, DEVSTAT_COMERR);
    const t_port_hold hold = port_hold(0);
    EXPECT_TRUE(hold.held);
    EXPECT_EQ(hold.holder.pid, holder.pid());
    EXPECT_EQ(port_hold_text(0), QStringLiteral("In use by flock (process %1)").arg(holder.pid()));

    // A configuration read says how to free the port.
    const request_handle read = service_link.post(REQR_PARAM_RD, 0);
    service->service_step();
    ASSERT_TRUE(service_link.is_done(read));
    EXPECT_EQ(service_link.result(read), request_result::error);
    const QString text = transfer_failure_text(0, MSG_READ_FAILED);
    EXPECT_TRUE(text.contains(QStringLiteral("is in use by flock (process %1).").arg(holder.pid()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("systemctl --user stop quil-logger"))) << text.toStdString();
    EXPECT_EQ(slave.request_count(), 0u);

    // Released: the port is taken over within a few seconds.
    holder.release();
    ASSERT_TRUE(wait_for(
        [&] {
            service->service_step();
            return m_stat.dev_stat[0].device_stat == DEVSTAT_OK;
        },
        5s));
    EXPECT_FALSE(port_hold(0).held);
    EXPECT_GT(slave.request_count(), 0u);
    EXPECT_EQ(transfer_failure_text(0, MSG_READ_FAILED), get_msg_text(MSG_READ_FAILED));
}

// A master serving devices on two ports keeps both locked: no other program
// gets a port between two polls of its devices. Ports no device uses any more
// are let go.
TEST_F(PortOwnership, TheMasterKeepsEveryPortItServesLocked)
{
    scripted_slave line3(ports.link(3), {1});
    scripted_slave line4(ports.link(4), {1});
    const auto locked = [](int com) {
        int error = 0;
        return !TPosixSerialPort::open(com_device_path(com), error) && error == EBUSY;
    };
    ASSERT_TRUE(modb.setup_port(3, 4, 0));
    ASSERT_TRUE(modb.setup_port(4, 4, 0));
    EXPECT_TRUE(locked(3)) << "the port left for another stays ours";
    EXPECT_TRUE(locked(4));
    uint16_t v = 0;
    ASSERT_TRUE(modb.setup_port(3, 2, 0));   // back, with another baud rate
    EXPECT_EQ(modb.get_mod_regs(1, 0, 1, &v), 0);
    ASSERT_TRUE(modb.setup_port(4, 4, 0));
    EXPECT_EQ(modb.get_mod_regs(1, 0, 1, &v), 0);
    EXPECT_EQ(line3.request_count(), 1u);
    EXPECT_EQ(line4.request_count(), 1u);

    modb.close_other_ports({4});
    EXPECT_FALSE(locked(3)) << "no device on it any more";
    EXPECT_TRUE(locked(4));
    modb.close_com();
    EXPECT_FALSE(locked(4));

    // The service lets go of a port once no device in use is on it.
    set_slot(0, 1);
    set_slot(1, 1);
    common_setup.dev_conn[1].com_num = 4;
    for (int step = 0; step < 2 * DEV_COUNT; ++step)
        service->service_step();
    EXPECT_TRUE(locked(3));
    EXPECT_TRUE(locked(4));
    common_setup.dev_conn[0] = t_dev_conn{};   // removed
    for (int step = 0; step < 2 * DEV_COUNT; ++step)
        service->service_step();
    EXPECT_FALSE(locked(3));
    EXPECT_TRUE(locked(4));
}

// The other program: holds the port and appends a line for every 200 ms slot
// to the device's day log, in batches, as a logging program does.
class log_writing_holder {
public:
    log_writing_holder(const QString& port_path, const QString& log_path) : log_path_(log_path)
    {
        int error = 0;
        port_ = TPosixSerialPort::open(port_path, error);
        if (!port_)
            return;
        thread_ = std::thread([this] { run(); });
    }
    ~log_writing_holder() { stop(); }

    bool holds() const { return port_ != nullptr; }
    // Writes what is due, stops writing, then lets the port go.
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        port_.reset();
    }
    int32_t last_written() const { return last_.load(); }
    static uint32_t raw_of(int32_t slot) { return 0x10000000u | static_cast<uint32_t>(slot & 0xFFFF); }

private:
    void write_due()
    {
        // The slot of now from the clock reading taken at the start: the
        // local-time conversion is left to the service thread alone.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - started_at_);
        const int32_t now = start_slot_ + static_cast<int32_t>((start_ms_ % 200 + elapsed.count()) / 200);
        int32_t from = last_.load() < 0 ? now - 10 : last_.load() + 1;
        if (from > now)
            return;
        QByteArray text;
        for (int32_t i = from; i <= now; ++i) {
            char line[LOG_LINE_LEN];
            encode_log_line(line, static_cast<uint32_t>(i), 215, raw_of(i), std::bit_cast<uint32_t>(12.5f));
            text.append(line, LOG_LINE_LEN);
            text.append("\r\n");
        }
        QFile file(log_path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(text);
        last_ = now;
    }
    void run()
    {
        while (!stop_) {
            write_due();
            std::this_thread::sleep_for(600ms);
        }
        write_due();
    }

    QString log_path_;
    const t_clock_reading start_ = clock_now();
    const int32_t start_slot_ = clock_slot(start_);
    const int64_t start_ms_ = start_.ms_of_day;
    const steady::time_point started_at_ = steady::now();
    std::unique_ptr<TPosixSerialPort> port_;
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> last_{-1};
    std::thread thread_;
};

// Slot indices of the day log's lines in file order, read as the format
// describes them: a bad line or a slot logged twice fails the test.
std::vector<int32_t> log_indices(const QString& path)
{
    QStringList problems;
    std::vector<int32_t> indices;
    for (const t_day_log_line& line : read_day_log(path, problems))
        indices.push_back(line.slot);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    return indices;
}

TEST_F(PortOwnership, TheWindowFollowsTheHoldersLogAndTakesOverWithoutGapOrDuplicate)
{
    if (sim_process::executable().empty())
        GTEST_SKIP() << "quil-sim was not built";
    // Far from midnight, so the test's lines stay in one day's file.
    const int32_t now_slot = clock_slot(clock_now());
    if (now_slot < 300 || now_slot > SLOTS_PER_DAY - 300)
        GTEST_SKIP() << "too close to midnight";

    const QString dump = log_dir.filePath(QStringLiteral("dump.txt"));
    sim_process sim(ports.link(COM), {"--dump", dump.toStdString()});
    ASSERT_TRUE(sim.ready()) << sim.error();
    const steady_to_slot due_slots;
    set_slot(0, 1);
    // The serial number restored from the settings, so the file's name is
    // the one the device will report.
    text_to_regs(QStringLiteral("SIM0001-1"), m_stat.dev_stat[0].read_stat + STAT_SERNUM);
    const QString log_path = log_file_name(0);
    auto holder = std::make_unique<log_writing_holder>(com_device_path(COM), log_path);
    ASSERT_TRUE(holder->holds());

    service->start();
    // The service follows what the holder logs: buffers, newest index and the
    // newest-sample snapshot come from the file.
    const t_dev_stat& d = m_stat.dev_stat[0];
    ASSERT_TRUE(wait_for(
        [&] {
            const int32_t last = holder->last_written();
            return port_hold(0).following && last >= 0
                   && std::atomic_ref<const int32_t>(d.last_saved_idx).load() >= last - 5;
        },
        8s));
    const int32_t seen = std::atomic_ref<const int32_t>(d.last_saved_idx).load();
    EXPECT_EQ(shared_load(d.smp_raw[seen]), log_writing_holder::raw_of(seen));
    EXPECT_EQ(shared_load(d.last_dev_data.raw), log_writing_holder::raw_of(seen));
    EXPECT_FLOAT_EQ(shared_load(d.last_dev_data.cal_val), 12.5f);
    EXPECT_EQ(shared_load(d.last_dev_data.temp), 215);
    EXPECT_EQ(shared_load(srv_stat.poll_cnt), 0) << "a held port is never polled";
    EXPECT_EQ(shared_load(srv_stat.dev[0].ind_state), IND_CONNECTED);

    // The holder ends: its last lines are written, then the port is free.
    holder->stop();
    const int64_t released_us = steady_now_us();
    const int32_t holders_last = holder->last_written();
    ASSERT_TRUE(wait_for([&] { return shared_load(d.device_stat) == DEVSTAT_OK; }, 5s))
        << "the port was not taken over";
    EXPECT_FALSE(port_hold(0).held);
    // Five seconds of its own polling after the take-over.
    ASSERT_TRUE(wait_for([&] { return shared_load(d.last_saved_idx) > holders_last + 25; }, 30s))
        << "no samples after the holder's";
    const int64_t stopped_us = steady_now_us();
    service->request_stop();
    service->join();
    ASSERT_TRUE(service_link.stopped());
    ASSERT_EQ(sim.stop(), 0);

    const std::vector<int32_t> indices = log_indices(log_path);
    ASSERT_FALSE(indices.empty());
    EXPECT_GT(indices.back(), holders_last) << "the service appended after the holder";
    for (size_t i = 1; i < indices.size(); ++i)
        ASSERT_EQ(indices[i], indices[i - 1] + 1) << "gap or duplicate at line " << i;
    // After the holder's lines, the simulator's samples from the moment the
    // port was let go (the device's history reaches back before it) up to
    // the last one it handed over before the stop, each once and in its slot.
    const QStringList problems = check_log_against_record(log_path, read_sim_record(dump)[1], released_us + 400'000,
                                                          newest_served_due_us(dump, 1, stopped_us), due_slots,
                                                          holders_last + 1);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

}
