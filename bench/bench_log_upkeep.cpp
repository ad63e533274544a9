// Compressed history of the day logs, on a full day of the simulator's
// signal (its moisture_signal, scaled to raw counts by its transmitter's
// straight line, 432,000 lines, 11.2 MB).
//
//   BM_CompressFullDay      compress_day_log of one full day as the logger
//                           does it (temporary file, flush, read back and
//                           check, rename, remove): counters ratio (plain
//                           bytes / compressed bytes, goal >= 4) and
//                           day_cpu_pct_8 (the CPU of compressing eight
//                           devices' days, averaged over a day, % of one core)
//   BM_OpenPlainDay         load_archive of the plain day into an off-line
//   BM_OpenCompressedDay    channel, and of the compressed day (goal: at most
//                           twice the plain day's time)
//   BM_LoggerCompressingEightDays
//                           quil-logger polling eight simulated transmitters
//                           while it compresses an old full day of each:
//                           added_cpu_s (its CPU beyond what polling alone
//                           costs over the same time), added_day_cpu_pct (that
//                           averaged over a day), lines_missing (samples of
//                           the compression's seconds that no device's log
//                           got: a poll delayed past the transmitter's 30
//                           samples loses samples)

#include "files/app_data_dir.h"
#include "files/archive_reader.h"
#include "files/log_file_name.h"
#include "files/log_gzip.h"
#include "files/log_upkeep.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "model/regional_separators.h"

#include "full_day_log.h"
#include "process_figures.h"
#include "support/logger_process.h"
#include "support/sim_process.h"

#include "../tools/sim/moisture_signal.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTime>

#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// The simulator's transmitter maps moisture to raw counts on this line
// (transmitter::raw_for_moisture) and calibrates back on it.
constexpr double RAW_AT_ZERO = 150000;
constexpr double RAW_PER_PERCENT = 18000;

void write_simulated_day(const QString& path, uint64_t seed)
{
    moisture_signal signal(seed, 12.0);
    uint32_t din = 0;
    write_full_day_log(path, [&](int, uint16_t& temp, uint32_t& raw, float& cal) {
        const signal_step s = signal.next();
        din ^= s.din_toggle;
        const uint32_t count = uint32_t(std::clamp(std::lround(RAW_AT_ZERO + RAW_PER_PERCENT * s.moisture), 0L, 0xFFFFFL));
        temp = uint16_t(s.temp_tenths);
        raw = count | (din << 28);
        cal = float((double(count) - RAW_AT_ZERO) / RAW_PER_PERCENT);
    });
}

const QString& simulated_day()
{
    static const QString path = [] {
        const QString p = bench_temp_dir().filePath(QStringLiteral("sim_day.qlog"));
        write_simulated_day(p, 7);
        return p;
    }();
    return path;
}

double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_CompressFullDay(benchmark::State& state)
{
    QFile source(simulated_day());
    if (!source.open(QIODevice::ReadOnly))
        return state.SkipWithError("no day");
    const QByteArray text = source.readAll();
    const QString path = bench_temp_dir().filePath(QStringLiteral("compress_me.qlog"));
    double cpu = 0;
    int64_t packed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(compressed_log_path(path));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return state.SkipWithError("cannot write the day");
        f.close();
        state.ResumeTiming();
        const double before = thread_cpu_seconds();
        QString problem;
        if (!compress_day_log(path, &problem, &packed))
            return state.SkipWithError(problem.toStdString().c_str());
        cpu += thread_cpu_seconds() - before;
    }
    state.counters["ratio"] = double(text.size()) / double(packed);
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["day_cpu_pct_8"] = 100.0 * 8 * cpu / double(state.iterations()) / 86400.0;
}
BENCHMARK(BM_CompressFullDay)->Unit(benchmark::kMillisecond);

void open_day(benchmark::State& state, const QString& path)
{
    t_dsp_chan& chan = common_setup.dsp_chan_arch[0];
    chan.active = true;
    chan.meas_mode = MEAS_SCALED;
    for (auto _ : state)
        if (load_archive(path, 0) != LOGRD_OK)
            state.SkipWithError("load failed");
}

void BM_OpenPlainDay(benchmark::State& state)
{
    open_day(state, simulated_day());
}
BENCHMARK(BM_OpenPlainDay)->Unit(benchmark::kMillisecond);

void BM_OpenCompressedDay(benchmark::State& state)
{
    static const QString path = [] {
        const QString p = bench_temp_dir().filePath(QStringLiteral("sim_day_kept.qlog"));
        QFile::copy(simulated_day(), p);
        QString problem;
        if (!compress_day_log(p, &problem))
            std::abort();
        return compressed_log_path(p);
    }();
    open_day(state, path);
}
BENCHMARK(BM_OpenCompressedDay)->Unit(benchmark::kMillisecond);

