// Rebuilding the off-line chart: eight channels, each a full day (432000
// samples), into a 1920 x 700 image, in fit mode over the whole day.
//
//   BM_OfflineCreateDraw          layout, scales, column fill and drawing:
//                                 the chart rebuild after a zoom, scroll or resize
//   BM_OfflineColumnFill          the column fill alone (stretch reduction)
//   BM_OfflineColumnFillBySample  the plain fill through get_sample, for comparison
//   BM_OfflineDraw                frame, grid, labels and traces from filled columns

#include "qt_bench_main.h"
#include "chart/chart_build.h"
#include "chart/chart_columns.h"
#include "chart/chart_draw.h"
#include "chart/chart_layout.h"
#include "chart/chart_scales.h"
#include "chart/draw_stat.h"
#include "chart/image_canvas.h"
#include "chart/view_end_margin.h"
#include "model/common_data.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>

namespace {

constexpr int IMG_W = 1920;
constexpr int IMG_H = 700;

// Eight channels as an operator sets them up: scaled values, temperatures,
// raw counts and a digital input, with a few stretches without samples.
void fill_day()
{
    common_setup.pixel_div_x = 100;
    common_setup.pixel_div_y = 60;
    const int32_t modes[DSP_CHAN_COUNT] = {0, 0, 0, 2, 2, 1, 1, 3};
    const int32_t colors[DSP_CHAN_COUNT] = {0xFF0000, 0x00A000, 0x0000FF, 0xFF8000,
                                            0x800080, 0x008080, 0x404040, 0xA00000};
    for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
        t_dsp_chan& c = common_setup.dsp_chan_arch[ch];
        c.active = true;
        c.displayed = true;
        c.meas_mode = modes[ch];
        c.color = colors[ch];
        c.line_thk = ch % 3;
        float* tab = m_stat.arch_stat[ch].smp_tab;
        uint32_t seed = 7u + ch;
        for (int i = 0; i < SMP_BUF_LEN; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 24) / 256.0f;
            const float wave = std::sin(i / (2000.0f + 300.0f * ch));
            switch (modes[ch]) {
            case 0: tab[i] = 40.0f + 10.0f * wave + noise; break;
            case 2: tab[i] = 20.0f + 4.0f * wave + noise / 4; break;
            case 1: tab[i] = 500000.0f + 20000.0f * wave + 500.0f * noise; break;
            default: tab[i] = (i / 9000) % 2 ? 1.0f : 0.0f; break;
            }
        }
        tab[SMP_BUF_LEN - 1] = empty_cal();
        for (int i = 100000 + ch * 1000; i < 103000 + ch * 1000; ++i)
            tab[i] = empty_cal();
    }
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.decp_h = 1;
    ds.raw_invert = true;
    set_chart_image_size(CHART_ARCH, IMG_W, IMG_H);
    build_chart(CHART_ARCH, true);
    // The whole day in view: its data ends on the day's last slot, the view
    // itself the end margin after it.
    if (ds.no_data || ds.view_start != 0 || view_data_end(CHART_ARCH) != SLOTS_PER_DAY - 1)
        std::abort();
}

void BM_OfflineCreateDraw(benchmark::State& state)
{
    fill_day();
    for (auto _ : state)
        redraw_chart(CHART_ARCH);
    state.counters["plot_w"] = draw_stat[CHART_ARCH].plot_w;
    state.counters["smp_per_px"] = draw_stat[CHART_ARCH].smp_per_px;
}

void BM_OfflineColumnFill(benchmark::State& state)
{
    fill_day();
    for (auto _ : state) {
        fill_columns(CHART_ARCH);
        benchmark::ClobberMemory();
    }
}

void BM_OfflineColumnFillBySample(benchmark::State& state)
{
    fill_day();
    for (auto _ : state) {
        fill_columns_by_sample(CHART_ARCH);
        benchmark::ClobberMemory();
    }
}

void BM_OfflineDraw(benchmark::State& state)
{
    fill_day();
    for (auto _ : state) {
        image_canvas canvas(chart_image(CHART_ARCH));
        set_geometry(CHART_ARCH, canvas);
        draw_frame(CHART_ARCH, canvas);
        draw_curves(CHART_ARCH, canvas);
    }
}

BENCHMARK(BM_OfflineCreateDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfflineColumnFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfflineColumnFillBySample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfflineDraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return run_qt_benchmarks<QGuiApplication>(argc, argv);
}
