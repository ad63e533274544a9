// Publishing to a local mosquitto (Debian's broker, on a free port).
//
//   BM_LoggerEightDevicesPublishing  quil-logger logging eight transmitters
//       (one quil-sim each, five samples per second): its CPU time over 30 s
//       without publishing, then, after publishing was turned on (SIGHUP)
//       and 5 s of settling, over 30 s with it. Counters: cpu_pct (with),
//       cpu_pct_without, added_cpu_pct (the difference, % of one core), rss_MB
//       and peak_MB of the logger at the end; with publishing, the logger's
//       system calls per polled frame (syscalls_per_frame, as in
//       bench_logger) and, over 120 s (two of the minute-long intervals at
//       which live positions are saved), its synchronous writes (fsync,
//       fdatasync, sync_file_range, syncfs, sync, msync) per hour
//       (syncs_per_hour). Both are missing, with the reason as the label,
//       where the kernel's tracepoints cannot be read.
//   BM_FullDayBacklog  a full-day backlog of eight transmitters (8 x 432000
//       samples, yesterday's logs) published by the publisher from the
//       start until the broker has acknowledged every sample (wall time, s);
//       samples_per_s.
//   BM_SparkplugEightDevicesLive, BM_SparkplugDayBacklog  the same two with
//       format = sparkplug (no primary host): the logger as a Sparkplug B
//       edge node, the backlog sent as historical DDATA.

#include "quick_run.h"
#include "files/app_data_dir.h"
#include "files/log_file_name.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/regional_separators.h"
#include "publish/publish_cursor.h"
#include "publish/publish_settings.h"
#include "publish/sample_publisher.h"
#include "publish/sparkplug_publisher.h"

#include "full_day_log.h"
#include "support/logged_devices.h"
#include "support/logger_process.h"
#include "support/test_broker.h"
#include "support/sim_process.h"

#include <benchmark/benchmark.h>

#include "process_figures.h"
#include "syscall_counts.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int DEVICES = 8;
const int SETTLE_S = bench_span(10, 2);
const int MEASURE_S = bench_span(30, 2);
// Long enough for two of the minute-long intervals of live cursor saves.
const int SYNC_WINDOW_S = bench_span(120, 4);

t_publish_settings publishing_to(int port, publish_format format)
{
    t_publish_settings s;
    s.format = format;
    s.group_id = QStringLiteral("bench");
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.topic_prefix = QStringLiteral("bench");
    s.client_id = QStringLiteral("bench-publisher");
    return s;
}

// Where each format keeps its positions.
publish_cursor_store cursors_of(const QString& settings_folder, publish_format format)
{
    return format == publish_format::sparkplug ? publish_cursor_store(settings_folder, QStringLiteral("sparkplug"))
                                               : publish_cursor_store(settings_folder);
}

// The publisher of `format` as the logger runs it.
class any_publisher {
public:
    any_publisher(const t_publish_settings& settings, const QString& folder)
    {
        if (settings.format == publish_format::sparkplug)
            sparkplug_ = std::make_unique<sparkplug_publisher>(settings, folder);
        else
            json_ = std::make_unique<sample_publisher>(settings, folder);
    }
    void set_devices(const std::vector<t_publish_device>& devices)
    {
        sparkplug_ ? sparkplug_->set_devices(devices) : json_->set_devices(devices);
    }
    std::vector<t_publish_event> take_events() { return sparkplug_ ? sparkplug_->take_events() : json_->take_events(); }
    void stop() { sparkplug_ ? sparkplug_->stop() : json_->stop(); }

private:
    std::unique_ptr<sample_publisher> json_;
    std::unique_ptr<sparkplug_publisher> sparkplug_;
};

