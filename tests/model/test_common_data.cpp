/*
 * Exercises the helpers that work on the global m_stat and srv_stat device tables and on the day
 * clock. They empty sample buffers, count service cycles across the wrap of the counter, reset a
 * device's run-time fields, copy between its read and edit register sets, clear request state and
 * move a manual clock across midnight. The globals keep their values between tests, so each test
 * writes the fields it checks.
 */
#include "model/common_data.h"
#include "model/day_clock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

TEST(CommonData, ClearSmpBuffersMarksEveryEntryEmptyAndKeepsTemperatures)
{
    t_dev_stat& d = m_stat.dev_stat[2];
    d.smp_raw[0] = 5;
    d.smp_raw[SMP_BUF_LEN - 1] = 7;
    d.smp_cal[SLOTS_PER_DAY] = 1.5f;
    d.smp_temp[100] = 250;
    clear_smp_buffers(2);
    EXPECT_EQ(d.smp_raw[0], EMPTY_RAW);
    EXPECT_EQ(d.smp_raw[SMP_BUF_LEN - 1], EMPTY_RAW);
    // An empty calibrated sample is marked by an exact NaN bit pattern, so it is compared through
    // bit_cast; a NaN never equals itself.
    EXPECT_EQ(std::bit_cast<uint32_t>(d.smp_cal[SLOTS_PER_DAY]), EMPTY_CAL_BITS);
    EXPECT_TRUE(std::isnan(d.smp_cal[0]));
    EXPECT_EQ(d.smp_temp[100], 250);
}

// cycle_cnt wraps after about 25 days of running; counting steps from a value
// taken before the wrap must still come out right.
TEST(CommonData, ServiceCyclesAreCountedAcrossTheWrapOfTheCounter)
{
    // Steps are counted forward from start to now, so INT32_MAX to INT32_MIN is 1 step and
    // INT32_MAX - 1 to INT32_MIN + 1 is 3.
    struct {
        int32_t start;
        int32_t now;
        uint32_t steps;
    } const cases[] = {
        {0, 0, 0},
        {100, 109, 9},
        {INT32_MAX, INT32_MIN, 1},
        {INT32_MAX - 1, INT32_MIN + 1, 3},
        {-5, 4, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cycles_since(c.start, c.now), c.steps) << c.start << " -> " << c.now;
}

TEST(CommonData, ResetDevStatResetsRunTimeStateOnly)
{
    // reset_dev_stat takes last_date from the clock source, so a manual clock fixes the expected
    // last_date; the source is set back to nullptr straight after the reset.
    manual_clock clock(QDate(2024, 3, 5), 1000);
    set_clock_source(&clock);
    t_dev_stat& d = m_stat.dev_stat[1];
    d.device_stat = DEVSTAT_OK;
    d.err_counter = 1;
    d.param_read = true;
    d.last_saved_idx = 500;
    d.last_written_idx = 400;
    d.last_smp_quil = 17;
    d.cal_smp_sum = 99;
    d.calib_req = true;
    d.read_param[3] = 42;
    d.smp_cleared = true;
    d.status_read = true;
    srv_stat.dev[1].gap_cnt = 3;
    srv_stat.dev[1].acq_flags = 2;
    srv_stat.dev[1].ind_state = 4;

    reset_dev_stat(1);
    set_clock_source(nullptr);

    EXPECT_EQ(d.device_stat, DEVSTAT_IDLE);
    EXPECT_EQ(d.err_counter, 0);
    EXPECT_FALSE(d.param_read);
    EXPECT_EQ(d.last_saved_idx, -1);
    EXPECT_EQ(d.last_written_idx, -1);
    EXPECT_EQ(d.last_smp_quil, -1);
    EXPECT_EQ(d.last_arch_idx, -1);
    EXPECT_EQ(d.cal_smp_sum, 0u);
    EXPECT_FALSE(d.calib_req);
    EXPECT_EQ(d.last_date, QDate(2024, 3, 5));
    EXPECT_EQ(srv_stat.dev[1].gap_cnt, 0);
    // left as they were
    EXPECT_EQ(d.read_param[3], 42);
    EXPECT_TRUE(d.smp_cleared);
    EXPECT_TRUE(d.status_read);
    EXPECT_EQ(srv_stat.dev[1].acq_flags, 2);
    EXPECT_EQ(srv_stat.dev[1].ind_state, 4);
}

TEST(CommonData, CopiesBetweenReadAndEditCoverTransferredWordsOnly)
{
    t_dev_stat& d = m_stat.dev_stat[0];
    for (int i = 0; i < PARAM_REGS; ++i) { d.read_param[i] = 1000 + i; d.edit_param[i] = 0; }
    for (int i = 0; i < PROD_REGS; ++i) { d.read_prod[i] = i; d.edit_prod[i] = 0; }
    // Only words 0-83 of the parameters and 0-1727 of the products are copied; words 84 and 1728,
    // filled with other values beforehand, show where each copy stops, in both directions.
    copy_read_to_edit(0);
    EXPECT_EQ(d.edit_param[83], 1083);
    EXPECT_EQ(d.edit_param[84], 0);
    EXPECT_EQ(d.edit_prod[1727], 1727);
    EXPECT_EQ(d.edit_prod[1728], 0);

    d.edit_param[0] = 7;
    copy_edit_to_read(0);
    EXPECT_EQ(d.read_param[0], 7);
    EXPECT_EQ(d.read_param[84], 1084);
}

TEST(CommonData, InitReqStateClearsSelectionAndPolling)
{
    m_stat.dev_selected = 3;
    m_stat.current_srvc = 5;
    m_stat.off_line_vaild = true;
    init_req_state();
    EXPECT_EQ(m_stat.dev_selected, -1);
    EXPECT_EQ(m_stat.current_srvc, 0);
    EXPECT_FALSE(m_stat.off_line_vaild);
}

TEST(DayClock, ManualClockCrossesMidnightBothWays)
{
    // 86399800 ms is 200 ms before midnight, so +400 ms lands at 200 ms of the next day and -400
    // ms returns; the slot 431999 equals 86399800 / 200.
    manual_clock clock(QDate(2024, 12, 31), 86399800);
    clock.advance_ms(400);
    EXPECT_EQ(clock.now().date, QDate(2025, 1, 1));
    EXPECT_EQ(clock.now().ms_of_day, 200);
    clock.advance_ms(-400);
    EXPECT_EQ(clock.now().date, QDate(2024, 12, 31));
    EXPECT_EQ(clock_slot(clock.now()), 431999);
}

} // namespace
