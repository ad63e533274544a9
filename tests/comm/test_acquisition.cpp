#include "comm/acquisition.h"
#include "files/log_files.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/register_map.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <map>
#include <thread>
#include <random>
#include <vector>

namespace {

constexpr int slot = 2;
const QDate day1(2024, 3, 5);
const QDate day2(2024, 3, 6);

// A transmitter's sample history. Sample number s carries the raw count s
// (with the sensor error bit set, which the capture sums must mask off) and
// the calibrated value s, so every stored slot tells which sample it holds.
struct fake_device {
    int32_t produced = 1000;   // number of the newest sample (not wrapped)
    uint16_t temp = static_cast<uint16_t>(-125);
    // Samples that carry another sample's values (a signal that repeats
    // itself): sample number -> the number whose values it carries.
    std::map<int32_t, int32_t> repeats;

    static uint32_t raw_of(int32_t s) { return (uint32_t(s) & 0xFFFFF) | (1u << 20); }
    int32_t value_of(int32_t s) const { return repeats.contains(s) ? repeats.at(s) : s; }

    std::array<uint16_t, LIVE_BLOCK_LEN> block() const
    {
        std::array<uint16_t, LIVE_BLOCK_LEN> regs{};
        regs[LIVE_COUNTER] = uint16_t(produced);
        regs[LIVE_TEMP] = temp;
        for (int k = 0; k < LIVE_SAMPLES; ++k) {
            const int32_t s = value_of(produced - k);
            const uint32_t raw = raw_of(s);
            const uint32_t cal = std::bit_cast<uint32_t>(float(s));
            regs[2 + 4 * k] = uint16_t(raw);
            regs[3 + 4 * k] = uint16_t(raw >> 16);
            regs[4 + 4 * k] = uint16_t(cal);
            regs[5 + 4 * k] = uint16_t(cal >> 16);
        }
        regs[LIVE_STATUS] = 0x0400;
        regs[LIVE_ERROR] = 7;
        return regs;
    }
};

class Acquisition : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        set_clock_source(&clock);
        reset_dev_stat(slot);
        clear_smp_buffers(slot);
        drop_pending_log(slot);
        m_stat.dev_stat[slot].smp_cleared = false;
        m_stat.reset_live = false;
        srv_stat.dev[slot] = t_dev_srv_stat{};
        for (int i = 66; i < 78; ++i)
            m_stat.dev_stat[slot].read_stat[i] = 0;
        t_dev_conn& conn = common_setup.dev_conn[slot];
        conn.active = true;
        conn.log_active = true;
        conn.tag = "Dryer";
        conn.log_dir = tmp.path();
    }
    void TearDown() override
    {
        set_clock_source(nullptr);
        drop_pending_log(slot);
    }

    static t_dev_stat& d() { return m_stat.dev_stat[slot]; }
    static t_dev_srv_stat& s() { return srv_stat.dev[slot]; }

    // Puts the clock at the start of slot `tick` (plus ms) of `day`.
    void at(int32_t tick, int32_t ms = 0, QDate day = day1) { clock.set(day, tick * 200 + ms); }
    void poll() { const auto regs = dev.block(); process_block(slot, regs.data()); }

    // Sample number stored in slot i, -1 when empty.
    static int32_t held(int i)
    {
        return d().smp_raw[i] == EMPTY_RAW ? -1 : int32_t(std::bit_cast<float>(std::bit_cast<uint32_t>(d().smp_cal[i])));
    }

    // The slot indices of a log file's lines, in file order.
    QList<int> logged(QDate day) const
    {
        QFile f(tmp.filePath("Dryer_" + day.toString("yyyyMMdd") + ".qlog"));
        QList<int> idx;
        if (!f.open(QIODevice::ReadOnly))
            return idx;
        const QByteArray text = f.readAll();
        log_line_splitter lines(std::string_view(text.constData(), size_t(text.size())));
        std::string_view line;
        t_log_record rec;
        while (lines.next(line)) {
            EXPECT_EQ(decode_log_line(line, rec), LOGRD_OK);
            idx.append(int(rec.index));
        }
        return idx;
    }

    static QList<int> range(int first, int last)
    {
        QList<int> r;
        for (int i = first; i <= last; ++i)
            r.append(i);
        return r;
    }

    manual_clock clock{day1, 0};
    fake_device dev;
    QTemporaryDir tmp;
};