void logger_publishing_live(benchmark::State& state, publish_format format)
{
    if (sim_process::executable().empty() || logger_process::executable().isEmpty() || !test_broker::available()) {
        state.SkipWithError("quil-sim, quil-logger or mosquitto missing");
        return;
    }
    test_broker broker;
    if (!broker.running()) {
        state.SkipWithError(broker.error().toStdString().c_str());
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
    read_regional_separators();
    const QString log_dir = app_data_dir() + disk_path(data_dir);
    const QString settings = app_data_dir() + disk_path(cfg_dir);
    QDir().mkpath(settings + QStringLiteral("/ports"));

    std::string error;
    const auto sims = start_sim_per_port(settings + QStringLiteral("/ports"), DEVICES, "LG", error);
    if (sims.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    common_setup = t_common_setup{};
    std::vector<t_logged_device> devices;
    for (int i = 0; i < DEVICES; ++i)
        devices.push_back({QStringLiteral("Dryer %1").arg(i + 1), 1, i + 1, QStringLiteral("LG-1")});
    set_logged_devices(devices, log_dir);
    if (!save_settings(t_settings_extra{}, dec_sep)) {
        state.SkipWithError("settings not written");
        return;
    }

    logger_process logger(home.path(), start_folder.path());
    if (!logger.started()) {
        state.SkipWithError("quil-logger did not start");
        return;
    }
    QThread::sleep(SETTLE_S);

    for (auto _ : state) {
        double cpu = cpu_seconds(logger.pid());
        QThread::sleep(MEASURE_S);
        const double without = 100.0 * (cpu_seconds(logger.pid()) - cpu) / MEASURE_S;

        // Publishing on, from a few seconds back (not the whole day).
        const publish_cursor_store cursors = cursors_of(settings, format);
        const int slot = QTime::currentTime().msecsSinceStartOfDay() / SAMPLE_PERIOD_MS - 25;
        for (int i = 0; i < DEVICES; ++i)
            cursors.save(log_file_stem(common_setup.dev_conn[i].tag, QStringLiteral("LG-1")),
                         {QDate::currentDate(), slot});
        write_publish_settings(settings, publishing_to(broker.port(), format));
        logger.signal(SIGHUP);
        QThread::sleep(bench_span(5, 2));
        if (!logger.out().contains(QStringLiteral("connected to MQTT broker"))) {
            state.SkipWithError("the logger did not connect to the broker");
            break;
        }
        const std::vector<int> threads = syscall_counter::threads_of(logger.pid());
        std::vector<std::unique_ptr<syscall_counter>> syncs;
        for (const char* event : SYNC_CALL_EVENTS)
            syncs.push_back(std::make_unique<syscall_counter>(threads, event));
        const syscall_counter calls(threads, "raw_syscalls/sys_enter");
        const syscall_counter frames({thread_named(logger.pid(), "com_srv")}, "syscalls/sys_enter_write", "count == 8");
        cpu = cpu_seconds(logger.pid());
        QThread::sleep(MEASURE_S);
        const double with = 100.0 * (cpu_seconds(logger.pid()) - cpu) / MEASURE_S;
        const int64_t frames_polled = frames.count();
        const int64_t calls_made = calls.count();
        QThread::sleep(SYNC_WINDOW_S - MEASURE_S);
        int64_t synced = 0;
        std::string problem = calls.ok() ? frames.error() : calls.error();
        for (const auto& counter : syncs) {
            synced += counter->count();
            if (!counter->ok())
                problem = counter->error();
        }
        if (problem.empty() && frames_polled > 0) {
            state.counters["syscalls_per_frame"] = double(calls_made) / double(frames_polled);
            state.counters["syncs_per_hour"] = double(synced) * 3600.0 / SYNC_WINDOW_S;
        } else {
            state.SetLabel(problem);
        }
        state.SetIterationTime(2 * MEASURE_S);
        state.counters["cpu_pct"] = with;
        state.counters["cpu_pct_without"] = without;
        state.counters["added_cpu_pct"] = with - without;
        state.counters["rss_MB"] = status_mb(logger.pid(), "VmRSS:");
        state.counters["peak_MB"] = status_mb(logger.pid(), "VmHWM:");
        if (!logger.running())
            state.SkipWithError("quil-logger ended");
    }
    logger.signal(SIGTERM);
    if (logger.wait(30000) != 0)
        state.SkipWithError("quil-logger did not stop in order");
}

void BM_LoggerEightDevicesPublishing(benchmark::State& state)
{
    logger_publishing_live(state, publish_format::json);
}

void BM_SparkplugEightDevicesLive(benchmark::State& state)
{
    logger_publishing_live(state, publish_format::sparkplug);
}

void full_day_backlog(benchmark::State& state, publish_format format)
{
    if (!test_broker::available()) {
        state.SkipWithError("mosquitto missing");
        return;
    }
    test_broker broker;
    if (!broker.running()) {
        state.SkipWithError(broker.error().toStdString().c_str());
        return;
    }
    QTemporaryDir dir;
    const QDate yesterday = QDate::currentDate().addDays(-1);
    std::vector<t_publish_device> devices;
    for (int i = 0; i < DEVICES; ++i) {
        const QString tag = QStringLiteral("Dryer %1").arg(i + 1);
        const QString serial = QStringLiteral("LG-%1").arg(i + 1);
        write_full_day_log(day_log_path(dir.path(), log_file_stem(tag, serial), yesterday),
                           [i](int s, uint16_t& temp, uint32_t& raw, float& cal) {
                               temp = uint16_t(200 + (s / 100 + i) % 50);
                               raw = uint32_t(400000 + (s * 7 + i * 1000) % 50000) | (uint32_t(s / 3000 % 16) << 28);
                               cal = float(30 + (s / 500 + i * 3) % 20) + float(s % 97) / 100;
                           });
        devices.push_back({tag, tag, serial, dir.path(), QStringLiteral("connected"), {}, QStringLiteral("%M"), 1});
    }
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        any_publisher publisher(publishing_to(broker.port(), format), dir.path());
        publisher.set_devices(devices);
        int caught_up = 0;
        while (caught_up < DEVICES && std::chrono::steady_clock::now() - started < std::chrono::minutes(10)) {
            for (const t_publish_event& e : publisher.take_events())
                caught_up += e.text.contains(QStringLiteral("caught up"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        publisher.stop();
        if (caught_up < DEVICES)
            state.SkipWithError("the backlog was not published within 10 minutes");
        // Every device's cursor at the day's last sample.
        const publish_cursor_store cursors = cursors_of(dir.path(), format);
        for (const t_publish_device& d : devices) {
            const auto c = cursors.load(log_file_stem(d.tag, d.serial));
            if (!c || c->day != yesterday || c->slot != SLOTS_PER_DAY - 1)
                state.SkipWithError("a cursor did not reach the day's end");
        }
        state.SetIterationTime(seconds);
        state.counters["samples_per_s"] = double(DEVICES) * SLOTS_PER_DAY / seconds;
    }
}

void BM_FullDayBacklog(benchmark::State& state)
{
    full_day_backlog(state, publish_format::json);
}

void BM_SparkplugDayBacklog(benchmark::State& state)
{
    full_day_backlog(state, publish_format::sparkplug);
}

BENCHMARK(BM_LoggerEightDevicesPublishing)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FullDayBacklog)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SparkplugEightDevicesLive)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SparkplugDayBacklog)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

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
