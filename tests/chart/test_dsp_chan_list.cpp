// The channel lists of the two charts: removing a channel moves the later ones
// down together with their data, removing all clears every slot, and the rule
// that decides when an edited off-line channel loads its file again.

#include "chart/dsp_chan_list.h"
#include "chart/filt_chan.h"
#include "model/common_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a fully set channel whose every field comes from n, so a channel that lands in another
// slot after a removal can be recognised by its values alone. For example, channel(3) has tag ch3,
// dev_idx 3, filt_med 3, filt_pt 30, filt_screw 3, line_thk 0 and color 0x306090, and it is not
// displayed because only even n are.
t_dsp_chan channel(int n)
{
    t_dsp_chan ch;
    ch.active = true;
    ch.displayed = n % 2 == 0;
    ch.tag = QStringLiteral("ch%1").arg(n);
    ch.sample_file = QStringLiteral("/logs/day%1.qlog").arg(n);
    ch.dev_idx = n;
    ch.meas_mode = MEAS_RAW;
    ch.filt_med = n % 6;
    ch.filt_pt = uint16_t(10 * n);
    ch.filt_screw = uint16_t(n);
    ch.line_thk = n % 3;
    ch.color = 0x102030 * n;
    return ch;
}

// The channel lists, filt_chan and m_stat are globals, so each test starts and ends from the same
// emptied state.
class ChannelLists : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        // Assigning a default t_common_setup resets only the settings, so the two removal calls
        // are used to empty the per-slot data as well.
        common_setup = t_common_setup{};
        remove_all_dsp_chans(CHART_LIVE);
        remove_all_dsp_chans(CHART_ARCH);
    }

    // Five channels in each chart; each channel's data carries its number.
    static void fill_five()
    {
        // Slot n gets data marked with n in the filtered copy, the off-line samples and the loaded
        // file name, so the tests can see whether the data moved with its channel.
        for (int n = 0; n < 5; ++n) {
            common_setup.dsp_chan_live[n] = channel(n);
            common_setup.dsp_chan_arch[n] = channel(n);
            filt_chan[n].filt_raw[100] = 1000 + n;
            filt_chan[n].filt_last_idx = 100 + n;
            m_stat.arch_stat[n].smp_tab[100] = float(2000 + n);
            // The last element is marked too, so a move that copies only the start of a buffer
            // fails.
            m_stat.arch_stat[n].smp_tab[SMP_BUF_LEN - 1] = float(3000 + n);
            m_stat.arch_stat[n].load_file = common_setup.dsp_chan_arch[n].sample_file;
            m_stat.arch_stat[n].meas_idx = MEAS_RAW;
        }
    }

    // Only the fields named here are compared.
    static void expect_same(const t_dsp_chan& a, const t_dsp_chan& b)
    {
        EXPECT_EQ(a.active, b.active);
        EXPECT_EQ(a.displayed, b.displayed);
        EXPECT_EQ(a.tag, b.tag);
        EXPECT_EQ(a.sample_file, b.sample_file);
        EXPECT_EQ(a.dev_idx, b.dev_idx);
        EXPECT_EQ(a.meas_mode, b.meas_mode);
        EXPECT_EQ(a.filt_med, b.filt_med);
        EXPECT_EQ(a.filt_pt, b.filt_pt);
        EXPECT_EQ(a.filt_screw, b.filt_screw);
        EXPECT_EQ(a.line_thk, b.line_thk);
        EXPECT_EQ(a.color, b.color);
    }

    // An emptied slot has both flags false, both strings empty, dev_idx and meas_mode at -1 and
    // every other number at 0.
    static void expect_free(const t_dsp_chan& c)
    {
        EXPECT_FALSE(c.active);
        EXPECT_FALSE(c.displayed);
        EXPECT_TRUE(c.tag.isEmpty());
        EXPECT_TRUE(c.sample_file.isEmpty());
        EXPECT_EQ(c.dev_idx, -1);
        EXPECT_EQ(c.meas_mode, -1);
        EXPECT_EQ(c.filt_med, 0);
        EXPECT_EQ(c.filt_pt, 0);
        EXPECT_EQ(c.filt_screw, 0);
        EXPECT_EQ(c.line_thk, 0);
        EXPECT_EQ(c.color, 0);
    }
};

// Removing index 1 should leave slot s holding channel s+1 for s from 1 to 3, so slot 2 carries
// tag ch3 and filt_raw[100] 1003, and should leave slots 4 onward free.
TEST_F(ChannelLists, RemovingChannelTwoOfFiveMovesTheLaterOnesWithTheirData)
{
    fill_five();
    remove_dsp_chan(CHART_LIVE, 1);
    remove_dsp_chan(CHART_ARCH, 1);

    expect_same(common_setup.dsp_chan_live[0], channel(0));
    expect_same(common_setup.dsp_chan_arch[0], channel(0));
    for (int slot = 1; slot <= 3; ++slot) {
        const int from = slot + 1;
        expect_same(common_setup.dsp_chan_live[slot], channel(from));
        expect_same(common_setup.dsp_chan_arch[slot], channel(from));
        EXPECT_EQ(filt_chan[slot].filt_raw[100], 1000 + from);
        EXPECT_EQ(filt_chan[slot].filt_last_idx, 100 + from);
        EXPECT_EQ(m_stat.arch_stat[slot].smp_tab[100], float(2000 + from));
        EXPECT_EQ(m_stat.arch_stat[slot].smp_tab[SMP_BUF_LEN - 1], float(3000 + from));
        EXPECT_EQ(m_stat.arch_stat[slot].load_file, channel(from).sample_file);
    }
    EXPECT_EQ(used_dsp_chans(CHART_LIVE), 4);
    EXPECT_EQ(used_dsp_chans(CHART_ARCH), 4);
    for (int slot = 4; slot < DSP_CHAN_COUNT; ++slot) {
        expect_free(common_setup.dsp_chan_live[slot]);
        expect_free(common_setup.dsp_chan_arch[slot]);
    }
    // The last slot's data is emptied, not left as a copy of the channel before it.
    EXPECT_EQ(filt_chan[7].filt_raw[100], int32_t(EMPTY_RAW));
    EXPECT_EQ(filt_chan[7].filt_last_idx, -1);
    // NaN never compares equal, so an emptied smp_tab is checked with isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(m_stat.arch_stat[7].smp_tab[100]));
    EXPECT_TRUE(m_stat.arch_stat[7].load_file.isEmpty());
}

