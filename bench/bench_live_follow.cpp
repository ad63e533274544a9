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
#include "files/app_data_dir.h"
#include "files/log_file_name.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"

#include "full_day_log.h"
#include "support/program_process.h"
#include "support/logged_devices.h"
#include "support/sim_process.h"

#include <benchmark/benchmark.h>

#include "process_figures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr int DEVICES = 8;
const int SETTLE_S = bench_span(15, 3);
const int MEASURE_S = bench_span(60, 2);

// The serial number the simulator reports, as last seen: the settings keep
// it, so the program continues the device's log of today.
void set_serial(int slot)
{
    const QString serial = QStringLiteral("LV-1");
    for (int k = 0; k < 12; ++k)
        m_stat.dev_stat[slot].read_stat[66 + k] = k < serial.size() ? serial[k].unicode() : u' ';
}

qint64 total_log_size(const QString& folder)
{
    qint64 size = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.qlog")}, QDir::Files))
        size += f.size();
    return size;
}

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
    QTemporaryDir home;
    QTemporaryDir start_folder;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    reset_texts();
    apply_app_texts(true);
    if (!make_work_dirs()) {
        state.SkipWithError("no work folders");
        return;
    }
    const QString log_dir = app_data_dir() + data_dir;
    const QString ports = app_data_dir() + disk_path(cfg_dir) + QStringLiteral("/ports");
    QDir().mkpath(ports);

    std::string error;
    const auto sims = start_sim_per_port(ports, DEVICES, "LV", error);
    if (sims.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    common_setup = t_common_setup{};
    std::vector<t_logged_device> devices;
    for (int i = 0; i < DEVICES; ++i)
        devices.push_back({QStringLiteral("Dryer %1").arg(i + 1), 1, i + 1, QStringLiteral("LV-1")});
    set_logged_devices(devices, log_dir);
    for (int i = 0; i < DEVICES; ++i) {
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
    // Today up to a few seconds ago, in each device's log.
    const int now_slot = QTime::currentTime().msecsSinceStartOfDay() / SAMPLE_PERIOD_MS;
    for (int i = 0; i < DEVICES; ++i) {
        reset_dev_stat(i);   // the buffers' day is today
        set_serial(i);
        write_full_day_log(log_file_name(i), [i](int s, uint16_t& temp, uint32_t& raw, float& cal) {
            temp = uint16_t(200 + (s / 100 + i) % 50);
            raw = uint32_t(400000 + (s * 7 + i * 1000) % 50000);
            cal = float(30 + (s / 500 + i * 3) % 20);
        });
        // Cut the file to the slots before the start.
        QFile f(log_file_name(i));
        f.resize(qint64(std::max(now_slot - 25, 1)) * LOG_LINE_STRIDE);
    }

    QProcess program;
    if (!start_program(program, QStringLiteral(QUIL_CONFIG_PATH), home.path(), start_folder.path(),
                       QProcess::ForwardedErrorChannel)) {
        state.SkipWithError("quil-config did not start");
        return;
    }
    QThread::sleep(SETTLE_S);

    for (auto _ : state) {
        const QString log_folder_on_disk = disk_path(log_dir);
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
