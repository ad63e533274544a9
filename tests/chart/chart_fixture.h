#pragma once
// A chart set up for the core chart tests: grid spacing 100 x 60, the label
// font measured on a QImage, channels of the off-line chart over sample tables
// the test fills.

#include "chart/chart_build.h"
#include "chart/draw_stat.h"
#include "chart/image_canvas.h"
#include "model/common_data.h"
#include "support/gui_app.h"

#include <QImage>

#include <algorithm>
#include <gtest/gtest.h>

class chart_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensure_gui_app();
        common_setup.pixel_div_x = 100;
        common_setup.pixel_div_y = 60;
        for (int i = 0; i < CHART_COUNT; ++i) {
            draw_stat[i] = t_draw_stat{};
            draw_stat[i].decp_h = 1;
        }
        for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
            common_setup.dsp_chan_arch[ch] = t_dsp_chan{};
            common_setup.dsp_chan_live[ch] = t_dsp_chan{};
            float* tab = m_stat.arch_stat[ch].smp_tab;
            std::fill(tab, tab + SMP_BUF_LEN, empty_cal());
        }
    }

    // Off-line channel `ch` showing measurement `mode` in colour `rgb`.
    static void add_arch_channel(int ch, int32_t mode, int32_t rgb, int32_t line_thk = 0)
    {
        t_dsp_chan& c = common_setup.dsp_chan_arch[ch];
        c.active = true;
        c.displayed = true;
        c.meas_mode = mode;
        c.color = rgb;
        c.line_thk = line_thk;
    }

    static float* arch_tab(int ch) { return m_stat.arch_stat[ch].smp_tab; }

    static void fill_arch(int ch, int32_t first, int32_t last, float v)
    {
        std::fill(arch_tab(ch) + first, arch_tab(ch) + last + 1, v);
    }
};