// With every slot taken, first_free_dsp_chan gives -1. The indexes -1 and DSP_CHAN_COUNT leave the
// list as it was, and removing slot 7 has nothing to move down.
TEST_F(ChannelLists, RemovingTheLastOfEightAndOutOfRangeSlots)
{
    for (int n = 0; n < DSP_CHAN_COUNT; ++n)
        common_setup.dsp_chan_arch[n] = channel(n);
    EXPECT_EQ(first_free_dsp_chan(CHART_ARCH), -1);
    remove_dsp_chan(CHART_ARCH, -1);
    remove_dsp_chan(CHART_ARCH, DSP_CHAN_COUNT);
    EXPECT_EQ(used_dsp_chans(CHART_ARCH), DSP_CHAN_COUNT);

    remove_dsp_chan(CHART_ARCH, 7);
    EXPECT_EQ(first_free_dsp_chan(CHART_ARCH), 7);
    expect_same(common_setup.dsp_chan_arch[6], channel(6));
    expect_free(common_setup.dsp_chan_arch[7]);
}

// Removing all off-line channels must leave the live list and its filtered copies untouched.
TEST_F(ChannelLists, RemovingAllClearsEverySlotOfThatChartOnly)
{
    fill_five();
    remove_all_dsp_chans(CHART_ARCH);
    for (int slot = 0; slot < DSP_CHAN_COUNT; ++slot) {
        expect_free(common_setup.dsp_chan_arch[slot]);
        EXPECT_TRUE(std::isnan(m_stat.arch_stat[slot].smp_tab[100]));
    }
    EXPECT_EQ(used_dsp_chans(CHART_LIVE), 5);
    EXPECT_EQ(filt_chan[4].filt_raw[100], 1004);
}

// Unlike an emptied slot, a new channel starts displayed, but it has no device or measurement yet.
TEST_F(ChannelLists, ANewChannelIsDisplayedAndHasNoSource)
{
    const t_dsp_chan c = new_dsp_chan();
    EXPECT_TRUE(c.displayed);
    EXPECT_FALSE(c.active);
    EXPECT_EQ(c.dev_idx, -1);
    EXPECT_EQ(c.meas_mode, -1);
    EXPECT_EQ(c.color, 0);
    EXPECT_EQ(c.line_thk, 0);
}

// Only the file, the measurement, taking a free slot, or a filter setting in raw mode call for a
// reload. Appearance fields, and filters of scaled or temperature channels, do not.
TEST(ArchiveReload, OnlySourceMeasurementOrRawFiltersReload)
{
    struct change_case {
        const char* what;
        int32_t mode;
        void (*edit)(t_dsp_chan&);
        bool reload;
    };
    const change_case cases[] = {
        {"nothing", MEAS_RAW, [](t_dsp_chan&) {}, false},
        {"colour", MEAS_RAW, [](t_dsp_chan& c) { c.color = 0xFF0000; }, false},
        {"line thickness", MEAS_RAW, [](t_dsp_chan& c) { c.line_thk = 2; }, false},
        {"description", MEAS_RAW, [](t_dsp_chan& c) { c.tag = QStringLiteral("other"); }, false},
        {"displayed", MEAS_RAW, [](t_dsp_chan& c) { c.displayed = !c.displayed; }, false},
        {"file", MEAS_SCALED, [](t_dsp_chan& c) { c.sample_file = QStringLiteral("/other.qlog"); }, true},
        {"measurement", MEAS_SCALED, [](t_dsp_chan& c) { c.meas_mode = MEAS_TEMP; }, true},
        {"median in raw mode", MEAS_RAW, [](t_dsp_chan& c) { c.filt_med = 3; }, true},
        {"pt1 in raw mode", MEAS_RAW, [](t_dsp_chan& c) { c.filt_pt = 55; }, true},
        {"screw in raw mode", MEAS_RAW, [](t_dsp_chan& c) { c.filt_screw = 7; }, true},
        {"median in scaled mode", MEAS_SCALED, [](t_dsp_chan& c) { c.filt_med = 3; }, false},
        {"pt1 in temperature mode", MEAS_TEMP, [](t_dsp_chan& c) { c.filt_pt = 55; }, false},
        {"a free slot taken", MEAS_SCALED, [](t_dsp_chan& c) { c.active = true; }, true},
    };
    for (const change_case& k : cases) {
        // channel(2) is active and displayed with filters 2, 20 and 2, so each filter edit is a
        // real change.
        t_dsp_chan stored = channel(2);
        stored.meas_mode = k.mode;
        // The stored slot is inactive here, so switching active on is a change; the case is picked
        // out by its text.
        if (std::string(k.what) == "a free slot taken")
            stored.active = false;
        t_dsp_chan edited = stored;
        k.edit(edited);
        EXPECT_EQ(archive_reload_needed(stored, edited), k.reload) << k.what;
    }
}

} // namespace
