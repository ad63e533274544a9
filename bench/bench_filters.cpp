// The display filter chain over a whole day of raw readings (432,000 samples)
// with the deepest median (11), the longest screw filter (10 s) and a 10 s Pt1.
// Goal: a day in at most 15 ms.

#include "chart/filt_chan.h"
#include "chart/raw_filter.h"
#include "model/common_data.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int32_t MED_11 = 5;
constexpr int32_t PT1_10S = 100;
constexpr int32_t SCREW_10S = 10;

enum signal_kind { SIGNAL_PLANT, SIGNAL_WHITE_NOISE };

// SIGNAL_PLANT: a slowly drifting moisture reading with sensor noise, a
// periodic peak (a screw flight passing the sensor) and now and then an empty
// slot. SIGNAL_WHITE_NOISE: uniform noise over the whole 20-bit range, which
// keeps changing the screw window's range.
std::vector<int32_t> day_of_samples(signal_kind kind)
{
    std::mt19937 rng(7);
    std::vector<int32_t> day(SLOTS_PER_DAY);
    for (int i = 0; i < SLOTS_PER_DAY; ++i) {
        if (kind == SIGNAL_WHITE_NOISE) {
            day[i] = static_cast<int32_t>(rng() % 0xFFFFF);
            continue;
        }
        int32_t x = 400000 + (i / 50) % 2000 + static_cast<int32_t>(rng() % 300);
        if (i % 17 < 2)
            x += 60000;
        day[i] = i % 20000 == 19999 ? FILT_EMPTY : x;
    }
    return day;
}

// The day in one call, as a full update or an archive load filters it.
void BM_filter_raw_run_day(benchmark::State& st)
{
    const std::vector<int32_t> day = day_of_samples(static_cast<signal_kind>(st.range(0)));
    std::vector<int32_t> out(day.size());
    for (auto _ : st) {
        t_filt_state state{};
        state.restart = true;
        filter_raw_run(day.data(), out.data(), SLOTS_PER_DAY, MED_11, PT1_10S, state, SCREW_10S);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(st.iterations() * SLOTS_PER_DAY);
}
BENCHMARK(BM_filter_raw_run_day)->ArgName("signal")->Arg(SIGNAL_PLANT)->Arg(SIGNAL_WHITE_NOISE)
    ->Unit(benchmark::kMillisecond);

// The day one sample per call, as the chain is used sample by sample.
void BM_filter_raw_day(benchmark::State& st)
{
    const std::vector<int32_t> day = day_of_samples(SIGNAL_PLANT);
    for (auto _ : st) {
        t_filt_state state{};
        state.restart = true;
        int64_t check = 0;
        for (int32_t x : day)
            check += filter_raw(x, MED_11, PT1_10S, state, SCREW_10S);
        benchmark::DoNotOptimize(check);
    }
    st.SetItemsProcessed(st.iterations() * SLOTS_PER_DAY);
}
BENCHMARK(BM_filter_raw_day)->Unit(benchmark::kMillisecond);

// A full update of a live channel: the same day read from the device buffer.
void BM_upd_filt_chan_full_day(benchmark::State& st)
{
    const std::vector<int32_t> day = day_of_samples(SIGNAL_PLANT);
    common_setup.dev_conn[0].active = true;
    t_dsp_chan& chan = common_setup.dsp_chan_live[0];
    chan.active = true;
    chan.meas_mode = MEAS_RAW;
    chan.dev_idx = 0;
    chan.filt_med = MED_11;
    chan.filt_pt = PT1_10S;
    chan.filt_screw = SCREW_10S;
    t_dev_stat& dev = m_stat.dev_stat[0];
    for (int i = 0; i < SLOTS_PER_DAY; ++i)
        dev.smp_raw[i] = 0x10000000u | static_cast<uint32_t>(day[i]);
    dev.last_saved_idx = SLOTS_PER_DAY - 1;
    for (auto _ : st) {
        upd_filt_chan(0, true);
        benchmark::DoNotOptimize(filt_chan[0].filt_raw[SLOTS_PER_DAY - 1]);
    }
    st.SetItemsProcessed(st.iterations() * SLOTS_PER_DAY);
}
BENCHMARK(BM_upd_filt_chan_full_day)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
