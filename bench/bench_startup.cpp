// Start-up of the program to its first shown window, with eight active
// devices that each continue a full day's log file of today (432000 lines,
// 11.2 MB each), and the resident memory once it is up.
//
//   BM_StartUpEightFullDays          the devices only
//   BM_StartUpEightFullDaysFiltered  plus eight live raw-value chart channels,
//                                    one per device, with every display filter on
//
// Each iteration constructs the main window, runs the start-up sequence and
// shows the window; the time ends when the window is exposed. Counters:
// rss_MB is the resident memory after the first start-up, peak_MB the
// highest resident memory of the process so far. The serial ports of the
// devices do not exist, so the service thread finds no device.

#include "qt_bench_main.h"
#include "window/main_form.h"

#include "files/app_data_dir.h"
#include "files/log_file_name.h"
#include "files/log_line.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/regional_separators.h"
#include "model/register_map.h"

#include "full_day_log.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int DEVICES = 8;

// Resident and peak memory of this process in MB, from /proc/self/status.
double status_mb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
    }
    return 0;
}

// A per-user data folder with the settings of eight devices and today's full
// log of each. The start folder is empty (no language pack, logo or icon).
class start_up_scene {
public:
    explicit start_up_scene(bool filtered_channels)
    {
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        QDir::setCurrent(start_folder.path());
        reset_texts();
        apply_app_texts(true);
        if (!make_work_dirs())
            std::abort();
        const QString log_dir = app_data_dir() + data_dir;
        // Ports that bind to nothing: the devices stay disconnected.
        const QString ports = app_data_dir() + disk_path(cfg_dir) + QStringLiteral("/ports");
        QDir().mkpath(ports);

        common_setup = t_common_setup{};
        for (int i = 0; i < DEVICES; ++i) {
            t_dev_conn& c = common_setup.dev_conn[i];
            c.active = true;
            c.log_active = true;
            c.addr = i;
            c.com_num = i + 1;
            c.baud_idx = 4;
            c.tag = QStringLiteral("Dryer %1").arg(i + 1);
            c.log_dir = log_dir;
            QFile::link(QStringLiteral("/nonexistent/ttyQUIL%1").arg(i), ports + QStringLiteral("/COM%1").arg(i + 1));
            const QString serial = QStringLiteral("SN%1").arg(1000 + i);
            set_serial_number(m_stat.dev_stat[i].read_stat + STAT_SERNUM, serial);
            if (filtered_channels) {
                t_dsp_chan& ch = common_setup.dsp_chan_live[i];
                ch.active = true;
                ch.displayed = true;
                ch.tag = QStringLiteral("Raw %1").arg(i + 1);
                ch.dev_idx = i;
                ch.meas_mode = MEAS_RAW;
                ch.filt_med = 5;
                ch.filt_pt = 20;
                ch.filt_screw = 2;
            }
        }
        if (!save_settings(t_settings_extra{}, u'.'))
            std::abort();

        for (int i = 0; i < DEVICES; ++i) {
            reset_dev_stat(i);   // the buffers' day is today
            write_full_day(log_file_name(i), i);
        }
    }

private:
    static void write_full_day(const QString& path, int device)
    {
        write_full_day_log(path, [device](int i, uint16_t& temp, uint32_t& raw, float& cal) {
            temp = uint16_t(200 + i % 300);
            raw = 0x10000000u | uint32_t((i * 7 + device) % 0xFFFFF);
            cal = float((i / 50 + device * 37) % 1000) / 10.0f;
        });
    }

    QTemporaryDir home;
    QTemporaryDir start_folder;
};

void run_start_ups(benchmark::State& state, bool filtered_channels)
{
    start_up_scene scene(filtered_channels);
    double rss_after_first = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto form = std::make_unique<TMainForm>();
        if (!form->FormCreate()) {
            state.SkipWithError("start-up failed");
            break;
        }
        form->show();
        while (!(form->windowHandle() && form->windowHandle()->isExposed()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        for (int i = 0; i < DEVICES; ++i) {
            if (m_stat.dev_stat[i].last_arch_idx != SLOTS_PER_DAY - 1)
                state.SkipWithError("a day log was not loaded");
        }
        if (rss_after_first == 0)
            rss_after_first = status_mb("VmRSS");
        form.reset();   // stops the service thread; not timed
        QCoreApplication::processEvents();
    }
    state.counters["rss_MB"] = rss_after_first;
    state.counters["peak_MB"] = status_mb("VmHWM");
}

void BM_StartUpEightFullDays(benchmark::State& state)
{
    run_start_ups(state, false);
}

void BM_StartUpEightFullDaysFiltered(benchmark::State& state)
{
    run_start_ups(state, true);
}

BENCHMARK(BM_StartUpEightFullDays)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartUpEightFullDaysFiltered)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return run_qt_benchmarks<QApplication>(argc, argv);
}
