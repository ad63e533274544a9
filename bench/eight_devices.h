#pragma once
// The scene of the benchmarks that run a logging program (quil-logger or
// quil-config) beside eight transmitters: a per-user data folder of its own,
// one quil-sim per port COM1..COM8 (address 1, paced at 115200 Bd, five
// samples a second), and the eight devices "Dryer 1".."Dryer 8" in use and
// logging, as the window holds them before it saves the settings. Also the
// end of such a benchmark: the logger's figures and its orderly stop.

#include "files/app_data_dir.h"
#include "files/log_file_name.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/regional_separators.h"

#include "full_day_log.h"
#include "process_figures.h"
#include "support/logged_devices.h"
#include "support/logger_process.h"
#include "support/sim_process.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

inline constexpr int BENCH_DEVICES = 8;

class eight_device_scene {
public:
    // The simulators report the serial number `serial_stem`-1, and the
    // settings hold it as last seen.
    explicit eight_device_scene(const std::string& serial_stem)
    {
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        reset_texts();
        apply_app_texts(true);
        if (!make_work_dirs()) {
            error_ = "no work folders";
            return;
        }
        read_regional_separators();
        QDir().mkpath(ports_folder());
        sims_ = start_sim_per_port(ports_folder(), BENCH_DEVICES, serial_stem, error_);
        if (sims_.empty())
            return;
        common_setup = t_common_setup{};
        const QString serial = QString::fromStdString(serial_stem) + QStringLiteral("-1");
        std::vector<t_logged_device> devices;
        for (int i = 0; i < BENCH_DEVICES; ++i)
            devices.push_back({QStringLiteral("Dryer %1").arg(i + 1), 1, i + 1, serial});
        set_logged_devices(devices, log_folder());
    }

    // Empty when the scene is set; else why not.
    const std::string& error() const { return error_; }

    QString home() const { return home_.path(); }
    QString start_folder() const { return start_.path(); }
    QString settings_folder() const { return app_data_dir() + disk_path(cfg_dir); }
    QString ports_folder() const { return settings_folder() + QStringLiteral("/ports"); }
    QString log_folder() const { return app_data_dir() + disk_path(data_dir); }

    // Today's log of each device up to a few seconds before now (a program
    // started in the afternoon reads them and continues them).
    static void write_today_until_now()
    {
        const int now_slot = QTime::currentTime().msecsSinceStartOfDay() / SAMPLE_PERIOD_MS;
        for (int i = 0; i < BENCH_DEVICES; ++i) {
            reset_dev_stat(i);   // the buffers' day is today
            write_full_day_log(log_file_name(i), [i](int s, uint16_t& temp, uint32_t& raw, float& cal) {
                temp = uint16_t(200 + (s / 100 + i) % 50);
                raw = uint32_t(400000 + (s * 7 + i * 1000) % 50000);
                cal = float(30 + (s / 500 + i * 3) % 20);
            });
            QFile f(log_file_name(i));
            f.resize(qint64(std::max(now_slot - 25, 1)) * LOG_LINE_STRIDE);
        }
    }

private:
    QTemporaryDir home_;
    QTemporaryDir start_;
    std::vector<std::unique_ptr<sim_process>> sims_;
    std::string error_;
};

// Bytes of all day logs in `folder`.
inline qint64 total_log_size(const QString& folder)
{
    qint64 size = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.qlog")}, QDir::Files))
        size += f.size();
    return size;
}

// The end of a measured span of the logger: its resident memory now (rss_MB)
// and the highest since its start (peak_MB); a logger that ended meanwhile
// spoils the figures.
inline void count_logger_memory(benchmark::State& state, logger_process& logger)
{
    state.counters["rss_MB"] = status_mb(logger.pid(), "VmRSS:");
    state.counters["peak_MB"] = status_mb(logger.pid(), "VmHWM:");
    if (!logger.running())
        state.SkipWithError("quil-logger ended");
}

// Stops the logger as its service manager does; one that does not stop in
// order spoils the figures.
inline void stop_logger(benchmark::State& state, logger_process& logger)
{
    logger.signal(SIGTERM);
    if (logger.wait(30000) != 0)
        state.SkipWithError("quil-logger did not stop in order");
}
