// Filtered copies of the live channels: the start-up rebuild, the incremental
// update against the full one, the channels that must stay untouched, and the
// turn of the day.

#include "chart/filt_chan.h"
#include "model/common_data.h"

#include <gtest/gtest.h>

#include <QDate>

#include <random>
#include <vector>

namespace {

constexpr int DEV = 3;

class LiveFilterChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        common_setup.dev_conn[DEV].active = true;
        clear_smp_buffers(DEV);
        dev().last_arch_idx = -1;
        dev().last_saved_idx = -1;
        for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
            common_setup.dsp_chan_live[ch] = t_dsp_chan{};
            init_filt_chan(ch);
        }
    }
    void TearDown() override
    {
        common_setup.dev_conn[DEV] = t_dev_conn{};
        for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch)
            common_setup.dsp_chan_live[ch] = t_dsp_chan{};
        clear_smp_buffers(DEV);
    }

    static t_dev_stat& dev() { return m_stat.dev_stat[DEV]; }

    static void raw_channel(int ch, int32_t med, uint16_t pt, uint16_t screw)
    {
        t_dsp_chan& c = common_setup.dsp_chan_live[ch];
        c.active = true;
        c.meas_mode = 1;
        c.dev_idx = DEV;
        c.filt_med = med;
        c.filt_pt = pt;
        c.filt_screw = screw;
    }

    // Noisy raw words with flag bits, peaks and a few empty slots.
    static void fill_samples(int first, int last, uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (int i = first; i <= last; ++i) {
            uint32_t raw = 0x10000000u | (300000 + rng() % 400);
            if (i % 31 == 0)
                raw += 40000;
            if (i % 997 == 500)
                raw = EMPTY_RAW;
            dev().smp_raw[i] = raw;
        }
    }

    // What a freshly restarted chain makes of slots first..last of the device.
    static std::vector<int32_t> expected(int ch, int first, int last)
    {
        const t_dsp_chan& c = common_setup.dsp_chan_live[ch];
        t_filt_state state{};
        state.restart = true;
        std::vector<int32_t> out;
        for (int i = first; i <= last; ++i)
            out.push_back(filter_raw(static_cast<int32_t>(dev().smp_raw[i] & EMPTY_RAW), c.filt_med,
                                     c.filt_pt, state, c.filt_screw));
        return out;
    }

    static std::vector<int32_t> filtered(int ch, int first, int last)
    {
        return std::vector<int32_t>(filt_chan[ch].filt_raw + first, filt_chan[ch].filt_raw + last + 1);
    }
};

TEST_F(LiveFilterChannels, InitFiltersTheSlotsLoadedAtStartUp)
{
    raw_channel(0, 2, 50, 3);
    fill_samples(0, 4999, 1);
    dev().last_arch_idx = 3999;   // today's log ended here
    filt_chan[0].filt_raw[4500] = 12345;

    init_filt_chan(0);

    EXPECT_EQ(filt_chan[0].filt_last_idx, 3999);
    EXPECT_EQ(filtered(0, 0, 3999), expected(0, 0, 3999));
    EXPECT_EQ(filt_chan[0].filt_raw[4000], FILT_EMPTY);
    EXPECT_EQ(filt_chan[0].filt_raw[4500], FILT_EMPTY);
    EXPECT_EQ(filt_chan[0].filt_raw[SMP_BUF_LEN - 1], FILT_EMPTY);
}

TEST_F(LiveFilterChannels, OnlyActiveRawChannelsOfActiveDevicesAreFiltered)
{
    fill_samples(0, 999, 2);
    dev().last_arch_idx = 999;
    dev().last_saved_idx = 999;
    struct t_case {
        const char* what;
        void (*setup)(t_dsp_chan&);
    };
    const t_case cases[] = {
        {"inactive channel", [](t_dsp_chan& c) { c.active = false; }},
        {"scaled value", [](t_dsp_chan& c) { c.meas_mode = 0; }},
        {"temperature", [](t_dsp_chan& c) { c.meas_mode = 2; }},
        {"inactive device", [](t_dsp_chan& c) { c.dev_idx = DEV + 1; }},
        {"no device", [](t_dsp_chan& c) { c.dev_idx = -1; }},
        {"device index out of range", [](t_dsp_chan& c) { c.dev_idx = DEV_COUNT; }},
    };
    for (const t_case& c : cases) {
        raw_channel(1, 1, 10, 1);
        c.setup(common_setup.dsp_chan_live[1]);

        filt_chan[1].filt_raw[10] = 777;
        init_filt_chan(1);
        EXPECT_EQ(filt_chan[1].filt_last_idx, -1) << c.what;
        EXPECT_EQ(filt_chan[1].filt_raw[10], FILT_EMPTY) << c.what;

        // an update leaves the copy as it is, values and position
        filt_chan[1].filt_raw[10] = 777;
        filt_chan[1].filt_last_idx = 5;
        upd_filt_chan(1, false);
        upd_filt_chan(1, true);
        EXPECT_EQ(filt_chan[1].filt_raw[10], 777) << c.what;
        EXPECT_EQ(filt_chan[1].filt_last_idx, 5) << c.what;
    }
}

