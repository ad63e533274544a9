// The data export of a chart as it stands: the chart's view, its active
// channels in slot order (hidden ones too), their tags, units and decimals,
// the locale's separators for "(default)", and the live chart's samples.

#include "chart/chart_csv.h"
#include "chart/draw_stat.h"
#include "chart/filt_chan.h"
#include "model/common_data.h"
#include "model/regional_separators.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ChartCsv : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The three separators are saved in this order and put back in TearDown, since the tests
        // overwrite the globals that other tests read.
        saved = {dec_sep, list_sep, time_sep};
        dec_sep = u'.';
        list_sep = u',';
        time_sep = u':';
        for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
            // Every slot of each archive table starts as empty_cal(), so a slot a test leaves
            // alone exports as an empty field, like moisture at 144002 below.
            std::fill(std::begin(m_stat.arch_stat[ch].smp_tab), std::end(m_stat.arch_stat[ch].smp_tab), empty_cal());
            common_setup.dsp_chan_arch[ch] = t_dsp_chan{};
            common_setup.dsp_chan_live[ch] = t_dsp_chan{};
        }
        draw_stat[CHART_ARCH] = t_draw_stat{};
        draw_stat[CHART_LIVE] = t_draw_stat{};
    }
    void TearDown() override
    {
        dec_sep = saved[0];
        list_sep = saved[1];
        time_sep = saved[2];
        draw_stat[CHART_ARCH] = t_draw_stat{};
        draw_stat[CHART_LIVE] = t_draw_stat{};
    }

    // Marks a channel active with its measuring mode; `displayed` only hides it on the chart, not
    // from the export.
    static void arch_channel(int ch, const char* tag, int meas_mode, bool displayed = true)
    {
        common_setup.dsp_chan_arch[ch].tag = tag;
        draw_stat[CHART_ARCH].chan_active[ch] = true;
        draw_stat[CHART_ARCH].chan_displayed[ch] = displayed;
        draw_stat[CHART_ARCH].chan_meas_mode[ch] = meas_mode;
    }

    std::array<QChar, 3> saved;
};

TEST_F(ChartCsv, OffLineChartExportsItsViewInItsUnits)
{
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.decp_h = 2;
    ds.temp_unit = 1;   // Fahrenheit
    // At 5 samples per second, slot 144000 is 28800 s, which is 08:00:00, and 144002 is 0.4 s
    // later.
    ds.view_start = 144000;
    ds.view_end = 144002;
    arch_channel(1, "moisture", 0);
    arch_channel(4, "temp", 2, false);   // hidden, still exported
    arch_channel(6, "spare", 1);
    // Slot 144001 holds a value only in this inactive channel, and the expected text has no row
    // for it.
    ds.chan_active[6] = false;           // not active: no column
    m_stat.arch_stat[1].smp_tab[144000] = 12.5f;
    m_stat.arch_stat[4].smp_tab[144000] = 20.0f;
    m_stat.arch_stat[4].smp_tab[144002] = -10.0f;
    m_stat.arch_stat[1].smp_tab[144003] = 99.0f;   // right of the view
    m_stat.arch_stat[6].smp_tab[144001] = 5.0f;

    // The temperature column shows Fahrenheit with one decimal (20 becomes 68.0, -10 becomes
    // 14.0), while the moisture column follows decp_h. Every line ends with the list separator and
    // CRLF.
    EXPECT_EQ(chart_csv_text(CHART_ARCH, "(default)", "(default)").toStdString(),
              "Time,moisture,temp,\r\n"
              "08:00:00.00,12.50,68.0,\r\n"
              "08:00:00.40,,14.0,\r\n");
}

TEST_F(ChartCsv, CommaLocaleAndZoomedView)
{
    dec_sep = u',';
    list_sep = u';';
    time_sep = u'.';
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.decp_h = 1;
    arch_channel(0, "A", 0);
    for (int i = 0; i < 20; ++i)
        m_stat.arch_stat[0].smp_tab[i] = 1.25f * i;
    ds.view_start = 7;
    ds.view_end = 8;
    // Empty strings take the separators set above; the fraction of a second uses the decimal
    // separator, and 8.75 shows as 8,8 with one decimal.
    EXPECT_EQ(chart_csv_text(CHART_ARCH, "", "").toStdString(),
              "Time;A;\r\n"
              "00.00.01,40;8,8;\r\n"
              "00.00.01,60;10,0;\r\n");
    // The decimal and list separators given here override the locale's, while the time separator
    // stays '.'.
    EXPECT_EQ(chart_csv_text(CHART_ARCH, ".", "(space)").toStdString(),
              "Time A \r\n"
              "00.00.01.40 8.8 \r\n"
              "00.00.01.60 10.0 \r\n");
}

TEST_F(ChartCsv, LiveChartReadsTheDeviceBuffersUpToTheNewestSlot)
{
    constexpr int DEV = 6;
    clear_smp_buffers(DEV);
    t_dev_stat& dev = m_stat.dev_stat[DEV];
    dev.smp_cal[0] = 30.0f;
    // Bit 30 carries digital input 3, which channel 2 (mode 5) shows as ON or OFF.
    dev.smp_raw[0] = 480000u | (1u << 30);   // digital input 3 on
    dev.smp_cal[1] = 31.0f;
    dev.smp_raw[1] = 480000u;
    dev.smp_cal[2] = 32.0f;                  // beyond the newest stored slot
    // Slots 0 and 1 are exported even though the view ends at 4.
    dev.last_saved_idx = 1;

    t_draw_stat& ds = draw_stat[CHART_LIVE];
    ds.view_start = 0;
    ds.view_end = 4;
    for (int ch : {2, 3}) {
        ds.chan_active[ch] = true;
        common_setup.dsp_chan_live[ch].dev_idx = DEV;
    }
    ds.chan_meas_mode[2] = 5;   // digital input 3
    ds.chan_meas_mode[3] = 0;
    ds.decp_h = 0;
    common_setup.dsp_chan_live[2].tag = "in3";
    common_setup.dsp_chan_live[3].tag = "m";

    EXPECT_EQ(chart_csv_text(CHART_LIVE, "(default)", ";").toStdString(),
              "Time;in3;m;\r\n"
              "00:00:00.00;ON;30;\r\n"
              "00:00:00.20;OFF;31;\r\n");
    // Resets the device buffers so the slots written here do not reach later tests.
    dev.last_saved_idx = -1;
    clear_smp_buffers(DEV);
}

TEST_F(ChartCsv, AChartWithoutDataGivesTheHeadingOnly)
{
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.view_start = -1;   // no data: the view is empty
    ds.view_end = -1;
    arch_channel(0, "A", 0);
    // "(TAB)" selects a tab as the list separator.
    EXPECT_EQ(chart_csv_text(CHART_ARCH, "", "(TAB)").toStdString(), "Time\tA\t\r\n");
}

}