TEST_F(Acquisition, SnapshotRefreshesWithAcquisitionOff)
{
    common_setup.dev_conn[slot].log_active = false;
    poll();
    EXPECT_EQ(d().last_dev_data.raw, fake_device::raw_of(1000));
    EXPECT_EQ(d().last_dev_data.cal_val, 1000.0f);
    EXPECT_EQ(d().last_dev_data.temp, -125);
    EXPECT_EQ(d().last_dev_data.status, 0x0400);
    EXPECT_EQ(d().last_dev_data.status_2, 7);
    EXPECT_EQ(d().last_saved_idx, -1) << "nothing placed";
    EXPECT_EQ(d().smp_raw[0], EMPTY_RAW);
}

TEST_F(Acquisition, SlotBeyondTheDayIsNeverFilled)
{
    const auto regs = dev.block();
    store_sample(slot, regs.data(), SLOTS_PER_DAY - 1, 0);
    EXPECT_EQ(held(SLOTS_PER_DAY - 1), 1000);
    EXPECT_EQ(s().acq_flags, 0);
    store_sample(slot, regs.data(), SLOTS_PER_DAY, 0);
    EXPECT_EQ(held(SLOTS_PER_DAY), -1);
    EXPECT_EQ(s().acq_flags, 1);
}

TEST_F(Acquisition, SeqDiffCountsAcrossTheCounterWrap)
{
    const struct { uint16_t counter; int32_t last; int32_t diff; } cases[] = {
        {5, 3, 2}, {3, 3, 0}, {0, 65535, 1}, {2, 65534, 4}, {0, -1, 1}, {65535, 0, 65535},
    };
    for (const auto& c : cases) {
        std::array<uint16_t, LIVE_BLOCK_LEN> regs{};
        regs[LIVE_COUNTER] = c.counter;
        EXPECT_EQ(seq_diff(regs.data(), c.last), c.diff) << c.counter << " " << c.last;
    }
}

TEST_F(Acquisition, FirstPollStartsTheDayWithThirtySamplesOfHistory)
{
    at(5000, 130);
    poll();
    EXPECT_EQ(d().last_saved_idx, 5000);
    EXPECT_EQ(d().last_written_idx, 4970);
    EXPECT_EQ(d().last_smp_quil, 1000);
    EXPECT_EQ(d().last_date, day1);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(held(5000 - i), 1000 - i);
    EXPECT_EQ(held(4970), -1);
    EXPECT_EQ(int16_t(d().smp_temp[4990]), -125);
}

