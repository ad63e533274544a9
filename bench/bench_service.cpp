// The service thread polling eight simulated transmitters (quil-sim) on one
// line, every slot logging.
//
//   BM_ServiceCpu/paced:1    CPU time of the service thread as a share of one
//                            core over 30 s, quil-sim pacing at 115200 baud
//   BM_ServiceCpu/paced:0    the same with answers at once: the most polls
//                            per second the service can make
//   BM_RoundVsWireTime       time to visit all 8 slots against the wire time
//                            of their live-block reads (8 + 255 bytes each,
//                            10 bits a byte) at 115200 baud
//   BM_ServiceWakeups/devices:0  the service without a device in use and
//                            without requests, over 20 s: how often its
//                            thread wakes up, and its CPU share
//   BM_ServiceWakeups/devices:8  the same while it polls eight transmitters
//                            (quil-sim pacing at 115200 baud), with the system
//                            calls and wake-ups of its thread per poll
//
// Counters: cpu_share (fraction of one core), polls_per_s, round_ms, wire_ms,
// ratio (round time / wire time), wakeups_per_s (voluntary context switches
// of the service thread as the kernel counts them: every sleep or wait on the
// line that ended), wakeups_per_poll, syscalls_per_poll (every system call of
// the service thread, counted by the kernel's tracepoint; missing, with the
// reason as the label, where tracepoints cannot be read).

#include "quick_run.h"
#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "model/shared_access.h"

#include "support/sim_process.h"

#include "syscall_counts.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <set>
#include <thread>

namespace {

using namespace std::chrono;

constexpr int COM = 1;
constexpr int BAUD_115200 = 4;
constexpr double BAUD = 115200.0;
constexpr int BYTES_PER_POLL = 8 + 255;   // live-block request and response

// Eight transmitters on one simulated line, the service set up to poll them;
// with `devices` 0 no transmitter and no slot in use.
class polled_line {
public:
    explicit polled_line(bool paced, int devices = DEV_COUNT)
    {
        QDir(dir_.path()).mkpath("ports");
        set_ports_folder(QDir(dir_.path()).filePath("ports"));
        srv_stat = t_srv_stat{};
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            reset_dev_stat(s);
        }
        init_req_state();
        if (devices == 0) {
            service_ = std::make_unique<com_service>(modb_);
            return;
        }
        std::vector<std::string> args;
        for (int a = 1; a <= DEV_COUNT; ++a) {
            args.push_back("--addr");
            args.push_back(std::to_string(a));
        }
        if (paced) {
            args.push_back("--baud");
            args.push_back("115200");
        }
        sim_ = std::make_unique<sim_process>(QDir(ports_folder()).filePath("COM1").toStdString(), args);

        for (int s = 0; s < DEV_COUNT; ++s) {
            t_dev_conn& c = common_setup.dev_conn[s];
            c = t_dev_conn{};
            c.active = true;
            c.log_active = true;
            c.addr = s;
            c.com_num = COM;
            c.baud_idx = BAUD_115200;
            c.tag = QStringLiteral("bench");
            c.log_dir = dir_.filePath("logs");
            reset_dev_stat(s);
            clear_smp_buffers(s);
        }
        init_req_state();
        service_ = std::make_unique<com_service>(modb_);
    }

    ~polled_line()
    {
        service_.reset();
        modb_.close_com();
        set_ports_folder(QString());
    }

    bool ready() const { return !sim_ || sim_->ready(); }
    const std::string& error() const { return sim_->error(); }
    com_service& service() { return *service_; }

