// Adding an off-line display channel on a full day's log file (432,000 lines,
// about 11 MB) through the main window's channel list, as the channel
// dialog's OK does: the raw count with all three display filters on, loaded
// off the window's thread, and the chart rebuilt with a full scan until it is
// drawn. Goal: at most 60 ms.

#include "qt_bench_main.h"
#include "chart/chart_build.h"
#include "charts/archive_load.h"
#include "charts/chart_channels.h"
#include "charts/chart_pages.h"
#include "charts/chart_view.h"
#include "chart/archive_reader.h"
#include "chart/dsp_chan_list.h"
#include "files/texts.h"
#include "window/main_form.h"
#include "model/common_data.h"
#include "model/regional_separators.h"

#include "full_day_log.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace {

const QString& full_day_file()
{
    return noisy_full_day_file(false);
}

// The main window with its off-line page shown, charts drawn at the page's size.
std::unique_ptr<TMainForm> shown_form()
{
    reset_texts();
    dec_sep = u'.';
    auto form = std::make_unique<TMainForm>();
    form->resize(1280, 800);
    form->show_page_by_tag(7);
    form->show();
    QApplication::processEvents();
    form->chart_room().chart(CHART_ARCH)->set_img_frame();
    form->chart_room().chart(CHART_ARCH)->set_started(true);
    return form;
}

t_dsp_chan raw_filtered_channel()
{
    t_dsp_chan chan = new_dsp_chan();
    chan.active = true;
    chan.tag = QStringLiteral("raw, filtered");
    chan.sample_file = full_day_file();
    chan.meas_mode = MEAS_RAW;
    chan.filt_med = 5;      // median of 11
    chan.filt_pt = 100;     // Pt1 10.0 s
    chan.filt_screw = 10;   // screw 10 s
    return chan;
}

void BM_AddArchiveChannelUntilDrawn(benchmark::State& state)
{
    const std::unique_ptr<TMainForm> owner = shown_form();
    TMainForm& form = *owner;
    const t_dsp_chan chan = raw_filtered_channel();
    for (auto _ : state) {
        form.chart_room().channels().store_channel(CHART_ARCH, 0, chan, true);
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
// Real time is the goal; the process CPU time (all threads) shows the work
// itself on a machine shared with other jobs.
BENCHMARK(BM_AddArchiveChannelUntilDrawn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Its two parts: the load off the window's thread, and the rebuild of the
// chart with a full scan, menus and grid.
void BM_LoadOffWindowThread(benchmark::State& state)
{
    const std::unique_ptr<TMainForm> owner = shown_form();
    common_setup.dsp_chan_arch[0] = raw_filtered_channel();
    for (auto _ : state)
        if (load_archive_waiting(owner.get(), full_day_file(), 0, nullptr) != LOGRD_OK)
            state.SkipWithError("load failed");
    remove_dsp_chan(CHART_ARCH, 0);
}
BENCHMARK(BM_LoadOffWindowThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_RebuildChartWithScan(benchmark::State& state)
{
    const std::unique_ptr<TMainForm> owner = shown_form();
    common_setup.dsp_chan_arch[0] = raw_filtered_channel();
    if (load_archive(full_day_file(), 0) != LOGRD_OK)
        state.SkipWithError("load failed");
    for (auto _ : state)
        owner->chart_room().upd_chart(CHART_ARCH, true);
    remove_dsp_chan(CHART_ARCH, 0);
}
BENCHMARK(BM_RebuildChartWithScan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return run_qt_benchmarks<QApplication>(argc, argv);
}