constexpr int DEVICES = 8;

qint64 today_lines(const QString& folder)
{
    qint64 size = 0;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*_") + today + QStringLiteral(".qlog")},
                                                         QDir::Files))
        size += f.size();
    return size / LOG_LINE_STRIDE;
}

int plain_old_days(const QString& folder)
{
    const QString old = QDate::currentDate().addDays(-3).toString(QStringLiteral("yyyyMMdd"));
    return int(QDir(folder).entryList({QStringLiteral("*_") + old + QStringLiteral(".qlog")}, QDir::Files).size());
}

void BM_LoggerCompressingEightDays(benchmark::State& state)
{
    if (sim_process::executable().empty() || logger_process::executable().isEmpty())
        return state.SkipWithError("quil-sim or quil-logger is not built");
    QTemporaryDir home;
    QTemporaryDir start_folder;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    reset_texts();
    apply_app_texts(true);
    if (!make_work_dirs())
        return state.SkipWithError("no work folders");
    read_regional_separators();
    const QString cfg = app_data_dir() + disk_path(cfg_dir);
    const QString log_dir = app_data_dir() + disk_path(data_dir);
    const QString ports = cfg + QStringLiteral("/ports");
    QDir().mkpath(ports);
    std::vector<std::unique_ptr<sim_process>> sims;
    common_setup = t_common_setup{};
    for (int i = 0; i < DEVICES; ++i) {
        const QString link = ports + QStringLiteral("/COM%1").arg(i + 1);
        sims.push_back(std::make_unique<sim_process>(
            link.toStdString(),
            std::vector<std::string>{"--addr", "1", "--baud", "115200", "--serial", "LG", "--seed", std::to_string(i + 1)}));
        if (!sims.back()->ready())
            return state.SkipWithError(sims.back()->error().c_str());
        t_dev_conn& c = common_setup.dev_conn[i];
        c.active = true;
        c.log_active = true;
        c.com_num = i + 1;
        c.baud_idx = 4;
        c.tag = QStringLiteral("Dryer %1").arg(i + 1);
        c.log_dir = log_dir;
        set_serial_number(m_stat.dev_stat[i].read_stat + STAT_SERNUM, QStringLiteral("LG-1"));
        // An old full day of the simulator's signal, to be compressed.
        write_simulated_day(day_log_path(log_dir, log_file_stem(c.tag, QStringLiteral("LG-1")),
                                         QDate::currentDate().addDays(-3)),
                            uint64_t(i + 1));
    }
    if (!save_settings(t_settings_extra{}, dec_sep))
        return state.SkipWithError("settings not written");

    logger_process logger(home.path(), start_folder.path());
    if (!logger.started())
        return state.SkipWithError("quil-logger did not start");
    QThread::sleep(10);
    for (auto _ : state) {
        // Polling alone, then the same logger told to compress.
        constexpr int BASE_S = 30;
        const double base_cpu0 = cpu_seconds(logger.pid());
        QThread::sleep(BASE_S);
        const double base_rate = (cpu_seconds(logger.pid()) - base_cpu0) / BASE_S;

        QFile conf(cfg + QStringLiteral("/logging.conf"));
        if (!conf.open(QIODevice::WriteOnly) || conf.write("compress = yes\ncompress_after_days = 2\n") < 0)
            return state.SkipWithError("logging.conf not written");
        conf.close();
        const qint64 lines0 = today_lines(log_dir);
        const double cpu0 = cpu_seconds(logger.pid());
        const auto t0 = std::chrono::steady_clock::now();
        logger.signal(SIGHUP);
        while (plain_old_days(log_dir) > 0 && std::chrono::steady_clock::now() - t0 < std::chrono::minutes(5))
            QThread::msleep(100);
        // Two more seconds: the lines of the compression's last second appended.
        QThread::sleep(2);
        const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double added = cpu_seconds(logger.pid()) - cpu0 - base_rate * span;
        const qint64 logged = today_lines(log_dir) - lines0;
        state.SetIterationTime(span);
        state.counters["added_cpu_s"] = added;
        state.counters["added_day_cpu_pct"] = 100.0 * added / 86400.0;
        // Five samples a second per device; the appends' second at either end may fall outside.
        state.counters["lines_missing"] = std::max(0.0, DEVICES * 5 * (span - 2) - double(logged));
        if (plain_old_days(log_dir) > 0)
            state.SkipWithError("the days were not compressed");
    }
    logger.signal(SIGTERM);
    logger.wait(30000);
}
BENCHMARK(BM_LoggerCompressingEightDays)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
