// Sample values of the two charts: what counts as a value, in which unit, and
// that nothing beyond a device's newest stored slot or beyond the filtered
// copy of the day reaches a chart.

#include "chart/chart_sample.h"
#include "chart/draw_stat.h"
#include "chart/filt_chan.h"
#include "model/common_data.h"
#include "model/day_clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ChartSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_smp_buffers(0);
        t_dev_stat& dev = m_stat.dev_stat[0];
        dev.last_date = QDate(2026, 12, 12);
        for (int i = 0; i < 100; ++i) {
            dev.smp_cal[i] = 40.0f + i * 0.1f;
            dev.smp_raw[i] = 500000u + i;
            dev.smp_temp[i] = static_cast<uint16_t>(static_cast<int16_t>(-125));   // -12.5 degC
        }
        dev.smp_raw[10] |= 1u << 29;   // digital input 2
        dev.last_saved_idx = 49;       // slots 50..99 are being stored right now
        dev.last_arch_idx = -1;
        t_filt_chan& fc = filt_chan[0];
        std::fill(std::begin(fc.filt_raw), std::end(fc.filt_raw), 777777);   // yesterday's counts
        for (int i = 0; i < 40; ++i)
            fc.filt_raw[i] = 600000 + i;
        fc.filt_last_idx = 39;
        fc.filt_day = dev.last_date;
        draw_stat[CHART_LIVE].temp_unit = 0;
        draw_stat[CHART_ARCH].temp_unit = 0;
    }
};

TEST_F(ChartSample, LiveValuesByMeasurementMode)
{
    float v = 0;
    ASSERT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 20, v));
    EXPECT_FLOAT_EQ(v, 42.0f);
    ASSERT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_RAW, 20, v));
    EXPECT_EQ(v, 600020.0f);   // the filtered copy, not the device's raw count
    ASSERT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_TEMP, 20, v));
    EXPECT_FLOAT_EQ(v, -12.5f);
    draw_stat[CHART_LIVE].temp_unit = 1;
    ASSERT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_TEMP, 20, v));
    EXPECT_FLOAT_EQ(v, 9.5f);
    ASSERT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_DIN_1 + 1, 10, v));
    EXPECT_EQ(v, 1.0f);
    ASSERT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_DIN_1, 10, v));
    EXPECT_EQ(v, 0.0f);
}

TEST_F(ChartSample, LiveSamplesWithoutValue)
{
    float v = 0;
    // An empty scaled value empties the sample in every mode.
    m_stat.dev_stat[0].smp_cal[5] = empty_cal();
    for (int mode = MEAS_SCALED; mode <= MEAS_DIN_4; ++mode)
        EXPECT_FALSE(get_sample(CHART_LIVE, 0, 0, mode, 5, v)) << "mode " << mode;
    // Beyond the newest stored slot nothing counts, even where the buffers
    // already hold something.
    EXPECT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 49, v));
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 50, v));
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, 0, MEAS_TEMP, 60, v));
    // The filtered copy holds yesterday's counts beyond what it has filtered.
    EXPECT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_RAW, 39, v));
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, 0, MEAS_RAW, 40, v));
    // After midnight, before the copy has caught up with the new day, none of
    // it belongs to today.
    m_stat.dev_stat[0].last_date = QDate(2026, 12, 13);
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, 0, MEAS_RAW, 20, v));
    EXPECT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 20, v));
    // Out-of-range indices and devices.
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, -1, v));
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, SMP_BUF_LEN, v));
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, -1, MEAS_SCALED, 20, v));
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, DEV_COUNT, MEAS_SCALED, 20, v));
}

// Today's log loaded at start-up counts before the device has been polled
// (acquisition off, transmitter unreachable), and stops counting once its day
// is over and the device has still not started the new one.
TEST_F(ChartSample, LoadedDayLogBeforeTheFirstPoll)
{
    const QDate today(2026, 12, 12);
    manual_clock clock(today, 12 * 3600 * 1000);
    set_clock_source(&clock);
    for (t_dev_stat& other : m_stat.dev_stat)
        other.last_arch_idx = -1;
    t_dev_stat& dev = m_stat.dev_stat[0];
    dev.last_saved_idx = -1;
    dev.last_arch_idx = 79;   // loaded up to slot 79
    float v = 0;
    EXPECT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 0, v));
    EXPECT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 79, v));
    EXPECT_FLOAT_EQ(v, 47.9f);
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 80, v));
    EXPECT_EQ(newest_stored_idx(dev), 79);
    // Still today: nothing is retired.
    EXPECT_FALSE(retire_past_day_logs());
    EXPECT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 50, v));
    // Once polled, the acquisition's index rules.
    dev.last_saved_idx = 90;
    EXPECT_TRUE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 90, v));
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 91, v));
    dev.last_saved_idx = -1;
    // Past midnight without a poll the loaded samples are yesterday's.
    clock.set(today.addDays(1), 1000);
    EXPECT_TRUE(retire_past_day_logs());
    EXPECT_EQ(dev.last_arch_idx, -1);
    EXPECT_FALSE(get_sample(CHART_LIVE, 0, 0, MEAS_SCALED, 50, v));
    EXPECT_FALSE(retire_past_day_logs());
    set_clock_source(nullptr);
}

TEST_F(ChartSample, OfflineTableWithUnitConversion)
{
    float* tab = m_stat.arch_stat[3].smp_tab;
    std::fill(tab, tab + SMP_BUF_LEN, empty_cal());
    tab[1000] = 25.0f;
    tab[1001] = std::nanf("");
    float v = 0;
    ASSERT_TRUE(get_sample(CHART_ARCH, 3, -1, MEAS_TEMP, 1000, v));
    EXPECT_EQ(v, 25.0f);
    draw_stat[CHART_ARCH].temp_unit = 1;
    ASSERT_TRUE(get_sample(CHART_ARCH, 3, -1, MEAS_TEMP, 1000, v));
    EXPECT_EQ(v, 77.0f);
    ASSERT_TRUE(get_sample(CHART_ARCH, 3, -1, MEAS_SCALED, 1000, v));
    EXPECT_EQ(v, 25.0f);   // only temperatures change with the unit
    EXPECT_FALSE(get_sample(CHART_ARCH, 3, -1, MEAS_SCALED, 1001, v));
    EXPECT_FALSE(get_sample(CHART_ARCH, 3, -1, MEAS_SCALED, 999, v));
}

} // namespace
