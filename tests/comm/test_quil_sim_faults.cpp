// The line faults quil-sim plays on request.

#include "comm/sim_line_client.h"
#include "model/register_map.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

using namespace std::chrono;

constexpr size_t STATUS_2_REGS_ANSWER = 3 + 4 + 2;

TEST(QuilSimFaults, DropLeavesRequestsUnanswered)
{
    sim_process sim({"--drop", "1"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    libmodbus_master mb(sim.link(), 1, 300);
    ASSERT_TRUE(mb.connected());
    uint16_t regs[2];
    for (int i = 0; i < 2; ++i) {
        // With a drop probability of 1 no request is answered, and looping twice shows the silence
        // is not a one-off, so libmodbus reports ETIMEDOUT each time.
        EXPECT_EQ(modbus_read_registers(mb.ctx(), 0, 2, regs), -1);
        EXPECT_EQ(errno, ETIMEDOUT);
    }
}

TEST(QuilSimFaults, CrcCorruptsTheAnswersChecksum)
{
    sim_process sim({"--crc", "1"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    {
        raw_line_client raw(sim.link());
        ASSERT_TRUE(raw.is_open());
        // The raw client reads exactly STATUS_2_REGS_ANSWER bytes (address, function, byte count,
        // two 16-bit registers, CRC), so the frame can be inspected even though its checksum is
        // bad.
        const auto r = raw.transact(raw_line_client::read_request(1, STAT_BLOCK_START, 2), STATUS_2_REGS_ANSWER);
        ASSERT_EQ(r.bytes.size(), STATUS_2_REGS_ANSWER);
        EXPECT_EQ(r.bytes[0], 1);
        EXPECT_EQ(r.bytes[1], 3);
        // Byte 6 is the low byte of the second register (bytes 3–4 hold register 0 and bytes 5–6
        // hold register 1), which shows the payload survives and only the CRC is corrupted.
        EXPECT_EQ(r.bytes[6], 105);   // firmware version (register 1), intact
        EXPECT_FALSE(raw_line_client::crc_ok(r.bytes));
    }
    libmodbus_master mb(sim.link(), 1, 500);
    ASSERT_TRUE(mb.connected());
    uint16_t regs[2];
    EXPECT_EQ(modbus_read_registers(mb.ctx(), 0, 2, regs), -1);
    // Through libmodbus the same corruption surfaces as EMBBADCRC rather than a timeout, because
    // the frame length is right.
    EXPECT_EQ(errno, EMBBADCRC);
}

TEST(QuilSimFaults, NoisePutsJunkBeforeTheAnswer)
{
    sim_process sim({"--noise", "1", "--addr", "1", "--addr", "7"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    raw_line_client raw(sim.link());
    ASSERT_TRUE(raw.is_open());
    for (int i = 0; i < 10; ++i) {
        const auto r = raw.transact(raw_line_client::read_request(7, STAT_BLOCK_START, 2), 0, 1000, 60);
        ASSERT_GT(r.bytes.size(), STATUS_2_REGS_ANSWER) << "request " << i;
        // The answer sits at the tail, so whatever precedes it is junk; for example, 12 received
        // bytes give 3 junk bytes and an answer starting at index 3.
        const size_t junk = r.bytes.size() - STATUS_2_REGS_ANSWER;
        for (size_t j = 0; j < junk; ++j) {
            // Junk may not equal either served address (1 or 7).
            EXPECT_NE(r.bytes[j], 1) << "junk equal to a served address";
            EXPECT_NE(r.bytes[j], 7) << "junk equal to a served address";
        }
        EXPECT_EQ(r.bytes[junk], 7);
        // The CRC is checked from offset `junk`, so only the trailing nine-byte answer must be
        // intact.
        EXPECT_TRUE(raw_line_client::crc_ok(r.bytes, junk)) << "the answer after the junk is intact";
    }
}

TEST(QuilSimFaults, ExceptionRefusesTheRequest)
{
    sim_process sim({"--exception", "1"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    libmodbus_master mb(sim.link(), 1);
    ASSERT_TRUE(mb.connected());
    // The buffer is filled because the write below sends these two values.
    uint16_t regs[2] = {0x1111, 0x2222};
    EXPECT_EQ(modbus_read_registers(mb.ctx(), 0, 2, regs), -1);
    EXPECT_EQ(errno, EMBXSFAIL);
    EXPECT_EQ(modbus_write_registers(mb.ctx(), PARAM_BLOCK_START + PAR_TAG, 2, regs), -1);
    EXPECT_EQ(errno, EMBXSFAIL);
}

// The outage window counts from the simulator's own start, which lies
// between `started` and `ready_at`. The window starts a second in and lasts
// five, so from `ready_at` + 1 s the line is silent whatever the start-up took
// (up to four seconds, which is checked, never skipped).
TEST(QuilSimFaults, OutageSilencesTheLineForItsWindow)
{
    const auto started = steady_clock::now();
    sim_process sim({"--outage", "1:5"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    const auto ready_at = steady_clock::now();
    ASSERT_LT(ready_at - started, seconds(4)) << "the simulator took too long to start";
    libmodbus_master mb(sim.link(), 1, 200);
    ASSERT_TRUE(mb.connected());

    std::this_thread::sleep_until(ready_at + seconds(1));
    uint16_t regs[2];
    EXPECT_EQ(modbus_read_registers(mb.ctx(), 0, 2, regs), -1) << "answered inside the outage";

    // It recovers once the window has passed.
    auto ok_at = steady_clock::time_point{};
    // Poll until a read returns both registers, giving up 20 s after `started`.
    while (steady_clock::now() - started < seconds(20)) {
        if (modbus_read_registers(mb.ctx(), 0, 2, regs) == 2) {
            ok_at = steady_clock::now();
            break;
        }
    }
    ASSERT_NE(ok_at, steady_clock::time_point{}) << "no answer after the outage";
    // The window ends 1 + 5 = 6 s after the simulator's own start, which comes after `started`, so
    // the first answer cannot come earlier than 6000 ms.
    EXPECT_GE(ok_at - started, milliseconds(6000));
    // Register 1 holds the same value the CRC test saw intact in byte 6.
    EXPECT_EQ(regs[1], 105);
}

TEST(QuilSimFaults, SeedMakesTheFaultSequenceRepeatable)
{
    // Each call starts a fresh simulator with the given seed and records 24 reads as '.' (good
    // CRC), 'x' (bad CRC) or '?' (wrong length).
    auto crc_pattern = [](const char* seed) {
        sim_process sim({"--crc", "0.5", "--seed", seed});
        std::string pattern;
        if (!sim.ready())
            return pattern;
        raw_line_client raw(sim.link());
        for (int i = 0; i < 24; ++i) {
            const auto r = raw.transact(raw_line_client::read_request(1, 0, 2), STATUS_2_REGS_ANSWER);
            pattern += r.bytes.size() != STATUS_2_REGS_ANSWER ? '?' : raw_line_client::crc_ok(r.bytes) ? '.' : 'x';
        }
        return pattern;
    };
    const std::string a = crc_pattern("42");
    const std::string b = crc_pattern("42");
    ASSERT_EQ(a.size(), 24u);
    EXPECT_EQ(a.find('?'), std::string::npos) << a;
    // Two runs with the same seed must corrupt the same answers, and with probability 0.5 both
    // outcomes should appear.
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find('.'), std::string::npos) << a;
    EXPECT_NE(a.find('x'), std::string::npos) << a;
}

}  // namespace
