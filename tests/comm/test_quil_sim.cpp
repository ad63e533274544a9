// quil-sim seen through libmodbus, a third-party Modbus master, and through
// raw frames: the register map it serves, its live samples, its line timing.

#include "comm/sim_line_client.h"
#include "model/register_map.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono;

// Calibrated value of a raw count through a product record's points, the
// way a transmitter applies them (piecewise linear, extended at both ends).
double apply_calibration(const uint16_t* rec, uint32_t raw)
{
    // Builds the product record's points as (raw, value) pairs and sorts them by raw count, then
    // chooses the segment to use. The loop stops at the first segment whose upper point reaches
    // the raw count, or at the last segment, so counts outside the points extend the end segments.
    // With points (0,0), (1000,10), (3000,30) and raw 2000, seg becomes 1 and the result is 10 +
    // 1000·20/2000 = 20; raw 5000 also lands on segment 1 and gives 50. The record needs at least
    // two points.
    const int pts = rec[PRD_CAL_PTS];
    std::vector<std::pair<double, double>> pt;
    for (int j = 0; j < pts; ++j)
        pt.emplace_back(regs_to_u32(rec + prd_cal_raw(j)), regs_to_float(rec + prd_cal_val(j)));
    // Sorting means the record's points may be stored in any order.
    std::sort(pt.begin(), pt.end());
    size_t seg = 0;
    // seg + 2 < size keeps seg + 1 inside the vector, so the last segment is used for every raw
    // count above the second-to-last point.
    while (seg + 2 < pt.size() && raw > pt[seg + 1].first)
        ++seg;
    const auto [r0, c0] = pt[seg];
    const auto [r1, c1] = pt[seg + 1];
    // r0 is a double, so raw - r0 is computed in floating point; a raw count below the first point
    // gives a negative offset and extends the first segment downwards.
    return c0 + (raw - r0) * (c1 - c0) / (r1 - r0);
}