TEST_F(LiveFilterChannels, IncrementalUpdatesGiveTheSameCopyAsAFullUpdate)
{
    raw_channel(0, 5, 100, 10);
    raw_channel(1, 5, 100, 10);
    fill_samples(0, 60000, 3);
    init_filt_chan(0);
    init_filt_chan(1);

    // new samples arrive in batches of 0 to 40 slots between two timer ticks
    std::mt19937 rng(4);
    int32_t saved = -1;
    while (saved < 60000) {
        saved = std::min<int32_t>(saved + static_cast<int32_t>(rng() % 41), 60000);
        dev().last_saved_idx = saved;
        upd_filt_chan(0, false);
        ASSERT_EQ(filt_chan[0].filt_last_idx, saved);
    }
    upd_filt_chan(1, true);

    EXPECT_EQ(filt_chan[1].filt_last_idx, 60000);
    EXPECT_EQ(filtered(0, 0, 60000), filtered(1, 0, 60000));
    EXPECT_EQ(filtered(1, 0, 60000), expected(1, 0, 60000));
    EXPECT_EQ(filt_chan[0].filt_raw[60001], FILT_EMPTY);
}

TEST_F(LiveFilterChannels, FullUpdateStartsOverWithNewSettings)
{
    raw_channel(2, 0, 0, 0);
    fill_samples(0, 2000, 5);
    dev().last_saved_idx = 2000;
    upd_filt_chan(2, false);
    ASSERT_EQ(filt_chan[2].filt_raw[100], static_cast<int32_t>(dev().smp_raw[100] & EMPTY_RAW));

    raw_channel(2, 3, 30, 4);   // the operator changes the filters in the dialog
    dev().last_saved_idx = 1500;
    upd_filt_chan(2, true);

    EXPECT_EQ(filt_chan[2].filt_last_idx, 1500);
    EXPECT_EQ(filtered(2, 0, 1500), expected(2, 0, 1500));
    EXPECT_EQ(filt_chan[2].filt_raw[1501], FILT_EMPTY);   // filled afresh beyond the newest slot
}

TEST_F(LiveFilterChannels, NewDayFiltersItsFirstSlotsWithTheRunningChain)
{
    raw_channel(0, 0, 10, 0);   // Pt1 over 5 samples only
    dev().last_date = QDate(2024, 3, 5);
    for (int i = 0; i <= 5000; ++i)
        dev().smp_raw[i] = 1000;
    dev().last_saved_idx = 5000;
    upd_filt_chan(0, false);
    ASSERT_EQ(filt_chan[0].filt_raw[3], 1000);

    // midnight: the service starts a new day and stores slots 0..4
    clear_smp_buffers(DEV);
    for (int i = 0; i <= 4; ++i)
        dev().smp_raw[i] = 2000;
    dev().last_saved_idx = 4;
    dev().last_date = QDate(2024, 3, 6);
    upd_filt_chan(0, false);

    EXPECT_EQ(filt_chan[0].filt_last_idx, 4);
    // the chain carries on from yesterday's state: no restart, a step response
    EXPECT_EQ(filtered(0, 0, 4), (std::vector<int32_t>{1200, 1360, 1488, 1590, 1672}));

    dev().smp_raw[5] = 2000;
    dev().last_saved_idx = 5;
    upd_filt_chan(0, false);
    EXPECT_EQ(filt_chan[0].filt_raw[5], 1738);
    EXPECT_EQ(filt_chan[0].filt_last_idx, 5);
}

TEST_F(LiveFilterChannels, ClockSetBackWithinTheDayIsFollowed)
{
    raw_channel(0, 1, 0, 0);   // median of 3
    dev().last_date = QDate(2024, 3, 5);
    for (int i = 0; i <= 3000; ++i)
        dev().smp_raw[i] = 1000 + i;
    dev().last_saved_idx = 3000;
    upd_filt_chan(0, false);
    const std::vector<int32_t> before = filtered(0, 0, 2000);

    // the clock goes back 1000 slots: the service stores on from slot 2000
    for (int i = 2001; i <= 2010; ++i)
        dev().smp_raw[i] = 7;
    dev().last_saved_idx = 2000;
    upd_filt_chan(0, false);
    EXPECT_EQ(filt_chan[0].filt_last_idx, 2000);
    dev().last_saved_idx = 2010;
    upd_filt_chan(0, false);

    EXPECT_EQ(filt_chan[0].filt_last_idx, 2010);
    EXPECT_EQ(filtered(0, 0, 2000), before);   // kept, not filtered again
    // the chain goes on where it stood: the window still holds 4000 and 3999
    EXPECT_EQ(filtered(0, 2001, 2003), (std::vector<int32_t>{3999, 7, 7}));
    EXPECT_EQ(filt_chan[0].filt_raw[2011], 3010);   // not yet overwritten
}

TEST_F(LiveFilterChannels, UpdateWithoutNewSamplesChangesNothing)
{
    raw_channel(0, 1, 20, 1);
    fill_samples(0, 300, 6);
    dev().last_saved_idx = 300;
    upd_filt_chan(0, false);
    const std::vector<int32_t> before = filtered(0, 0, 300);
    const t_filt_state state_before = filt_chan[0].filt_state;
    upd_filt_chan(0, false);
    EXPECT_EQ(filtered(0, 0, 300), before);
    EXPECT_EQ(filt_chan[0].filt_state.pt1_acc, state_before.pt1_acc);
    EXPECT_EQ(filt_chan[0].filt_last_idx, 300);
}

} // namespace
