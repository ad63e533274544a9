// Loading a full day's log file (432,000 lines, about 11 MB) into an off-line
// chart channel. Goal: the raw count with all three display filters on in at
// most 60 ms.
//
//   BM_ReadFileIntoMemory  the floor: the file's bytes into memory, nothing parsed
//   BM_LoadArchive         load_archive by quantity; raw with and without filters

#include "chart/archive_reader.h"
#include "files/log_line.h"
#include "model/common_data.h"

#include "full_day_log.h"

#include <benchmark/benchmark.h>

#include <QFile>


namespace {

constexpr int CHANNEL = 0;

const QString& full_day_file()
{
    return noisy_full_day_file(true);
}

void BM_ReadFileIntoMemory(benchmark::State& state)
{
    read_file_into_memory(state, full_day_file());
}
BENCHMARK(BM_ReadFileIntoMemory)->Unit(benchmark::kMillisecond);

enum filter_setting { FILTERS_OFF, FILTERS_ON };

// Args: measurement mode, filters.
void BM_LoadArchive(benchmark::State& state)
{
    const QString& path = full_day_file();
    t_dsp_chan& chan = common_setup.dsp_chan_arch[CHANNEL];
    chan.active = true;
    chan.meas_mode = int32_t(state.range(0));
    const bool filtered = state.range(1) == FILTERS_ON;
    chan.filt_med = filtered ? 5 : 0;        // median of 11
    chan.filt_pt = filtered ? 100 : 0;       // Pt1 10.0 s
    chan.filt_screw = filtered ? 10 : 0;     // screw 10 s
    for (auto _ : state)
        if (load_archive(path, CHANNEL) != LOGRD_OK)
            state.SkipWithError("load failed");
    state.SetItemsProcessed(state.iterations() * SLOTS_PER_DAY);
}
BENCHMARK(BM_LoadArchive)
    ->ArgNames({"meas_mode", "filtered"})
    ->Args({1, FILTERS_ON})
    ->Args({1, FILTERS_OFF})
    ->Args({0, FILTERS_OFF})
    ->Args({2, FILTERS_OFF})
    ->Args({3, FILTERS_OFF})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