// The device built its answer before the answer's first byte: the newest
// sample goes into the slot the answer began in, not the one its last byte
// came in (22 ms at 115200 baud, 266 ms at 9600).
TEST_F(Acquisition, SamplesAreAsOldAsTheAnswersFirstByte)
{
    const struct {
        int32_t ms_into_slot;   // clock when the answer is processed
        int64_t answer_us;
        int32_t newest_slot;
    } cases[] = {
        {30, 22'000, 3000},
        {10, 22'000, 2999},
        {10, 266'000, 2998},
        {150, 0, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer_us);
        reset_dev_stat(slot);
        clear_smp_buffers(slot);
        at(3000, c.ms_into_slot);
        const auto regs = dev.block();
        process_block(slot, regs.data(), c.answer_us);
        EXPECT_EQ(d().last_saved_idx, c.newest_slot);
        EXPECT_EQ(held(c.newest_slot), dev.produced);
    }
}

TEST_F(Acquisition, FirstPollTwoSecondsAfterMidnightBackFillsToSlotZero)
{
    at(10);
    poll();
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(held(i), 1000 - (10 - i));
    EXPECT_EQ(d().last_written_idx, -1);
    // The next poll appends, starting with slot 0.
    at(11, 50);
    ++dev.produced;
    poll();
    EXPECT_EQ(logged(day1), range(0, 11));
}

TEST_F(Acquisition, PlacesNewSamplesByCounterAndClock)
{
    const struct {
        const char* what;
        int slots_passed, new_samples;
        int saved, last_dev, drift, last_new;
        std::vector<std::pair<int, int>> stored;   // slot offset from the first poll, sample offset
        std::vector<int> empty;                    // slot offsets still empty
    } cases[] = {
        {"3 slots, 3 samples", 3, 3, 3, 0, 0, 3, {{3, 3}, {2, 2}, {1, 1}}, {}},
        {"4 slots, 3 samples", 4, 3, 3, 1, 0, 3, {{3, 3}, {2, 2}, {1, 1}}, {4}},
        {"2 slots, 3 samples: newest held back", 2, 3, 2, 1, 0, 2, {{2, 2}, {1, 1}}, {3}},
        {"5 slots, 2 samples: they follow on, none twice", 5, 2, 2, 3, 1, 2, {{2, 2}, {1, 1}}, {3, 4, 5}},
        {"10 slots, 0 samples: nothing stored", 10, 0, 0, 10, 1, 0, {{0, 0}}, {1, 5, 10}},
        {"14 slots, 2 samples: by the clock, empty before", 14, 2, 14, 12, 1, 2, {{14, 2}, {13, 1}}, {1, 2, 12}},
        {"1 slot, 4 samples: surplus dropped", 1, 4, 1, 3, 1, 1, {{1, 4}}, {2}},
        {"counter wraps 65535 -> 0", 1, 1, 1, 0, 0, 1, {{1, 1}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        dev.produced = std::string_view(c.what).starts_with("counter") ? 65535 : 1000;
        const int first = dev.produced;
        at(2000);
        poll();
        at(2000 + c.slots_passed, 199);
        dev.produced += c.new_samples;
        poll();
        EXPECT_EQ(d().last_saved_idx, 2000 + c.saved);
        EXPECT_EQ(s().last_dev, c.last_dev);
        EXPECT_EQ(s().drift_cnt, c.drift);
        EXPECT_EQ(s().last_new, c.last_new);
        for (auto [slot_off, sample_off] : c.stored)
            EXPECT_EQ(held(2000 + slot_off), first + sample_off) << "slot +" << slot_off;
        for (int slot_off : c.empty)
            EXPECT_EQ(held(2000 + slot_off), -1) << "slot +" << slot_off;
    }
}

// A poll whose clock reading comes late (the service thread waited for the
// processor) sees fewer samples than slots; the next poll, on time, sees the
// rest. Every sample keeps the slot after the one before it: none is stored
// twice and none dropped.
TEST_F(Acquisition, LateClockReadingMovesNoSample)
{
    for (int late : {3, 4, 10}) {
        SCOPED_TRACE(testing::Message() << "reading " << late << " slots late");
        SetUp();
        const int first = dev.produced;
        at(2000, 100);
        poll();
        for (int t = 2001; t <= 2005; ++t) {
            at(t, 100);
            ++dev.produced;
            poll();
        }
        // The device makes one sample; the poll reads the clock `late` slots on.
        ++dev.produced;
        at(2006 + late, 100);
        poll();
        for (int t = 2007 + late; t <= 2040; ++t) {
            at(t, 100);
            dev.produced = first + (t - 2000);
            poll();
        }
        flush_log(slot);
        EXPECT_EQ(s().gap_cnt, 0);
        for (int i = 1971; i <= 2040; ++i)
            ASSERT_EQ(held(i), first + (i - 2000)) << "slot " << i;
        EXPECT_EQ(logged(day1), range(1971, 2040));
        QFile::remove(tmp.filePath("Dryer_20240305.qlog"));
    }
}

TEST_F(Acquisition, TwoPollsInOneSlotHoldTheNewSampleBack)
{
    at(2000, 10);
    poll();
    at(2000, 150);
    ++dev.produced;
    poll();
    EXPECT_EQ(d().last_saved_idx, 2000);
    EXPECT_EQ(d().last_smp_quil, 1000);
    EXPECT_EQ(held(2000), 1000);
    EXPECT_EQ(s().drift_cnt, 0);
    at(2001, 10);
    poll();
    EXPECT_EQ(held(2001), 1001) << "stored by the next poll";
    EXPECT_EQ(d().last_smp_quil, 1001);
}

// Acquisition stops (the service ends, acquisition is switched off, the
// device is handed over) before the poll that would store a held-back
// sample: it was polled, so it goes into the next slot and into the log.
TEST_F(Acquisition, SampleHeldBackIsLoggedWhenAcquisitionStops)
{
    at(2000, 10);
    poll();
    at(2000, 150);
    ++dev.produced;
    poll();
    ASSERT_EQ(held(2001), -1) << "held back";
    place_held_back(slot);
    flush_log(slot);
    EXPECT_EQ(held(2001), 1001);
    EXPECT_EQ(d().last_saved_idx, 2001);
    EXPECT_EQ(logged(day1).last(), 2001);
    // The next poll goes on after it, as it would have.
    at(2002, 10);
    ++dev.produced;
    poll();
    EXPECT_EQ(held(2002), 1002);
    EXPECT_EQ(s().drift_cnt, 0);
    // Once placed, or when a poll came since, nothing is placed again.
    place_held_back(slot);
    EXPECT_EQ(d().last_saved_idx, 2002);
}

// The program stops right after a poll that held samples back: they were
// read, so they go into the slots after the newest one and into the log
// before the end, and a program that continues the log goes on after them.
TEST_F(Acquisition, SamplesHeldBackAtTheStopAreLogged)
{
    for (int held_back : {1, 2}) {
        SCOPED_TRACE(held_back);
        reset_dev_stat(slot);
        clear_smp_buffers(slot);
        drop_pending_log(slot);
        QFile::remove(tmp.filePath("Dryer_" + day1.toString("yyyyMMdd") + ".qlog"));
        dev.produced = 1000;
        at(2000, 10);
        poll();
        at(2000, 150);
        dev.produced += held_back;
        poll();
        ASSERT_EQ(d().last_saved_idx, 2000);
        place_held_back(slot);
        flush_log(slot);
        EXPECT_EQ(d().last_saved_idx, 2000 + held_back);
        for (int i = 1; i <= held_back; ++i)
            EXPECT_EQ(held(2000 + i), 1000 + i);
        EXPECT_EQ(logged(day1), range(2000 - 29, 2000 + held_back));
        // Nothing more to place: a second call (or a poll that held nothing back) does nothing.
        place_held_back(slot);
        EXPECT_EQ(d().last_saved_idx, 2000 + held_back);
    }
}

TEST_F(Acquisition, GapOfThirtyOneSlotsResynchronises)
{
    at(2000);
    poll();
    d().smp_raw[2001] = 0x77;   // something the gap must leave alone
    at(2031);
    dev.produced += 31;
    poll();
    EXPECT_EQ(s().gap_cnt, 1);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(held(2031 - i), 1031 - i);
    EXPECT_EQ(d().smp_raw[2001], 0x77u);
    EXPECT_EQ(d().last_written_idx, 2001);
    EXPECT_EQ(d().last_saved_idx, 2031);
    EXPECT_EQ(logged(day1), range(1971, 2000)) << "flushed before the resync";

    at(2031 + 30);   // 30 slots after the last poll: no gap
    dev.produced += 30;
    poll();
    EXPECT_EQ(s().gap_cnt, 1);
    for (int t = 2062; t <= 2102; ++t) {
        at(t);
        ++dev.produced;
        poll();
    }
    flush_log(slot);
    EXPECT_EQ(logged(day1), range(1971, 2000) + range(2002, 2102)) << "the skipped slot is never logged";
}

// A device that made only a few samples over the gap (it stopped sampling,
// or the poll's clock reading came very late): its block's older samples
// are in the log already and are not stored again.
TEST_F(Acquisition, GapStoresOnlyTheNewSamples)
{
    at(2000);
    poll();
    at(2045);
    dev.produced += 3;
    poll();
    EXPECT_EQ(s().gap_cnt, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(held(2045 - i), 1003 - i);
    for (int i = 2001; i <= 2042; ++i)
        ASSERT_EQ(held(i), -1) << "slot " << i;
    EXPECT_EQ(d().last_saved_idx, 2045);
}

// Start-up loads today's log and marks the buffers prepared. A slot that is
// first polled on a later day (acquisition off, adapter unplugged overnight)
// must not show the old day's curve as the new day's.
TEST_F(Acquisition, BuffersPreparedAtStartUpAreKeptOnlyOnTheirOwnDay)
{
    struct {
        const char* what;
        QDate first_poll;
        bool kept;
    } const cases[] = {
        {"first poll the same day", day1, true},
        {"first poll the next day", day2, false},
    };
    for (const auto& c : cases) {
        reset_dev_stat(slot);   // at start-up, on day1
        clear_smp_buffers(slot);
        d().smp_raw[5000] = 77;   // loaded from day1's log
        d().smp_cal[5000] = 77.0f;
        d().smp_cleared = true;
        m_stat.reset_live = false;

        at(6000, 40, c.first_poll);
        poll();
        EXPECT_EQ(held(5000), c.kept ? 77 : -1) << c.what;
        EXPECT_EQ(held(6000), dev.produced) << c.what;
        EXPECT_EQ(d().last_date, c.first_poll) << c.what;
        EXPECT_FALSE(d().smp_cleared) << c.what;
        EXPECT_EQ(m_stat.reset_live, !c.kept) << c.what << ": the live chart is rebuilt for a new day";
        ++dev.produced;
    }
}

// The user interface rebuilds the live chart as soon as it sees reset_live;
// it must then find the new day's buffers, not yesterday's samples.
TEST_F(Acquisition, NewDayIsAnnouncedOnlyOnceItsBuffersAreInPlace)
{
    using namespace std::chrono_literals;
    constexpr int last_slot = SLOTS_PER_DAY - 1;
    for (int round = 0; round < 20; ++round) {
        const QDate day = day1.addDays(round);
        at(last_slot, 0, day);
        ++dev.produced;
        poll();   // the day's last slot holds a sample
        ASSERT_NE(held(last_slot), -1) << "round " << round;
        take_reset_live();

        at(0, 40, day.addDays(1));
        ++dev.produced;
        std::atomic<int> saw_old{-1};
        std::atomic<bool> watching{false};
        std::thread ui([&] {
            const auto give_up = std::chrono::steady_clock::now() + 10s;
            while (std::chrono::steady_clock::now() < give_up) {
                watching = true;
                if (take_reset_live()) {
                    saw_old = d().smp_raw[last_slot] != EMPTY_RAW ? 1 : 0;
                    return;
                }
            }
        });
        while (!watching)
            std::this_thread::yield();
        poll();
        ui.join();
        EXPECT_EQ(saw_old, 0) << "round " << round;
    }
}

TEST_F(Acquisition, MidnightClosesTheOldFileAndStartsANewDay)
{
    at(SLOTS_PER_DAY - 150);
    poll();
    for (int t = SLOTS_PER_DAY - 149; t < SLOTS_PER_DAY; ++t) {
        at(t, 40);
        ++dev.produced;
        poll();
    }
    const int32_t last_of_day = dev.produced;
    at(0, 40, day2);
    ++dev.produced;
    poll();
    EXPECT_TRUE(m_stat.reset_live);
    EXPECT_EQ(d().last_date, day2);
    EXPECT_EQ(logged(day1), range(SLOTS_PER_DAY - 179, SLOTS_PER_DAY - 1)) << "the old day's last slots";
    EXPECT_EQ(held(0), last_of_day + 1);
    EXPECT_EQ(held(SLOTS_PER_DAY - 1), -1) << "buffers cleared for the new day";
    EXPECT_EQ(int16_t(d().smp_temp[SLOTS_PER_DAY - 1]), -125) << "temperatures are kept";
    EXPECT_EQ(d().last_written_idx, -1);

    for (int t = 1; t <= 100; ++t) {
        at(t, 40, day2);
        ++dev.produced;
        poll();
    }
    flush_log(slot);
    EXPECT_EQ(logged(day2), range(0, 100));
}

TEST_F(Acquisition, StartOfDayKeepsBuffersPreparedAtStartUp)
{
    d().smp_raw[100] = 0x1234;   // loaded from today's log
    d().smp_cleared = true;
    at(3000);
    poll();
    EXPECT_FALSE(d().smp_cleared);
    EXPECT_EQ(d().smp_raw[100], 0x1234u);
    EXPECT_EQ(held(3000), 1000);
}

// Today's log already ends at `last_line` when the first poll comes (a restart
// of the program, or a port taken over from another program): appends start
// after that line, never writing a slot of the file a second time.
TEST_F(Acquisition, KeptBuffersAreAppendedOnlyAfterTheLastLineOfTheLog)
{
    struct {
        const char* what;
        int32_t last_line;    // last_arch_idx, -1: no log yet
        int32_t first_line;   // first slot appended
    } const cases[] = {
        {"no log yet: the whole back-fill", -1, 3000 - 29},
        {"log ends 5 slots ago (restart within the live block)", 2995, 2996},
        {"log ends 40 slots ago: the back-fill only", 2960, 3000 - 29},
        {"log ends at this very slot", 3000, 3001},
    };
    for (const auto& c : cases) {
        reset_dev_stat(slot);
        clear_smp_buffers(slot);
        QFile::remove(tmp.filePath("Dryer_" + day1.toString("yyyyMMdd") + ".qlog"));
        d().last_arch_idx = c.last_line;
        d().smp_cleared = true;
        at(3000, 40);
        poll();
        for (int t = 3001; t <= 3110; ++t) {   // past the 100-slot batch
            at(t, 40);
            ++dev.produced;
            poll();
        }
        const QList<int> lines = logged(day1);
        ASSERT_FALSE(lines.isEmpty()) << c.what;
        EXPECT_EQ(lines.first(), c.first_line) << c.what;
        EXPECT_EQ(lines, range(c.first_line, lines.last())) << c.what;
    }
}

// Today's log ends with a sample the device still holds (the program was
// restarted within 6 s, or took the port over from another program that
// logged the device). The program that logged it may have seen the device's
// samples a slot earlier or later than this one's clock would put them: the
// log goes on with the next sample in the next slot, whatever the clock says,
// so no sample is logged twice and none is lost or shifted. The same at the
// edge of the device's 30 samples: the log's last sample the oldest one the
// device still holds, or the one just before it.
TEST_F(Acquisition, TakeOverContinuesTheLogWithTheNextSampleInTheNextSlot)
{
    const struct {
        const char* what;
        int32_t new_samples;   // samples the device made since the log's last one
        int32_t clock_ahead;   // slots the clock is past where the log's samples would put sample 0
    } cases[] = {
        {"the clock agrees with the log", 10, 0},
        {"the clock is one slot ahead: by the clock the last sample would be logged again", 10, 1},
        {"the clock is one slot behind: by the clock a sample would be lost", 10, -1},
        {"the clock is two slots ahead", 10, 2},
        {"the log ends with the oldest sample of the block", 29, 0},
        {"the log ends with the oldest sample of the block, the clock one slot behind", 29, -1},
        {"the log ends with the oldest sample of the block, the clock two slots ahead", 29, 2},
        {"the log ends just before the block", 30, 0},
        {"the log ends just before the block, the clock one slot behind: "
         "by the clock the oldest sample would go into the log's last slot",
         30, -1},
        {"the log ends just before the block, the clock two slots behind", 30, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_dev_stat(slot);
        clear_smp_buffers(slot);
        drop_pending_log(slot);
        QFile::remove(tmp.filePath("Dryer_" + day1.toString("yyyyMMdd") + ".qlog"));
        // The log ends with sample 990 in slot 4000; it was loaded at start-up
        // (or read from the holder's log) into the kept buffers.
        const int32_t last_line = 4000;
        const int32_t last_logged = 990;
        for (int32_t i = 0; i < 20; ++i) {
            d().smp_raw[last_line - i] = fake_device::raw_of(last_logged - i);
            d().smp_cal[last_line - i] = float(last_logged - i);
        }
        d().last_arch_idx = last_line;
        d().last_date = day1;
        d().smp_cleared = true;

        dev.produced = last_logged + c.new_samples;
        const int32_t tick = last_line + (dev.produced - last_logged) + c.clock_ahead;
        at(tick, 100);
        poll();
        for (int32_t t = tick + 1; t <= tick + 20; ++t) {
            at(t, 100);
            ++dev.produced;
            poll();
        }
        flush_log(slot);
        const int32_t saved = d().last_saved_idx;
        ASSERT_GT(saved, last_line + 20);
        EXPECT_LE(std::abs(saved - (tick + 20)), 2) << "the slots follow the clock within two";
        for (int32_t i = last_line + 1; i <= saved; ++i)
            ASSERT_EQ(held(i), last_logged + (i - last_line)) << "slot " << i;
        EXPECT_EQ(logged(day1), range(last_line + 1, saved));
        EXPECT_EQ(s().drift_cnt, 0);
    }
}

// A program stops, and the next one starts when the device has made 29 to
// 45 samples since the log's last one. Its clock puts the samples a slot
// later or earlier than the first program's did (the slot a sample falls
// due in or the next one, by when in the slot the first poll comes), and
// the device's oldest sample may carry the values of the log's last one (a
// signal repeats itself). The log goes on with each sample that many slots
// after the last line that the device made samples since: none twice, none
// lost of what was read, none a slot off.
TEST_F(Acquisition, RestartCountsOnFromTheLogsLastSample)
{
    const int32_t last_line = 4000;
    const int32_t last_logged = 990;
    const struct {
        const char* what;
        int32_t made;            // samples the device made since the log's last one
        int32_t clock_ahead;     // slots the new program's clock is past the log's offset
        bool oldest_repeats;     // the block's oldest sample carries the log's last values
    } cases[] = {
        {"the log ends with the block's oldest sample", 29, 0, false},
        {"the log ends with the block's oldest sample, clock a slot behind", 29, -1, false},
        {"the log ends just before the block", 30, 0, false},
        {"the log ends just before the block, clock a slot ahead", 30, 1, false},
        {"the log ends just before the block, clock a slot behind", 30, -1, false},
        {"the log ends just before the block, whose oldest sample repeats it", 30, 0, true},
        {"the log ends just before the block, whose oldest sample repeats it, clock a slot behind", 30, -1, true},
        {"one sample between the log and the block, the block's oldest repeats the log's last", 31, 0, true},
        {"one sample between, the oldest repeats the log's last, clock a slot behind", 31, -1, true},
        {"one sample between, the oldest repeats the log's last, clock a slot ahead", 31, 1, true},
        {"15 samples between, clock a slot behind", 45, -1, false},
        {"15 samples between, clock a slot ahead", 45, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first program logs up to sample 990 in slot 4000 and stops.
        reset_dev_stat(slot);
        clear_smp_buffers(slot);
        drop_pending_log(slot);
        QFile::remove(tmp.filePath("Dryer_" + day1.toString("yyyyMMdd") + ".qlog"));
        dev.repeats.clear();
        dev.produced = last_logged;
        at(last_line, 100);
        poll();
        end_acquisition(slot);
        ASSERT_EQ(logged(day1).last(), last_line);

        // The next program, with today's log at start-up.
        reset_dev_stat(slot);
        clear_smp_buffers(slot);
        drop_pending_log(slot);
        d().smp_cleared = true;
        d().last_date = day1;
        dev.produced = last_logged + c.made;
        if (c.oldest_repeats)
            dev.repeats[dev.produced - (LIVE_SAMPLES - 1)] = last_logged;
        const int32_t tick = last_line + c.made + c.clock_ahead;
        at(tick, 100);
        poll();
        for (int32_t t = tick + 1; t <= tick + 20; ++t) {
            at(t, 100);
            ++dev.produced;
            poll();
        }
        flush_log(slot);

        const int32_t saved = d().last_saved_idx;
        ASSERT_GE(saved, last_line + c.made + 20 - 2);
        const int32_t first_read = last_logged + c.made - (LIVE_SAMPLES - 1);   // oldest in the first block
        // From slot 4001 on: what each slot holds (-1: empty) against the
        // sample it is due (-1: one that was never read).
        QList<int> holds, due;
        QList<int> expected_lines = range(last_line - (LIVE_SAMPLES - 1), last_line);
        for (int32_t i = last_line + 1; i <= saved; ++i) {
            const int32_t sample = last_logged + (i - last_line);
            holds.append(held(i));
            due.append(sample < first_read ? -1 : dev.value_of(sample));
            if (sample >= first_read)
                expected_lines.append(i);
        }
        EXPECT_EQ(holds, due);
        EXPECT_EQ(logged(day1), expected_lines);
        EXPECT_EQ(s().drift_cnt, 0);
    }
}

// Every new slot reaches the log within a second of the poll that stored it,
// at one append per second at most, however irregular the polls.
TEST_F(Acquisition, NewSlotsReachTheLogWithinASecondAtOneAppendPerSecond)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> step(30, 1100);
    const QString path = tmp.filePath("Dryer_" + day1.toString("yyyyMMdd") + ".qlog");
    int64_t now = 7200000;
    clock.set(day1, int32_t(now));
    dev.produced = int32_t(now / 200);
    poll();
    qint64 size = 0;
    int appends = 0;
    const int64_t first_ms = now;
    while (now < first_ms + 120000) {
        now += step(rng);
        clock.set(day1, int32_t(now));
        dev.produced = int32_t(now / 200);
        poll();
        const qint64 grown = QFileInfo(path).size();
        if (grown != size)
            ++appends;
        size = grown;
        const QList<int> lines = logged(day1);
        ASSERT_FALSE(lines.isEmpty());
        // What waits is less than a second of slots.
        ASSERT_LT(d().last_saved_idx - lines.last(), APPEND_SLOTS) << "at " << now << " ms";
    }
    EXPECT_LE(appends, (now - first_ms) / 1000 + 1);
    EXPECT_GE(appends, (now - first_ms) / 2000) << "appends come about once a second";
}

TEST_F(Acquisition, ClockSetBackStoresNothingAndContinuesFromThere)
{
    at(5000);
    poll();
    for (int t = 5001; t <= 5010; ++t) {
        at(t);
        ++dev.produced;
        poll();
    }
    d().smp_raw[4001] = 0x55;
    at(4000, 100);
    ++dev.produced;
    poll();
    EXPECT_EQ(d().last_saved_idx, 4000);
    EXPECT_EQ(d().smp_raw[4000], EMPTY_RAW);
    EXPECT_EQ(held(5010), 1010);
    at(4001, 100);
    ++dev.produced;
    poll();
    EXPECT_EQ(held(4001), 1012);
    EXPECT_EQ(d().last_saved_idx, 4001);
}

TEST_F(Acquisition, CaptureSumsRawCountsWithAcquisitionOff)
{
    common_setup.dev_conn[slot].log_active = false;
    d().calib_req = true;
    poll();
    EXPECT_EQ(d().cal_smp_cnt, 1);
    EXPECT_EQ(d().cal_smp_sum, 1000u) << "raw count only, error bit masked";

    dev.produced += 3;
    poll();
    EXPECT_EQ(d().cal_smp_cnt, 4);
    EXPECT_EQ(d().cal_smp_sum, 1000u + 1001 + 1002 + 1003);

    dev.produced += 45;   // more than the block holds
    poll();
    EXPECT_EQ(d().cal_smp_cnt, 34);
    uint64_t expected = 1000u + 1001 + 1002 + 1003;
    for (int s = 1019; s <= 1048; ++s)
        expected += uint32_t(s);
    EXPECT_EQ(d().cal_smp_sum, expected);
    EXPECT_EQ(d().last_calib_smp, 1048);
    EXPECT_EQ(d().last_saved_idx, -1) << "no samples placed";

    d().cal_smp_cnt = 0;   // the user interface starts a new capture
    d().cal_smp_sum = 0;
    dev.produced += 2;
    poll();
    EXPECT_EQ(d().cal_smp_cnt, 1);
    EXPECT_EQ(d().cal_smp_sum, 1050u);
}

// Device and computer tick at the same rate with any phase between them, and
// the service visits the slot at irregular intervals: every slot receives
// exactly one sample, in order, and the log holds each slot once. Where the
// first poll falls in the slot decides whether each sample lands in the slot
// it fell due in or in the next one (then it is held back at every poll that
// comes before the slot starts).
TEST_F(Acquisition, IrregularPollingStoresEverySampleOnce)
{
    std::mt19937 rng(7);
    for (auto [phase, first_poll] : {std::pair{0, 0}, {1, 0}, {57, 10}, {57, 120}, {120, 119}, {199, 198}, {199, 199}}) {
        SCOPED_TRACE(testing::Message() << "device phase " << phase << " ms, first poll " << first_poll << " ms");
        SetUp();
        const int64_t start_ms = 3600000;   // 01:00
        int64_t now = start_ms + first_poll;
        // Captured by value: Clang 14 cannot capture a structured binding.
        auto samples_until = [phase = phase](int64_t t) { return int32_t((t - phase) / 200); };
        const int32_t first_sample = samples_until(now);
        dev.produced = first_sample;
        clock.set(day1, int32_t(now));
        poll();
        const int32_t first_slot = d().last_saved_idx;
        std::uniform_int_distribution<int> step(1, 1100);
        while (now < start_ms + 600000) {
            now += step(rng);
            dev.produced = samples_until(now);
            clock.set(day1, int32_t(now));
            poll();
        }
        flush_log(slot);
        const int32_t last_slot = d().last_saved_idx;
        EXPECT_EQ(s().drift_cnt, 0);
        EXPECT_EQ(s().gap_cnt, 0);
        for (int i = first_slot - 29; i <= last_slot; ++i)
            ASSERT_EQ(held(i), held(first_slot) + (i - first_slot)) << "slot " << i;
        EXPECT_GE(held(last_slot), dev.produced - 2);
        EXPECT_EQ(logged(day1), range(first_slot - 29, last_slot));
        EXPECT_EQ(held(first_slot), first_sample);
        QFile::remove(tmp.filePath("Dryer_20240305.qlog"));
    }
}

}
