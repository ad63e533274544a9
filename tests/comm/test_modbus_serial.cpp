/*
 * Tests TModbSerial, a Modbus RTU master, against a scripted slave behind a pty link in a
 * temporary ports folder. The tests cover frame bytes, the CRC, answer checking, retries, argument
 * limits, port reopening, locking and probing. They also check the POSIX port wrapper and the
 * COM-number-to-path map. The fixture opens COM 3 at 115200 with a slave at address 1 whose
 * register r holds 0x1100 + r, so any read can be checked from the address alone. Result 0 is
 * success, 3 is a received but wrong frame, and 2 covers no answer, exceptions, refused arguments
 * and a closed port.
 */
#include "comm/modbus_serial.h"

#include "comm/com_port_map.h"
#include "comm/posix_serial_port.h"
#include "comm_test_ports.h"
#include "support/scripted_slave.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr int COM = 3;
// Index into the baud table: 0 is 9600.
constexpr int BAUD_9600 = 0;
// Index 4 is 115200, the last table entry.
constexpr int BAUD_115200 = 4;

class ModbSerial : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slave answers only address 1, and registers 0 to 199 are preset.
        slave = std::make_unique<scripted_slave>(ports.link(COM), std::set<uint8_t>{1});
        for (int r = 0; r < 200; ++r)
            slave->set_reg(r, static_cast<uint16_t>(0x1100 + r));
        ASSERT_TRUE(modb.Open_Com(COM, BAUD_115200, 0));
    }

    test_ports_folder ports;
    std::unique_ptr<scripted_slave> slave;
    TModbSerial modb;
};

TEST(ModbSerialCrc, CheckValueAndByteOrder)
{
    // The first case is the standard check string, whose CRC-16/MODBUS is 0x4B37. It goes out low
    // byte first, so the first byte is 0x37. The second case is the request checked in
    // ReadRequestFrameAndBigEndianRegisters. Empty input leaves the initial value 0xFFFF.
    struct {
        std::vector<uint8_t> bytes;
        uint8_t first, second;
    } cases[] = {
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x37, 0x4B},
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x02}, 0xC4, 0x0B},
        {{}, 0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        uint8_t hi = 0, lo = 0;
        TModbSerial::calc_crc(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), hi, lo);
        EXPECT_EQ(hi, c.first);
        EXPECT_EQ(lo, c.second);
    }
}

TEST(ModbSerialBaud, TableAndRange)
{
    const int32_t expected[] = {9600, 19200, 38400, 57600, 115200};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TModbSerial::get_baud_value(i), expected[i]);
    // Indices outside 0..4 give 0 rather than a rate.
    EXPECT_EQ(TModbSerial::get_baud_value(5), 0);
    EXPECT_EQ(TModbSerial::get_baud_value(-1), 0);
    TModbSerial modb;
    EXPECT_EQ(modb.max_baud_index(), 4);
    EXPECT_FALSE(modb.is_open());
}

TEST_F(ModbSerial, ReadRequestFrameAndBigEndianRegisters)
{
    uint16_t regs[2] = {0, 0};
    ASSERT_EQ(modb.get_mod_regs(1, 0, 2, regs), 0);
    EXPECT_EQ(regs[0], 0x1100);
    EXPECT_EQ(regs[1], 0x1101);
    const auto reqs = slave->requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The frame is address, function 3, start, count, then CRC. The registers arrive big-endian,
    // so 0x1100 comes as 0x11 0x00.
    EXPECT_EQ(reqs[0].frame, (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
}

TEST_F(ModbSerial, WriteRequestFrameAndEcho)
{
    const uint16_t words[2] = {0xABCD, 0x0102};
    ASSERT_EQ(modb.set_mod_regs(1, 0x0123, 2, words), 0);
    // Function 0x10 carries the start 0x0123, count 2 and byte count 4, with the words big-endian.
    // append_crc adds the two CRC bytes.
    std::vector<uint8_t> expected{0x01, 0x10, 0x01, 0x23, 0x00, 0x02, 0x04, 0xAB, 0xCD, 0x01, 0x02};
    append_crc(expected);
    const auto reqs = slave->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].frame, expected);
    EXPECT_EQ(slave->reg(0x123), 0xABCD);
    EXPECT_EQ(slave->reg(0x124), 0x0102);
}