    // Waits until every slot answered once (status block read, first live block).
    bool wait_all_ok(seconds limit)
    {
        const auto end = steady_clock::now() + limit;
        while (steady_clock::now() < end) {
            bool all = true;
            for (int s = 0; s < DEV_COUNT; ++s)
                all = all && shared_load(m_stat.dev_stat[s].device_stat) == DEVSTAT_OK;
            if (all)
                return true;
            std::this_thread::sleep_for(milliseconds(5));
        }
        return false;
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<sim_process> sim_;
    TModbSerial modb_;
    std::unique_ptr<com_service> service_;
};

double thread_cpu_seconds(pthread_t thread)
{
    clockid_t id;
    timespec ts{};
    if (pthread_getcpuclockid(thread, &id) != 0 || clock_gettime(id, &ts) != 0)
        return 0;
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Ids of the threads of this process.
std::set<int> thread_ids()
{
    std::set<int> ids;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.insert(entry.toInt());
    return ids;
}

// Starts the service on the line and waits until every transmitter answers;
// false (with the benchmark marked as skipped) when that does not happen.
bool start_polling(polled_line& line, benchmark::State& state)
{
    if (!line.ready()) {
        state.SkipWithError(("quil-sim: " + line.error()).c_str());
        return false;
    }
    line.service().start();
    if (!line.wait_all_ok(seconds(10))) {
        state.SkipWithError("not every transmitter answered");
        return false;
    }
    return true;
}

void BM_ServiceCpu(benchmark::State& state)
{
    const bool paced = state.range(0) != 0;
    const auto window = seconds(bench_span<int64_t>(state.range(1), 1));
    polled_line line(paced);
    if (!start_polling(line, state))
        return;
    const pthread_t thread = line.service().native_handle();
    for (auto _ : state) {
        const double cpu0 = thread_cpu_seconds(thread);
        const int polls0 = shared_load(srv_stat.poll_cnt);
        const auto t0 = steady_clock::now();
        std::this_thread::sleep_for(window);
        const double wall = duration<double>(steady_clock::now() - t0).count();
        const double cpu = thread_cpu_seconds(thread) - cpu0;
        const int polls = shared_load(srv_stat.poll_cnt) - polls0;
        state.SetIterationTime(wall);
        state.counters["cpu_share"] = cpu / wall;
        state.counters["polls_per_s"] = polls / wall;
        state.counters["block_errs"] = shared_load(srv_stat.block_err_cnt);
    }
}
BENCHMARK(BM_ServiceCpu)
    ->ArgNames({"paced", "seconds"})
    ->Args({1, 30})
    ->Args({0, 30})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_RoundVsWireTime(benchmark::State& state)
{
    constexpr int rounds = 100;
    polled_line line(true);
    if (!start_polling(line, state))
        return;
    const double wire_s = DEV_COUNT * BYTES_PER_POLL * 10 / BAUD;
    for (auto _ : state) {
        // From one round boundary to the one `rounds` rounds later.
        auto wait_polls = [](int target) {
            while (shared_load(srv_stat.poll_cnt) < target)
                std::this_thread::sleep_for(microseconds(100));
        };
        const int first = (shared_load(srv_stat.poll_cnt) / DEV_COUNT + 1) * DEV_COUNT;
        wait_polls(first);
        const auto t0 = steady_clock::now();
        wait_polls(first + rounds * DEV_COUNT);
        const double round_s = duration<double>(steady_clock::now() - t0).count() / rounds;
        state.SetIterationTime(round_s * rounds);
        state.counters["round_ms"] = round_s * 1e3;
        state.counters["wire_ms"] = wire_s * 1e3;
        state.counters["ratio"] = round_s / wire_s;
        state.counters["block_errs"] = shared_load(srv_stat.block_err_cnt);
    }
}
BENCHMARK(BM_RoundVsWireTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ServiceWakeups(benchmark::State& state)
{
    const int devices = int(state.range(0));
    const auto window = seconds(bench_span<int64_t>(state.range(1), 1));
    polled_line line(true, devices);
    const std::set<int> before = thread_ids();
    if (devices == 0) {
        line.service().start();
    } else if (!start_polling(line, state)) {
        return;
    }
    int tid = -1;
    for (const int id : thread_ids())
        if (!before.count(id))
            tid = id;
    if (tid < 0) {
        state.SkipWithError("the service thread was not found");
        return;
    }
    const pthread_t thread = line.service().native_handle();
    const pid_t self = getpid();
    for (auto _ : state) {
        const syscall_counter calls({tid}, "raw_syscalls/sys_enter");
        const double cpu0 = thread_cpu_seconds(thread);
        const long wakes0 = voluntary_switches_of(self, tid);
        const int polls0 = shared_load(srv_stat.poll_cnt);
        const auto t0 = steady_clock::now();
        std::this_thread::sleep_for(window);
        const double wall = duration<double>(steady_clock::now() - t0).count();
        const double cpu = thread_cpu_seconds(thread) - cpu0;
        const long wakes = voluntary_switches_of(self, tid) - wakes0;
        const int64_t syscalls = calls.count();
        const int polls = shared_load(srv_stat.poll_cnt) - polls0;
        state.SetIterationTime(wall);
        state.counters["wakeups_per_s"] = double(wakes) / wall;
        state.counters["cpu_share"] = cpu / wall;
        state.counters["polls_per_s"] = polls / wall;
        if (polls > 0) {
            state.counters["wakeups_per_poll"] = double(wakes) / polls;
            if (calls.ok())
                state.counters["syscalls_per_poll"] = double(syscalls) / polls;
            else
                state.SetLabel(calls.error());
        }
    }
}
BENCHMARK(BM_ServiceWakeups)
    ->ArgNames({"devices", "seconds"})
    ->Args({0, 20})
    ->Args({8, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
