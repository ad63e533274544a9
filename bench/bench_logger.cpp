// quil-logger logging eight transmitters: one quil-sim per port, answering at
// the pace of 115200 baud, each making five samples per second. Today's log
// of each device already holds the day up to a few seconds before the start
// (a logger restarted in the afternoon reads them).
//
//   BM_LoggerEightDevices   CPU time of the logger (all its threads) over 30 s
//                           after a 10 s settling time, as a share of one core
//                           (counter cpu_pct); its resident memory at the end
//                           (rss_MB) and the highest since its start (peak_MB);
//                           the lines it logged meanwhile (lines_logged, about
//                           8 x 5 x 30 when every sample was logged); the
//                           write calls to the log files per device and minute
//                           (writes_per_device_min), counted by the kernel's
//                           file notifications: 60 at one append a second,
//                           62 when the 30 s count holds 31 of them; the
//                           logger's system calls (all its threads, counted
//                           by the kernel's tracepoint) per polled frame
//                           (syscalls_per_frame) and per second
//                           (syscalls_per_s), and its wake-ups (voluntary
//                           context switches of all its threads) per polled
//                           frame (wakeups_per_frame). A polled frame is a
//                           request written to a port: an 8-byte write of
//                           the service thread (frames_per_s). The system
//                           call figures are missing, with the reason as
//                           the label, where tracepoints cannot be read.
//
// The simulators' own CPU time is not counted.

#include "quick_run.h"
#include "files/settings_file.h"
#include "model/common_data.h"

#include "eight_devices.h"
#include "syscall_counts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

const int SETTLE_S = bench_span(10, 2);
const int MEASURE_S = bench_span(30, 2);

// The notifications that arrive on `notify` for `span`.
int64_t count_notifications(int notify, std::chrono::seconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    int64_t count = 0;
    alignas(inotify_event) char buffer[4096];
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        pollfd p{notify, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        if (poll(&p, 1, int(std::min<int64_t>(left, 100))) <= 0)
            continue;
        for (ssize_t n; (n = read(notify, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                ++count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
    return count;
}

void BM_LoggerEightDevices(benchmark::State& state)
{
    if (sim_process::executable().empty() || logger_process::executable().isEmpty()) {
        state.SkipWithError("quil-sim or quil-logger is not built");
        return;
    }
    eight_device_scene scene("LG");
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    const QString log_dir = scene.log_folder();
    if (!save_settings(t_settings_extra{}, dec_sep)) {
        state.SkipWithError("settings not written");
        return;
    }
    eight_device_scene::write_today_until_now();

    logger_process logger(scene.home(), scene.start_folder());
    if (!logger.started()) {
        state.SkipWithError("quil-logger did not start");
        return;
    }
    QThread::sleep(SETTLE_S);

    // Every write call to a file of the log folder is one notification; they
    // are read as they come, so none is merged with the next of its file.
    const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify < 0 || inotify_add_watch(notify, QFile::encodeName(log_dir).constData(), IN_MODIFY) < 0) {
        state.SkipWithError("no file notifications");
        return;
    }
    for (auto _ : state) {
        const std::vector<int> threads = syscall_counter::threads_of(logger.pid());
        const syscall_counter calls(threads, "raw_syscalls/sys_enter");
        const syscall_counter frames({thread_named(logger.pid(), "com_srv")}, "syscalls/sys_enter_write", "count == 8");
        const long wakes_before = voluntary_switches_of(logger.pid());
        const qint64 logged_before = total_log_size(log_dir);
        const double cpu_before = cpu_seconds(logger.pid());
        const int64_t writes = count_notifications(notify, std::chrono::seconds(MEASURE_S));
        const double cpu_after = cpu_seconds(logger.pid());
        const qint64 logged_after = total_log_size(log_dir);
        const int64_t syscalls = calls.count();
        const int64_t polled = frames.count();
        const long wakes = voluntary_switches_of(logger.pid()) - wakes_before;
        if (calls.ok() && frames.ok() && polled > 0) {
            state.counters["syscalls_per_frame"] = double(syscalls) / double(polled);
            state.counters["syscalls_per_s"] = double(syscalls) / MEASURE_S;
            state.counters["frames_per_s"] = double(polled) / MEASURE_S;
            state.counters["wakeups_per_frame"] = double(wakes) / double(polled);
        } else {
            state.SetLabel(calls.ok() ? frames.error() : calls.error());
        }
        state.SetIterationTime(MEASURE_S);
        state.counters["cpu_pct"] = 100.0 * (cpu_after - cpu_before) / MEASURE_S;
        state.counters["lines_logged"] = double(logged_after - logged_before) / LOG_LINE_STRIDE;
        state.counters["writes_per_device_min"] = double(writes) / BENCH_DEVICES * 60.0 / MEASURE_S;
        count_logger_memory(state, logger);
    }
    close(notify);
    stop_logger(state, logger);
}

BENCHMARK(BM_LoggerEightDevices)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // The measuring side needs Qt Core only.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
