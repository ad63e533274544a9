// Text export of a full-day chart view: 8 channels with a value at every one
// of the day's 432,000 sample instants (about 30 MB of text). Goal: at most
// 0.5 s including the write.
//
//   BM_CsvBuild       the file text only (chart_csv_text)
//   BM_CsvExport      the text and its atomic write to a file

#include "chart/chart_csv.h"
#include "chart/draw_stat.h"
#include "files/atomic_write.h"
#include "model/common_data.h"
#include "model/regional_separators.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <random>

namespace {

// The off-line chart with a full day in each of its eight channels: scaled
// values, raw counts, temperatures and digital inputs.
void prepare_full_day_chart()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    dec_sep = u'.';
    list_sep = u',';
    time_sep = u':';
    constexpr int32_t modes[DSP_CHAN_COUNT] = {0, 1, 2, 3, 4, 1, 0, 2};
    std::mt19937 rng(11);
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    ds.decp_h = 2;
    ds.view_start = 0;
    ds.view_end = SLOTS_PER_DAY - 1;
    for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
        ds.chan_active[ch] = true;
        ds.chan_displayed[ch] = true;
        ds.chan_meas_mode[ch] = modes[ch];
        common_setup.dsp_chan_arch[ch].tag = QStringLiteral("channel %1").arg(ch + 1);
        float* tab = m_stat.arch_stat[ch].smp_tab;
        for (int i = 0; i < SLOTS_PER_DAY; ++i) {
            switch (modes[ch]) {
            case 0: tab[i] = 10.0f + float(rng() % 3000) / 100.0f; break;
            case 1: tab[i] = float(400000 + rng() % 200000); break;
            case 2: tab[i] = float(int(rng() % 600) - 100) / 10.0f; break;
            default: tab[i] = float(i / 3000 % 2); break;
            }
        }
        tab[SLOTS_PER_DAY] = empty_cal();
    }
}

void BM_CsvBuild(benchmark::State& state)
{
    prepare_full_day_chart();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = chart_csv_text(CHART_ARCH, QStringLiteral("(default)"), QStringLiteral(";"));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_CsvBuild)->Unit(benchmark::kMillisecond);

void BM_CsvExport(benchmark::State& state)
{
    prepare_full_day_chart();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full_day.csv"));
    for (auto _ : state) {
        const QByteArray text = chart_csv_text(CHART_ARCH, QStringLiteral("(default)"), QStringLiteral(";"));
        if (!write_file_atomically(path, text))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