TEST(QuilSim, ServesEveryBlockOfTheRegisterMap)
{
    sim_process sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    libmodbus_master mb(sim.link(), 1);
    ASSERT_TRUE(mb.connected());

    // Reads the whole status block in a single transaction, so its length has to be within one
    // read's limit.
    uint16_t stat[STAT_BLOCK_LEN];
    ASSERT_TRUE(mb.read(STAT_BLOCK_START, STAT_BLOCK_LEN, stat)) << modbus_strerror(errno);
    EXPECT_EQ(stat[STAT_FW_VERSION], 105);
    // trimmed() drops any whitespace around the text in the fixed-length register field before it
    // is compared.
    EXPECT_EQ(regs_to_text(stat + STAT_SERNUM).trimmed(), QStringLiteral("SIM0001-1"));
    EXPECT_NE(regs_to_u32(stat + STAT_SENSOR_NUM), 0u);

    uint16_t param[PARAM_BLOCK_LEN];
    ASSERT_TRUE(mb.read(PARAM_BLOCK_START, PARAM_BLOCK_LEN, param));
    // The configuration carries the device's serial number, so it can be written back.
    EXPECT_EQ(regs_to_text(param + PAR_SERNUM), regs_to_text(stat + STAT_SERNUM));
    EXPECT_EQ(param[PAR_MOD_ADDR], 1);
    // The default product picks the record that the live status word and the calibration check are
    // compared against further down.
    const int def_prod = param[PAR_DEF_PROD];
    ASSERT_TRUE(is_valid_prod(def_prod));

    std::vector<uint16_t> prod(PROD_BLOCK_LEN);
    ASSERT_TRUE(mb.read(PROD_BLOCK_START, PROD_BLOCK_LEN, prod.data()));
    QSet<QString> names;
    // Each product record has to give 2 to 5 calibration points with raw counts no higher than
    // CAL_RAW_MAX, a unit code of at most 2, and a range whose start lies below its end.
    for (int p = 0; p < PROD_COUNT; ++p) {
        const uint16_t* rec = prod.data() + PROD_REC_LEN * p;
        EXPECT_GE(rec[PRD_CAL_PTS], 2) << "product " << p;
        EXPECT_LE(rec[PRD_CAL_PTS], 5) << "product " << p;
        for (int j = 0; j < rec[PRD_CAL_PTS]; ++j)
            EXPECT_LE(regs_to_u32(rec + prd_cal_raw(j)), CAL_RAW_MAX);
        EXPECT_LE(rec[PRD_UNIT], 2);
        EXPECT_LT(regs_to_float(rec + PRD_RNG_BEG), regs_to_float(rec + PRD_RNG_END));
        names.insert(regs_to_text(rec + PRD_NAME).trimmed());
    }
    // PROD_COUNT distinct names with no empty one means each record carries a name of its own.
    EXPECT_EQ(names.size(), PROD_COUNT);
    EXPECT_FALSE(names.contains(QString()));

    uint16_t live[LIVE_BLOCK_LEN];
    ASSERT_TRUE(mb.read(LIVE_BLOCK_START, LIVE_BLOCK_LEN, live));
    // The product, unit and decimals are all decoded from this one status register.
    const status_word sw{live[LIVE_STATUS]};
    EXPECT_EQ(sw.product(), def_prod);
    const uint16_t* rec = prod.data() + PROD_REC_LEN * def_prod;
    EXPECT_EQ(sw.unit(), rec[PRD_UNIT]);
    EXPECT_EQ(sw.decimals(), rec[PRD_DECP]);
    const int temp = reg_to_signed(live[LIVE_TEMP]);
    EXPECT_GT(temp, 150);
    EXPECT_LT(temp, 350);
    // Each live sample has to be a plain count without error flags, with its calibrated value
    // between 0 and 40.
    for (int k = 0; k < LIVE_SAMPLES; ++k) {
        const raw_word raw{regs_to_u32(live + live_raw_ofs(k))};
        const float cal = regs_to_float(live + live_cal_ofs(k));
        ASSERT_LE(raw.count(), CAL_RAW_MAX) << "sample " << k;
        EXPECT_FALSE(raw.sensor_error() || raw.system_error());
        EXPECT_GE(cal, 0.0f);
        EXPECT_LE(cal, 40.0f);
        // The calibrated value is the raw count through the active product's points.
        EXPECT_NEAR(cal, apply_calibration(rec, raw.count()), 1e-3) << "sample " << k;
    }

    // Checks only that the three command registers can be read together; their values are tested
    // in the output test.
    uint16_t cmd[3];
    EXPECT_TRUE(mb.read(CMD_WRITE_DONE, 3, cmd));
}

TEST(QuilSim, KeepsWrittenParameterAndProductRegisters)
{
    sim_process sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    libmodbus_master mb(sim.link(), 1);
    ASSERT_TRUE(mb.connected());

    // Writes a different pattern into each word so that a shifted or dropped word shows up when
    // the block is read back.
    uint16_t param[PARAM_BLOCK_LEN];
    for (int i = 0; i < PARAM_BLOCK_LEN; ++i)
        param[i] = uint16_t(0x3000 + 7 * i);
    // Product 7 is made the default here because the completion command below puts the default
    // into service.
    param[PAR_DEF_PROD] = 7;
    ASSERT_TRUE(mb.write(PARAM_BLOCK_START, PARAM_BLOCK_LEN, param)) << modbus_strerror(errno);

    std::vector<uint16_t> prod(PROD_BLOCK_LEN);
    for (int i = 0; i < PROD_BLOCK_LEN; ++i)
        prod[i] = uint16_t(i * 37 + 11);
    uint16_t* rec7 = prod.data() + 7 * PROD_REC_LEN;
    // Unit and decimals get known values in record 7 so the status word can be checked against
    // them once it is active.
    rec7[PRD_UNIT] = 2;
    rec7[PRD_DECP] = 3;
    ASSERT_TRUE(mb.write(PROD_BLOCK_START, PROD_BLOCK_LEN, prod.data()));

    uint16_t param_back[PARAM_BLOCK_LEN];
    std::vector<uint16_t> prod_back(PROD_BLOCK_LEN);
    ASSERT_TRUE(mb.read(PARAM_BLOCK_START, PARAM_BLOCK_LEN, param_back));
    ASSERT_TRUE(mb.read(PROD_BLOCK_START, PROD_BLOCK_LEN, prod_back.data()));
    EXPECT_TRUE(std::equal(param, param + PARAM_BLOCK_LEN, param_back));
    EXPECT_EQ(prod_back, prod);

    // A single register in the middle of a block and at its last word.
    const uint16_t one = 0xCAFE;
    ASSERT_TRUE(mb.write(PROD_BLOCK_START + PROD_BLOCK_LEN - 1, 1, &one));
    uint16_t back = 0;
    ASSERT_TRUE(mb.read(PROD_BLOCK_START + PROD_BLOCK_LEN - 1, 1, &back));
    EXPECT_EQ(back, 0xCAFE);

    // The completion command puts the new default product into service.
    const uint16_t done = 1;
    // Only after this command do the live status word's fields change to record 7.
    ASSERT_TRUE(mb.write(CMD_WRITE_DONE, 1, &done));
    uint16_t live[LIVE_BLOCK_LEN];
    ASSERT_TRUE(mb.read(LIVE_BLOCK_START, LIVE_BLOCK_LEN, live));
    const status_word sw{live[LIVE_STATUS]};
    EXPECT_EQ(sw.product(), 7);
    EXPECT_EQ(sw.unit(), 2);
    EXPECT_EQ(sw.decimals(), 3);
}

