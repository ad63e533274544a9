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
//   BM_PlantFiveInstances  a plant's worth on one broker: five quil-logger
//       instances (--instance lineN, as their template unit runs them) of
//       eight transmitters each, one quil-sim per line serving addresses 1
//       to 8, lines 1, 3 and 5 publishing JSON and lines 2 and 4 Sparkplug
//       B, all with their default names. Over 30 s live: each instance's CPU
//       (cpu_pct_line1..5), the five together (loggers_cpu_pct) and the
//       broker's (broker_cpu_pct), % of one core. Then the broker is away
//       for 10 minutes; from its return: reconnect_s, until every instance
//       is connected again (its back-off between attempts grows to a
//       minute), and catchup_s, the longest time from an instance's
//       reconnection until it has said "caught up" for each of its devices
//       (the backlog of the outage published); recovery_s is both, from the
//       broker's return until the last instance has caught up.

#include "quick_run.h"
#include "files/log_file_name.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "publish/publish_cursor.h"
#include "publish/publish_settings.h"
#include "publish/sample_publisher.h"
#include "publish/sparkplug_publisher.h"

#include "eight_devices.h"
#include "full_day_log.h"
#include "support/test_broker.h"
#include "syscall_counts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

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
    eight_device_scene scene("LG");
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    const QString settings = scene.settings_folder();
    if (!save_settings(t_settings_extra{}, dec_sep)) {
        state.SkipWithError("settings not written");
        return;
    }

    logger_process logger(scene.home(), scene.start_folder());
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
        for (int i = 0; i < BENCH_DEVICES; ++i)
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
        count_logger_memory(state, logger);
    }
    stop_logger(state, logger);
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
    for (int i = 0; i < BENCH_DEVICES; ++i) {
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
        while (caught_up < BENCH_DEVICES && std::chrono::steady_clock::now() - started < std::chrono::minutes(10)) {
            for (const t_publish_event& e : publisher.take_events())
                caught_up += e.text.contains(QStringLiteral("caught up"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        publisher.stop();
        if (caught_up < BENCH_DEVICES)
            state.SkipWithError("the backlog was not published within 10 minutes");
        // Every device's cursor at the day's last sample.
        const publish_cursor_store cursors = cursors_of(dir.path(), format);
        for (const t_publish_device& d : devices) {
            const auto c = cursors.load(log_file_stem(d.tag, d.serial));
            if (!c || c->day != yesterday || c->slot != SLOTS_PER_DAY - 1)
                state.SkipWithError("a cursor did not reach the day's end");
        }
        state.SetIterationTime(seconds);
        state.counters["samples_per_s"] = double(BENCH_DEVICES) * SLOTS_PER_DAY / seconds;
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

void BM_PlantFiveInstances(benchmark::State& state)
{
    constexpr int LINES = 5;
    if (sim_process::executable().empty() || logger_process::executable().isEmpty() || !test_broker::available()) {
        state.SkipWithError("quil-sim, quil-logger or mosquitto missing");
        return;
    }
    test_broker broker(persistent_broker());
    if (!broker.running()) {
        state.SkipWithError(broker.error().toStdString().c_str());
        return;
    }
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    reset_texts();
    apply_app_texts(true);
    if (!make_work_dirs()) {
        state.SkipWithError("no work folders");
        return;
    }
    read_regional_separators();
    const QString plain = app_data_dir() + disk_path(cfg_dir);
    const QString log_dir = app_data_dir() + disk_path(data_dir);

    std::vector<std::unique_ptr<sim_process>> sims;
    std::vector<std::unique_ptr<QTemporaryDir>> starts;
    std::vector<std::unique_ptr<logger_process>> loggers;
    for (int line = 1; line <= LINES; ++line) {
        const std::string stem = "P" + std::to_string(line);
        std::vector<std::string> args{"--serial", stem, "--seed", std::to_string(line)};
        for (int a = 1; a <= BENCH_DEVICES; ++a)
            args.insert(args.end(), {"--addr", std::to_string(a)});
        sims.push_back(std::make_unique<sim_process>(args));
        if (!sims.back()->ready()) {
            state.SkipWithError(sims.back()->error().c_str());
            return;
        }
        // The instance's settings folder as its window leaves it.
        const QString instance = QStringLiteral("line%1").arg(line);
        const QString folder = plain + u'@' + instance;
        QDir().mkpath(folder + QStringLiteral("/ports"));
        QFile::link(QString::fromStdString(sims.back()->link()), folder + QStringLiteral("/ports/COM1"));
        common_setup = t_common_setup{};
        std::vector<t_logged_device> devices;
        for (int a = 1; a <= BENCH_DEVICES; ++a)
            devices.push_back({QStringLiteral("Line %1 dryer %2").arg(line).arg(a), a, 1,
                               QStringLiteral("%1-%2").arg(QString::fromStdString(stem)).arg(a)});
        set_logged_devices(devices, log_dir);
        t_publish_settings p;   // the names left to the instance's defaults
        p.enabled = true;
        p.host = QStringLiteral("127.0.0.1");
        p.port = broker.port();
        p.format = line % 2 == 0 ? publish_format::sparkplug : publish_format::json;
        if (!save_text_file(folder + QStringLiteral("/DODureva.cfg"), settings_to_text({}, dec_sep))
            || !write_publish_settings(folder, p)) {
            state.SkipWithError("settings not written");
            return;
        }
        starts.push_back(std::make_unique<QTemporaryDir>());
        loggers.push_back(std::make_unique<logger_process>(home.path(), starts.back()->path(),
                                                           QStringList{QStringLiteral("--instance"), instance}));
        if (!loggers.back()->started()) {
            state.SkipWithError("quil-logger did not start");
            return;
        }
    }
    using clock = std::chrono::steady_clock;
    QThread::sleep(SETTLE_S);
    const auto all_connected = [&] {
        return std::all_of(loggers.begin(), loggers.end(), [](const auto& logger) {
            return logger->out().contains(QStringLiteral("connected to MQTT broker"));
        });
    };
    for (const auto give_up = clock::now() + std::chrono::seconds(30); !all_connected() && clock::now() < give_up;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!all_connected()) {
        state.SkipWithError("an instance did not connect to the broker");
        return;
    }

    for (auto _ : state) {
        std::vector<double> cpu;
        for (const auto& logger : loggers)
            cpu.push_back(cpu_seconds(logger->pid()));
        const double broker_cpu = cpu_seconds(broker.pid());
        QThread::sleep(MEASURE_S);
        double together = 0;
        for (int i = 0; i < LINES; ++i) {
            const double pct = 100.0 * (cpu_seconds(loggers[size_t(i)]->pid()) - cpu[size_t(i)]) / MEASURE_S;
            state.counters["cpu_pct_line" + std::to_string(i + 1)] = pct;
            together += pct;
        }
        state.counters["loggers_cpu_pct"] = together;
        state.counters["broker_cpu_pct"] = 100.0 * (cpu_seconds(broker.pid()) - broker_cpu) / MEASURE_S;

        // The outage. Each instance's journal counts its connections and
        // the devices it has caught up.
        std::vector<qsizetype> connections, caught_up;
        for (const auto& logger : loggers) {
            connections.push_back(logger->out().count(QStringLiteral("connected to MQTT broker")));
            caught_up.push_back(logger->out().count(QStringLiteral("caught up")));
        }
        broker.stop();
        QThread::sleep(bench_span(600, 10));
        if (!broker.start()) {
            state.SkipWithError(broker.error().toStdString().c_str());
            break;
        }
        const auto back = clock::now();
        std::vector<std::optional<clock::time_point>> reconnected(LINES), done(LINES);
        while (clock::now() - back < std::chrono::minutes(5)) {
            bool all = true;
            for (int i = 0; i < LINES; ++i) {
                const QString out = loggers[size_t(i)]->out();
                if (!reconnected[size_t(i)] && out.count(QStringLiteral("connected to MQTT broker")) > connections[size_t(i)])
                    reconnected[size_t(i)] = clock::now();
                if (!done[size_t(i)] && out.count(QStringLiteral("caught up")) >= caught_up[size_t(i)] + BENCH_DEVICES)
                    done[size_t(i)] = clock::now();
                all = all && done[size_t(i)];
            }
            if (all)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        double reconnect_s = 0, catchup_s = 0, recovery_s = 0;
        bool complete = true;
        for (int i = 0; i < LINES; ++i) {
            if (!reconnected[size_t(i)] || !done[size_t(i)]) {
                complete = false;
                continue;
            }
            const auto seconds = [](clock::duration d) { return std::chrono::duration<double>(d).count(); };
            reconnect_s = std::max(reconnect_s, seconds(*reconnected[size_t(i)] - back));
            catchup_s = std::max(catchup_s, seconds(*done[size_t(i)] - *reconnected[size_t(i)]));
            recovery_s = std::max(recovery_s, seconds(*done[size_t(i)] - back));
        }
        if (!complete) {
            state.SkipWithError("an instance did not catch up within 5 minutes of the broker's return");
            break;
        }
        state.counters["reconnect_s"] = reconnect_s;
        state.counters["catchup_s"] = catchup_s;
        state.counters["recovery_s"] = recovery_s;
        state.SetIterationTime(MEASURE_S);
    }
    for (const auto& logger : loggers)
        logger->signal(SIGTERM);
    for (const auto& logger : loggers)
        if (logger->wait(30000) != 0)
            state.SkipWithError("an instance did not stop in order");
}

BENCHMARK(BM_LoggerEightDevicesPublishing)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FullDayBacklog)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SparkplugEightDevicesLive)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SparkplugDayBacklog)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PlantFiveInstances)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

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
