// Adding an off-line display channel on a full day's log file (432,000 lines,
// about 11 MB) through the main window's channel list, as the channel
// dialog's OK does: the raw count with all three display filters on, loaded
// off the window's thread, and the chart rebuilt with a full scan until it is
// drawn. Goal: at most 60 ms.

#include "chart/chart_build.h"
#include "chart/dsp_chan_list.h"
#include "files/texts.h"
#include "main_form.h"
#include "model/common_data.h"
#include "model/regional_separators.h"

#include "full_day_log.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <random>

namespace {

QTemporaryDir& temp_dir()
{
    static QTemporaryDir dir;
    return dir;
}

// A full day as the program writes it: a noisy raw reading with periodic peaks.
const QString& full_day_file()
{
    static const QString path = [] {
        const QString p = temp_dir().filePath("full_day.qlog");
        std::mt19937 rng(5);
        write_full_day_log(p, [&rng](int i, uint16_t& temp, uint32_t& raw, float& cal) {
            uint32_t count = 400000 + uint32_t(i / 50 % 2000) + rng() % 300;
            if (i % 17 < 2)
                count += 60000;
            temp = uint16_t(200 + i % 300);
            raw = count;
            cal = float(count) / 10000;
        });
        return p;
    }();
    return path;
}

void BM_AddArchiveChannelUntilDrawn(benchmark::State& state)
{
    reset_texts();
    dec_sep = u'.';
    TMainForm form;
    form.resize(1280, 800);
    form.show_page_by_tag(7);
    form.show();
    QApplication::processEvents();

    t_dsp_chan chan = new_dsp_chan();
    chan.active = true;
    chan.tag = QStringLiteral("raw, filtered");
    chan.sample_file = full_day_file();
    chan.meas_mode = MEAS_RAW;
    chan.filt_med = 5;      // median of 11
    chan.filt_pt = 100;     // Pt1 10.0 s
    chan.filt_screw = 10;   // screw 10 s

    for (auto _ : state) {
        form.channel_list().store_channel(CHART_ARCH, 0, chan, true);
        state.PauseTiming();
        if (m_stat.arch_stat[0].load_file != chan.sample_file)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(chart_image(CHART_ARCH).constBits());
        remove_dsp_chan(CHART_ARCH, 0);
        state.ResumeTiming();
    }
    state.counters["chart_w"] = chart_image(CHART_ARCH).width();
    state.counters["chart_h"] = chart_image(CHART_ARCH).height();
}
BENCHMARK(BM_AddArchiveChannelUntilDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