TEST(QuilSim, AddressesOnOneLineAreSeparateTransmitters)
{
    // Serves two addresses on one line and passes a serial stem; each address reports the stem
    // with its own address added.
    sim_process sim({"--addr", "3", "--addr", "200", "--serial", "QX-LINE-A"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    libmodbus_master mb(sim.link(), 3);
    ASSERT_TRUE(mb.connected());

    uint16_t stat3[STAT_BLOCK_LEN], stat200[STAT_BLOCK_LEN];
    ASSERT_TRUE(mb.read(0, STAT_BLOCK_LEN, stat3));
    // Switches the unit address on the same connection, so both reads go over one line.
    mb.set_slave(200);
    ASSERT_TRUE(mb.read(0, STAT_BLOCK_LEN, stat200));
    // "QX-LINE-A" plus "-3" fits the field, so here the stem is kept whole.
    EXPECT_EQ(regs_to_text(stat3 + STAT_SERNUM).trimmed(), QStringLiteral("QX-LINE-A-3"));
    // The stem is cut so that the address still fits the 12 characters.
    EXPECT_EQ(regs_to_text(stat200 + STAT_SERNUM), QStringLiteral("QX-LINE--200"));

    uint16_t tag[REG_TEXT_LEN];
    text_to_regs(QStringLiteral("Dryer out"), tag);
    // The slave is still 200 from the switch above, so the tag is written only to that
    // transmitter.
    ASSERT_TRUE(mb.write(PARAM_BLOCK_START + PAR_TAG, REG_TEXT_LEN, tag));
    uint16_t tag200[REG_TEXT_LEN], tag3[REG_TEXT_LEN];
    ASSERT_TRUE(mb.read(PARAM_BLOCK_START + PAR_TAG, REG_TEXT_LEN, tag200));
    mb.set_slave(3);
    ASSERT_TRUE(mb.read(PARAM_BLOCK_START + PAR_TAG, REG_TEXT_LEN, tag3));
    EXPECT_EQ(regs_to_text(tag200).trimmed(), QStringLiteral("Dryer out"));
    // Address 3 keeps its own tag, so the two addresses do not share parameter storage.
    EXPECT_NE(regs_to_text(tag3).trimmed(), QStringLiteral("Dryer out"));

    // An address nobody serves stays silent.
    mb.set_slave(1);
    // A 300 ms response timeout lets the silent address fail fast with ETIMEDOUT.
    modbus_set_response_timeout(mb.ctx(), 0, 300000);
    uint16_t r = 0;
    EXPECT_EQ(modbus_read_registers(mb.ctx(), 0, 1, &r), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
}

// The times taken before and after each read bound when the simulator answered, which gives a
// range for the elapsed time between two reads.
struct live_read {
    steady_clock::time_point before, after;
    uint16_t regs[LIVE_BLOCK_LEN];
};

TEST(QuilSim, LiveCounterAdvancesFiveTimesASecondWithAConsistentHistory)
{
    // Starting near the top of the 16-bit range makes the counter wrap.
    sim_process sim({"--counter", "65530"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    libmodbus_master mb(sim.link(), 1);
    ASSERT_TRUE(mb.connected());

    live_read a, b;
    a.before = steady_clock::now();
    ASSERT_TRUE(mb.read(LIVE_BLOCK_START, LIVE_BLOCK_LEN, a.regs));
    a.after = steady_clock::now();
    std::this_thread::sleep_for(milliseconds(1500));
    b.before = steady_clock::now();
    ASSERT_TRUE(mb.read(LIVE_BLOCK_START, LIVE_BLOCK_LEN, b.regs));
    b.after = steady_clock::now();

    // Taking the difference as uint16_t handles the wrap: 3 − 65532 gives 7.
    const int d = uint16_t(b.regs[LIVE_COUNTER] - a.regs[LIVE_COUNTER]);
    // The shortest possible interval runs from the end of the first read to the start of the
    // second, and the longest from the start of the first to the end of the second. At five ticks
    // a second, 1.52 s and 1.60 s allow a d from 6 to 9.
    const double min_s = duration<double>(b.before - a.after).count();
    const double max_s = duration<double>(b.after - a.before).count();
    EXPECT_GE(d, int(std::floor(min_s * 5)) - 1);
    EXPECT_LE(d, int(std::ceil(max_s * 5)) + 1);
    // d has to lie strictly between 0 and LIVE_SAMPLES, or the two histories would have no sample
    // in common to compare.
    ASSERT_GT(d, 0);
    ASSERT_LT(d, LIVE_SAMPLES);
    // From 65530, the seven or so ticks of the 1.5 s pause carry the counter past 65535 to a small
    // value.
    EXPECT_LT(b.regs[LIVE_COUNTER], 65530) << "the counter wraps at 65536";

    // Sample k of the later read is sample k - d of the earlier one.
    for (int k = d; k < LIVE_SAMPLES; ++k) {
        EXPECT_EQ(regs_to_u32(b.regs + live_raw_ofs(k)), regs_to_u32(a.regs + live_raw_ofs(k - d))) << k;
        EXPECT_EQ(regs_to_float(b.regs + live_cal_ofs(k)), regs_to_float(a.regs + live_cal_ofs(k - d))) << k;
    }
    // The signal is alive: the newest samples are not all alike.
    bool changed = false;
    // Any sample that differs from the newest proves the signal is moving.
    for (int k = 1; k < LIVE_SAMPLES; ++k)
        changed |= regs_to_u32(b.regs + live_raw_ofs(k)) != regs_to_u32(b.regs + live_raw_ofs(0));
    EXPECT_TRUE(changed);
}

TEST(QuilSim, OutputCommandsDriveTheFeedback)
{
    sim_process sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    libmodbus_master mb(sim.link(), 1);
    ASSERT_TRUE(mb.connected());

    // Writes the output value and a manual mode flag to the two registers starting at
    // CMD_AOUT_VALUE, then reads the feedback that results from them.
    auto feedback_at = [&](uint16_t value) {
        const uint16_t cmd[2] = {value, AOUT_MODE_MANUAL};
        EXPECT_TRUE(mb.write(CMD_AOUT_VALUE, 2, cmd));
        uint16_t stat[STAT_BLOCK_LEN];
        EXPECT_TRUE(mb.read(0, STAT_BLOCK_LEN, stat));
        return int(stat[STAT_AOUT_FEEDBACK]);
    };
    const int low = feedback_at(2048);
    const int high = feedback_at(10240);
    const int low_again = feedback_at(2048);
    EXPECT_GT(high, low + 1000);
    // Returning to the same value has to give the same feedback within 10 counts, so the feedback
    // depends on the command and not on the order of commands.
    EXPECT_NEAR(low_again, low, 10);
    const int voltage = [&] {
        // The same value in voltage mode has to give nearly the same feedback as in current mode.
        const uint16_t cmd[2] = {10240, AOUT_MODE_MANUAL | AOUT_MODE_VOLTAGE};
        EXPECT_TRUE(mb.write(CMD_AOUT_VALUE, 2, cmd));
        uint16_t stat[STAT_BLOCK_LEN];
        EXPECT_TRUE(mb.read(0, STAT_BLOCK_LEN, stat));
        return int(stat[STAT_AOUT_FEEDBACK]);
    }();
    EXPECT_NEAR(voltage, high, 10);

    // Back to normal operation: the output follows the measurement again,
    // somewhere between the calibrated end points.
    const uint16_t off = 0;
    // Writing 0 to the mode register ends manual mode.
    ASSERT_TRUE(mb.write(CMD_AOUT_MODE, 1, &off));
    uint16_t cmd[3];
    ASSERT_TRUE(mb.read(CMD_WRITE_DONE, 3, cmd));
    // The three command registers are consecutive: the last output value stays 10240, and the mode
    // now reads 0.
    EXPECT_EQ(cmd[1], 10240);
    EXPECT_EQ(cmd[2], 0);
    uint16_t stat[STAT_BLOCK_LEN], param[PARAM_BLOCK_LEN];
    ASSERT_TRUE(mb.read(0, STAT_BLOCK_LEN, stat));
    ASSERT_TRUE(mb.read(PARAM_BLOCK_START, PARAM_BLOCK_LEN, param));
    // Allows 10 counts of slack around the configured 4 mA and 20 mA feedback points.
    EXPECT_GE(stat[STAT_AOUT_FEEDBACK], param[PAR_FB_4MA] - 10);
    EXPECT_LE(stat[STAT_AOUT_FEEDBACK], param[PAR_FB_20MA] + 10);
}

TEST(QuilSim, AnswersAnExceptionOutsideTheMap)
{
    sim_process sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    {
        libmodbus_master mb(sim.link(), 1);
        ASSERT_TRUE(mb.connected());
        // 125 is the largest count a single read request may carry.
        uint16_t regs[125];
        struct range_case {
            int start, count, expected_errno;
        };
        const range_case reads[] = {
            {STAT_BLOCK_START + 79, 2, EMBXILADD},     // runs past the status block
            {100, 1, EMBXILADD},                       // between blocks
            {LIVE_BLOCK_START - 1, 2, EMBXILADD},
            {PARAM_BLOCK_START + 80, 5, EMBXILADD},    // runs past the parameter block
            {PROD_BLOCK_START + 1720, 9, EMBXILADD},
            {CMD_WRITE_DONE - 1, 1, EMBXILADD},
            {CMD_AOUT_MODE, 2, EMBXILADD},
        };
        // libmodbus gives −1 and sets errno to the mapped exception, so both the failure and its
        // kind are checked.
        for (const range_case& c : reads) {
            EXPECT_EQ(modbus_read_registers(mb.ctx(), c.start, c.count, regs), -1) << c.start;
            EXPECT_EQ(errno, c.expected_errno) << c.start;
        }
        const uint16_t v[2] = {1, 2};
        EXPECT_EQ(modbus_write_registers(mb.ctx(), STAT_BLOCK_START + 1, 1, v), -1);
        EXPECT_EQ(errno, EMBXILADD) << "the status block is read-only";
        EXPECT_EQ(modbus_write_registers(mb.ctx(), LIVE_BLOCK_START, 2, v), -1);
        EXPECT_EQ(errno, EMBXILADD) << "the live block is read-only";
        // Function 4 (input registers) and function 6 (single-register write) are not served, so
        // both get the illegal-function exception.
        EXPECT_EQ(modbus_read_input_registers(mb.ctx(), LIVE_BLOCK_START, 2, regs), -1);
        EXPECT_EQ(errno, EMBXILFUN);
        EXPECT_EQ(modbus_write_register(mb.ctx(), PARAM_BLOCK_START, 1), -1);
        EXPECT_EQ(errno, EMBXILFUN);
        // Still serving normally afterwards.
        EXPECT_EQ(modbus_read_registers(mb.ctx(), PARAM_BLOCK_START, 84, regs), 84);
    }

    // Counts beyond one transaction's limit, which libmodbus refuses to send.
    raw_line_client raw(sim.link());
    ASSERT_TRUE(raw.is_open());
    // 126 registers is one more than a read may ask for. The 5-byte answer is address, 0x80|3,
    // exception 3 (illegal data value) and the CRC.
    auto r = raw.transact(raw_line_client::read_request(1, PROD_BLOCK_START, 126), 5);
    ASSERT_EQ(r.bytes.size(), 5u);
    EXPECT_EQ(r.bytes[1], 0x83);
    EXPECT_EQ(r.bytes[2], 3);
    EXPECT_TRUE(raw_line_client::crc_ok(r.bytes));

    // Function 16 with 124 registers (248 data bytes), one more than a write may carry; the data
    // is padded with zeros to the stated byte count.
    std::vector<uint8_t> write{1, 16, uint8_t(PROD_BLOCK_START >> 8), uint8_t(PROD_BLOCK_START & 0xFF), 0, 124, 248};
    write.resize(write.size() + 248, 0);
    r = raw.transact(raw_line_client::with_crc(write), 5);
    ASSERT_EQ(r.bytes.size(), 5u);
    EXPECT_EQ(r.bytes[1], 0x90);
    EXPECT_EQ(r.bytes[2], 3);

    // An unknown function code is taken as a frame at the silence after it.
    r = raw.transact(raw_line_client::with_crc({1, 0x2B, 0x0E, 0x01, 0x00}), 5);
    ASSERT_EQ(r.bytes.size(), 5u);
    // 0xAB is 0x2B with the exception bit set, and code 1 means illegal function.
    EXPECT_EQ(r.bytes[1], 0xAB);
    EXPECT_EQ(r.bytes[2], 1);

    // A request with a damaged CRC gets no answer at all.
    auto bad = raw_line_client::read_request(1, 0, 1);
    // Flipping the last CRC byte damages the frame; an expected length of 0 and a 300 ms wait
    // confirm that nothing arrives.
    bad.back() ^= 0xFF;
    r = raw.transact(bad, 0, 300);
    EXPECT_TRUE(r.bytes.empty());
}

TEST(QuilSim, PacedAnswersTakeTheirWireTime)
{
    sim_process sim({"--baud", "9600"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    raw_line_client raw(sim.link());
    ASSERT_TRUE(raw.is_open());
    // 8 bytes out, 255 back, 10 bits a byte at 9600 baud.
    const double wire_s = (8 + 255) * 10.0 / 9600;
    // 125 registers come back in 255 bytes: address, function, byte count, 250 data bytes and 2
    // CRC bytes.
    const auto r = raw.transact(raw_line_client::read_request(1, LIVE_BLOCK_START, 125), 255, 3000);
    ASSERT_EQ(r.bytes.size(), 255u);
    EXPECT_TRUE(raw_line_client::crc_ok(r.bytes));
    const double took = duration<double>(r.last_byte - r.sent).count();
    // The bounds are at least 95 % of the ≈0.274 s wire time and at most a second more than it.
    EXPECT_GE(took, 0.95 * wire_s);
    EXPECT_LT(took, wire_s + 1.0);
}

TEST(QuilSim, LinkFollowsTheSimulatorsLife)
{
    QTemporaryDir dir;
    const std::string link = dir.filePath("COM4").toStdString();
    // An old link of an earlier run is replaced.
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    {
        sim_process sim(link, {});
        ASSERT_TRUE(sim.ready()) << sim.error();
        char target[256] = {};
        // readlink does not add a terminating zero; the zeroed buffer with room for one byte more
        // keeps target a proper string.
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
        // rfind at position 0 tests for a prefix: the link has to point to a pseudo-terminal.
        EXPECT_EQ(std::string(target).rfind("/dev/pts/", 0), 0u) << target;

        // The program closes and reopens its port: the line stays usable.
        for (int round = 0; round < 2; ++round) {
            raw_line_client raw(link);
            ASSERT_TRUE(raw.is_open());
            const auto r = raw.transact(raw_line_client::read_request(1, STAT_BLOCK_START, 2), 9);
            EXPECT_EQ(r.bytes.size(), 9u) << "round " << round;
        }
        EXPECT_EQ(sim.stop(), 0);
        struct stat st{};
        // lstat fails once the link itself is gone, whether or not its target still exists.
        EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is removed at exit";
    }

    // A path that is not a symlink is left alone.
    const std::string file = dir.filePath("plain").toStdString();
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The simulator refuses a regular file at the link's path, and the checks below show the file
    // stays as it was.
    sim_process refused(file, {});
    EXPECT_FALSE(refused.ready());
    struct stat st{};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