namespace {

// Appending a valid CRC means a refusal can only come from the frame's content.
std::vector<uint8_t> framed(std::vector<uint8_t> bytes)
{
    append_crc(bytes);
    return bytes;
}

}

// A leading 0x01 is taken as the start of the frame, so the real frame is misread and fails. A
// pause of 250 ms ends the frame early and gives 2. An answer from address 2 alone counts as no
// answer.
TEST_F(ModbSerial, ResponseOutcomes)
{
    struct {
        const char* what;
        reply_plan plan;
        int32_t result;
    } cases[] = {
        {"noise unlike the address is skipped", {.noise = {0x00, 0xFF, 0x7E, 0x02}}, 0},
        {"noise equal to the address starts the frame early", {.noise = {0x01}}, 3},
        {"corrupted CRC", {.kind = reply_plan::bad_crc}, 3},
        {"no answer", {.kind = reply_plan::silent}, 2},
        {"short pause inside the answer", {.split_at = 4, .pause_ms = 20}, 0},
        {"pause longer than the byte gap", {.split_at = 4, .pause_ms = 250}, 2},
        {"answer from another slave only", {.raw = {0x02, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        slave->set_planner([plan = c.plan](const modbus_request&) { return plan; });
        uint16_t regs[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
        // 9600 baud: the whole response may take 145 ms, so only the gap rule
        // can end the pause case.
        ASSERT_TRUE(modb.setup_port(COM, BAUD_9600, 0));
        EXPECT_EQ(modb.get_mod_regs(1, 10, 4, regs), c.result);
        if (c.result == 0) {
            EXPECT_EQ(regs[0], 0x110A);
            EXPECT_EQ(regs[3], 0x110D);
        } else {
            EXPECT_EQ(regs[0], 0xDEAD) << "input_tab changes only on success";
        }
    }
}

TEST_F(ModbSerial, ReadAnswerOfAnotherRequestIsRefused)
{
    // The answer registers 10..13 would get, with another function or byte count.
    const auto answer = [](uint8_t func, uint8_t byte_count) {
        // Address 1, the function, the byte count, then registers 10 to 13 as the slave holds
        // them: 0x1100 + 10 = 0x110A up to 0x110D.
        return framed({0x01, func, byte_count, 0x11, 0x0A, 0x11, 0x0B, 0x11, 0x0C, 0x11, 0x0D});
    };
    struct {
        const char* what;
        std::vector<uint8_t> frame;
        int32_t result;
    } cases[] = {
        {"the answer", answer(0x03, 8), 0},
        {"another function", answer(0x04, 8), 3},
        {"the byte count of another request", answer(0x03, 6), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The plan is copied: the slave's thread may still answer a late
        // request after this case is over.
        slave->set_planner([frame = c.frame](const modbus_request&) { return reply_plan{.raw = frame}; });
        uint16_t regs[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
        EXPECT_EQ(modb.get_mod_regs(1, 10, 4, regs), c.result);
        // regs[3] changes only on success.
        EXPECT_EQ(regs[3], c.result == 0 ? 0x110D : 0xDEAD);
    }
}

TEST_F(ModbSerial, WriteEchoOfAnotherRequestIsRefused)
{
    const uint16_t words[2] = {0xABCD, 0x0102};
    struct {
        const char* what;
        std::vector<uint8_t> echo;
        int32_t result;
    } cases[] = {
        {"the echo", framed({0x01, 0x10, 0x01, 0x23, 0x00, 0x02}), 0},
        {"another start", framed({0x01, 0x10, 0x01, 0x24, 0x00, 0x02}), 3},
        {"another count", framed({0x01, 0x10, 0x01, 0x23, 0x00, 0x01}), 3},
        {"another function", framed({0x01, 0x06, 0x01, 0x23, 0x00, 0x02}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        slave->set_planner([echo = c.echo](const modbus_request&) { return reply_plan{.raw = echo}; });
        EXPECT_EQ(modb.set_mod_regs(1, 0x0123, 2, words), c.result);
    }
}

TEST_F(ModbSerial, ExceptionResponseEndsWithTwoAfterTheGap)
{
    clock_type::time_point sent_at;
    // sent_at is written on the slave's thread and read only after the call returns.
    slave->set_planner([&](const modbus_request&) {
        sent_at = clock_type::now();
        return reply_plan{.kind = reply_plan::exception};
    });
    ASSERT_TRUE(modb.setup_port(COM, BAUD_9600, 0));
    uint16_t regs[125];
    EXPECT_EQ(modb.get_mod_regs(1, 0, 125, regs), 2);
    // The call returns only at least 100 ms after the slave answered, not as soon as the exception
    // frame arrives.
    EXPECT_GE(clock_type::now() - sent_at, 100ms);
}

TEST_F(ModbSerial, AnswerHandedOverByteByByte)
{
    // 255 bytes handed over one at a time, at twice the pace of a 9600 baud
    // line: every byte is its own read, and a loaded machine that delays the
    // sender still stays well inside the 9600 baud deadline.
    slave->set_planner([](const modbus_request&) { return reply_plan{.byte_gap_us = 500}; });
    ASSERT_TRUE(modb.setup_port(COM, BAUD_9600, 0));
    // 125 registers is an answer of 1 + 1 + 1 + 250 + 2 = 255 bytes.
    std::vector<uint16_t> regs(125, 0);
    ASSERT_EQ(modb.get_mod_regs(1, 0, 125, regs.data()), 0);
    for (int i = 0; i < 125; ++i)
        ASSERT_EQ(regs[i], 0x1100 + i) << i;
}

TEST_F(ModbSerial, NegativeStartRegisterSendsNothing)
{
    uint16_t regs[2];
    // A negative start is refused before anything is sent, in both directions.
    EXPECT_EQ(modb.get_mod_regs(1, -1, 2, regs), 2);
    EXPECT_EQ(modb.set_mod_regs(1, -1, 2, regs), 2);
    // The next request is the first thing on the line.
    ASSERT_EQ(modb.get_mod_regs(1, 7, 1, regs), 0);
    const auto reqs = slave->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].start, 7);
    // No stray bytes from the refused calls reached the slave.
    EXPECT_EQ(slave->junk_bytes(), 0u);
}

TEST_F(ModbSerial, CountsBeyondOneFrameAreRefused)
{
    std::vector<uint16_t> regs(600);
    // A read of 126 or 0 registers and a write of 124 are refused. Only the 125-register read and
    // the 123-register write go out, hence two requests.
    EXPECT_EQ(modb.get_mod_regs(1, 0, 126, regs.data()), 2);
    EXPECT_EQ(modb.get_mod_regs(1, 0, 0, regs.data()), 2);
    EXPECT_EQ(modb.set_mod_regs(1, 0, 124, regs.data()), 2);
    EXPECT_EQ(modb.get_mod_regs(1, 0, 125, regs.data()), 0);
    EXPECT_EQ(modb.set_mod_regs(1, 0, 123, regs.data()), 0);
    EXPECT_EQ(slave->request_count(), 2u);
}

TEST_F(ModbSerial, ClosedPortSendsNothing)
{
    modb.close_com();
    EXPECT_FALSE(modb.is_open());
    uint16_t regs[2] = {};
    EXPECT_EQ(modb.get_mod_regs(1, 0, 2, regs), 2);
    EXPECT_EQ(modb.set_mod_regs(1, 0, 2, regs), 2);
    // The retrying form reports failure as false and sends nothing when the port is closed.
    EXPECT_FALSE(modb.get_mod_regs_rep(1, 0, 2, regs, true));
    EXPECT_EQ(slave->request_count(), 0u);
}

TEST_F(ModbSerial, RetryCounts)
{
    uint16_t regs[2] = {};
    struct {
        const char* what;
        std::function<bool()> call;
        size_t attempts;
    } cases[] = {
        {"read without retry", [&] { return modb.get_mod_regs_rep(1, 0, 2, regs, false); }, 1},
        {"read with retry", [&] { return modb.get_mod_regs_rep(1, 0, 2, regs, true); }, 2},
        {"write", [&] { return modb.set_mod_regs_rep(1, 0, 2, regs); }, 2},
    };
    // Every answer fails its CRC. A read retries only when asked to, while a write always makes
    // two attempts.
    slave->set_planner([](const modbus_request&) { return reply_plan{.kind = reply_plan::bad_crc}; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        slave->clear_requests();
        EXPECT_FALSE(c.call());
        EXPECT_EQ(slave->request_count(), c.attempts);
    }

    // A failed first attempt followed by a good one succeeds.
    int seen = 0;
    slave->set_planner([&](const modbus_request&) {
        // The first request gets no answer and the second a normal one. The retry then returns
        // register 21, 0x1100 + 21 = 0x1115.
        return ++seen == 1 ? reply_plan{.kind = reply_plan::silent} : reply_plan{};
    });
    slave->clear_requests();
    EXPECT_TRUE(modb.get_mod_regs_rep(1, 20, 2, regs, true));
    EXPECT_EQ(slave->request_count(), 2u);
    EXPECT_EQ(regs[1], 0x1115);
}

TEST_F(ModbSerial, SetupPortKeepsAMatchingPortAndReopensOnChange)
{
    // A second device behind the same number: only a reopen reaches it.
    slave->set_reg(0, 0xAAAA);
    // Repointing the COM 3 link to this second slave leaves modb's open port on the first slave.
    scripted_slave other(ports.link(9), {1});
    other.set_reg(0, 0xBBBB);
    replace_symlink(other.slave_path(), ports.link(COM));

    uint16_t v = 0;
    ASSERT_TRUE(modb.setup_port(COM, BAUD_115200, 0));
    ASSERT_EQ(modb.get_mod_regs(1, 0, 1, &v), 0);
    EXPECT_EQ(v, 0xAAAA) << "matching settings keep the open port";

    // Changed settings make setup_port reopen by path, which now reaches the second slave.
    ASSERT_TRUE(modb.setup_port(COM, BAUD_9600, 0));
    EXPECT_EQ(modb.baud_index(), BAUD_9600);
    ASSERT_EQ(modb.get_mod_regs(1, 0, 1, &v), 0);
    EXPECT_EQ(v, 0xBBBB) << "other settings reopen by path";
}

TEST_F(ModbSerial, OpenFailuresAndConfigurationFailures)
{
    EXPECT_FALSE(modb.Open_Com(7, BAUD_115200, 0)) << "no such device";
    EXPECT_FALSE(modb.is_open());
    // The baud index stays at 115200 after the failed open.
    EXPECT_EQ(modb.baud_index(), BAUD_115200);

    // Configuring fails with a baud index outside the table (and on a pty
    // also with parity), but the port stays open with its settings recorded.
    EXPECT_FALSE(modb.Open_Com(COM, 9, 0));
    EXPECT_TRUE(modb.is_open());
    // The settings match those already recorded, so setup_port keeps the port and reports true.
    EXPECT_TRUE(modb.setup_port(COM, 9, 0));
    EXPECT_EQ(modb.baud_index(), 9);
    EXPECT_FALSE(modb.setup_port(COM, BAUD_9600, 2));
    // Parity 2 fails on a pty, but the requested mode is still recorded and an error code is kept.
    EXPECT_EQ(modb.parity_mode(), 2);
    EXPECT_NE(modb.last_error(), 0u);
}

TEST_F(ModbSerial, ExclusiveUse)
{
    // Our open port is absent for a second opener...
    int error = 0;
    // Opening a second time through the same link fails with EBUSY.
    EXPECT_EQ(TPosixSerialPort::open(QString::fromStdString(ports.link(COM)), error), nullptr);
    EXPECT_EQ(error, EBUSY);

    // ...and a port another program has locked is absent for us.
    modb.close_com();
    const int fd = ::open(slave->slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // An exclusive flock held by another descriptor makes Open_Com fail until that descriptor is
    // closed.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(modb.Open_Com(COM, BAUD_115200, 0));
    ::close(fd);
    EXPECT_TRUE(modb.Open_Com(COM, BAUD_115200, 0));
}

TEST_F(ModbSerial, ProbingClosesThePollingPort)
{
    scripted_slave second(ports.link(12));
    // The link for COM 20 points to a path that does not exist.
    replace_symlink("/nonexistent/tty", ports.link(20));   // a bound but absent port
    const int held = ::open(second.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);

    bool tab[50];
    std::fill(std::begin(tab), std::end(tab), true);
    // The table starts all true, so the false entry for COM 20 proves it was written. The entries
    // for COM 3 and COM 12 stay true.
    EXPECT_EQ(modb.fill_com_table(tab, 50), 0);
    EXPECT_FALSE(modb.is_open());
    EXPECT_TRUE(tab[COM - 1]);
    EXPECT_TRUE(tab[12 - 1]);
    EXPECT_FALSE(tab[20 - 1]);

    // A port held (locked) by another program exists: it stays listed, with
    // its error, so a device on it keeps its port when it is edited.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    int errors[50] = {};
    // With the optional error array, a locked port is still listed and reports EBUSY.
    modb.fill_com_table(tab, 50, errors);
    EXPECT_TRUE(tab[12 - 1]);
    EXPECT_EQ(errors[12 - 1], EBUSY);
    ::close(held);

    uint16_t v;
    // Probing left the port closed, so reads fail with 2 until setup_port reopens it.
    EXPECT_EQ(modb.get_mod_regs(1, 0, 1, &v), 2);
    ASSERT_TRUE(modb.setup_port(COM, BAUD_115200, 0));
    EXPECT_EQ(modb.get_mod_regs(1, 0, 1, &v), 0);
}

TEST_F(ModbSerial, HungUpPortIsReopenedByPath)
{
    uint16_t v = 0;
    ASSERT_EQ(modb.get_mod_regs(1, 5, 1, &v), 0);

    slave->unplug();
    const auto t0 = clock_type::now();
    // After the hang-up, the failed reopen leaves the port closed well under 2 s.
    EXPECT_EQ(modb.get_mod_regs(1, 5, 1, &v), 2);
    EXPECT_LT(clock_type::now() - t0, 2s) << "a hung-up port is not waited for";
    EXPECT_FALSE(modb.is_open()) << "the reopen found no device";
    EXPECT_FALSE(modb.setup_port(COM, BAUD_115200, 0));

    // Plugged in again as another node behind the same link.
    slave = std::make_unique<scripted_slave>(ports.link(COM));
    slave->set_reg(5, 0x5555);
    ASSERT_TRUE(modb.setup_port(COM, BAUD_115200, 0));
    EXPECT_EQ(modb.get_mod_regs(1, 5, 1, &v), 0);
    EXPECT_EQ(v, 0x5555);

    // Replaced while the port is still open: the hang-up shows at the next
    // transaction's purge, which reopens the new node at once.
    slave->unplug();
    slave = std::make_unique<scripted_slave>(ports.link(COM));
    slave->set_reg(5, 0x6666);
    EXPECT_EQ(modb.get_mod_regs(1, 5, 1, &v), 0);
    EXPECT_EQ(v, 0x6666);
    EXPECT_TRUE(modb.is_open());
}

TEST(PosixSerialPort, WritesNeverBlockWhenNobodyReads)
{
    test_ports_folder ports;
    pty_device pty(ports.link(1));
    int error = 0;
    auto port = TPosixSerialPort::open(QString::fromStdString(ports.link(1)), error);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->configure({.baud = 115200, .parity = 0}));
    const std::vector<uint8_t> frame(255, 0x55);
    int queued = 0;
    // The loop writes until queue_write reports that the output is full. The cap of 10000 frames
    // stops a loop that never fills.
    while (port->queue_write(frame.data(), static_cast<int>(frame.size()))) {
        ASSERT_LT(++queued, 10000) << "the output never filled up";
    }
    EXPECT_GT(queued, 0);
    EXPECT_GT(port->output_pending(), 0);
    // Nothing is ever written back, so waiting for input times out.
    EXPECT_EQ(port->wait_readable(10), port_wait_t::timeout);
    // purge discards the queued output, leaving none pending.
    EXPECT_TRUE(port->purge());
    EXPECT_EQ(port->output_pending(), 0);
}

TEST(ComPortMap, LinksWinOverStandardDevices)
{
    test_ports_folder ports;
    struct {
        int com;
        QString path;
    } standard[] = {
        {1, "/dev/ttyUSB0"}, {10, "/dev/ttyUSB9"}, {11, "/dev/ttyACM0"}, {20, "/dev/ttyACM9"},
        {21, "/dev/ttyS0"},  {50, "/dev/ttyS29"},  {0, ""},              {51, ""},
    };
    for (const auto& c : standard) {
        EXPECT_EQ(com_device_path(c.com), c.path) << c.com;
        EXPECT_EQ(com_device_name(c.com), c.path) << c.com;
    }

    // A link in the ports folder wins. The path is the link itself, while the name is its target.
    replace_symlink("/dev/serial/by-id/usb-adapter-port0", ports.link(4));
    EXPECT_EQ(com_device_path(4).toStdString(), ports.link(4));
    EXPECT_EQ(com_device_name(4), QStringLiteral("/dev/serial/by-id/usb-adapter-port0"));

    // With no ports folder, COM 4 falls back to ttyUSB(4 - 1) = ttyUSB3.
    set_ports_folder(QString());
    EXPECT_EQ(com_device_path(4), QStringLiteral("/dev/ttyUSB3"));
}

} // namespace
