// The whole program following eight live channels: quil-config runs offscreen
// against eight simulated transmitters (one quil-sim per port, 115200 baud),
// each logging five samples per second, with one live chart channel per
// device on the "Online view" page. Today's log of each device already holds
// the day up to a few seconds before the start, so the live chart shows the
// whole day so far and moves on as samples arrive.
//
//   BM_LiveFollowEightChannels   CPU time of the program (both threads) over
//                                60 s after a 15 s settling time, as a share
//                                of one core (counter cpu_pct)
//
// The simulators' own CPU time is not counted.

#include "quick_run.h"
#include "qt_bench_main.h"
#include "files/settings_file.h"
#include "model/common_data.h"

#include "eight_devices.h"
#include "support/program_process.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

namespace {

const int SETTLE_S = bench_span(15, 3);
const int MEASURE_S = bench_span(60, 2);

void BM_LiveFollowEightChannels(benchmark::State& state)
{
#if !defined(QUIL_CONFIG_PATH)
    state.SkipWithError("quil-config is not built");
    return;
#else
    if (sim_process::executable().empty()) {
        state.SkipWithError("quil-sim is not built");
        return;
    }
    eight_device_scene scene("LV");
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    for (int i = 0; i < BENCH_DEVICES; ++i) {
        t_dsp_chan& ch = common_setup.dsp_chan_live[i];
        ch.active = true;
        ch.displayed = true;
        ch.tag = QStringLiteral("Moisture %1").arg(i + 1);
        ch.dev_idx = i;
        ch.meas_mode = i % 3;   // scaled value, raw count, temperature
        ch.color = 0x200000 * (i + 1);
    }
    common_setup.last_page = 6;   // "Online view"
    if (!save_settings(t_settings_extra{}, u'.')) {
        state.SkipWithError("settings not written");
        return;
    }
    eight_device_scene::write_today_until_now();

    QProcess program;
    if (!start_program(program, QStringLiteral(QUIL_CONFIG_PATH), scene.home(), scene.start_folder(),
                       QProcess::ForwardedErrorChannel)) {
        state.SkipWithError("quil-config did not start");
        return;
    }
    QThread::sleep(SETTLE_S);

    for (auto _ : state) {
        const QString log_folder_on_disk = scene.log_folder();
        const qint64 logged_before = total_log_size(log_folder_on_disk);
        const double cpu_before = cpu_seconds(static_cast<pid_t>(program.processId()));
        QThread::sleep(MEASURE_S);
        const double cpu_after = cpu_seconds(static_cast<pid_t>(program.processId()));
        const qint64 logged_after = total_log_size(log_folder_on_disk);
        state.SetIterationTime(MEASURE_S);
        state.counters["cpu_pct"] = 100.0 * (cpu_after - cpu_before) / MEASURE_S;
        // Lines logged in the window, all devices: about 8 x 5 x 60 when every
        // transmitter was followed.
        state.counters["lines_logged"] = double(logged_after - logged_before) / LOG_LINE_STRIDE;
        if (program.state() != QProcess::Running)
            state.SkipWithError("quil-config ended");
    }
    program.terminate();
    program.waitForFinished(30000);
#endif
}

BENCHMARK(BM_LiveFollowEightChannels)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return run_qt_benchmarks<QCoreApplication>(argc, argv);
}
