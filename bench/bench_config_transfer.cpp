// A full configuration (84 parameter and 1728 product registers, plus the
// completion command when writing) moved between the service and quil-sim
// pacing its line at 9600 baud, against the wire time of those frames.
//
//   BM_ConfigWrite   REQR_PARAM_WR: 1 + 15 write frames of at most 123
//                    registers and the completion command
//   BM_ConfigRead    REQR_PARAM_RD: 1 + 14 read frames of at most 125 registers
//
// Counters: wire_ms (bytes of requests and answers x 10 bits / 9600 baud),
// ratio (mean time of the request / wire time; goal: at most 1.1) and
// worst_ratio (the slowest run).

#include "quick_run.h"
#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "comm/service_channel.h"
#include "model/shared_access.h"

#include "support/sim_process.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace {

using namespace std::chrono;

constexpr int SLOT = 0;
constexpr int COM = 1;
constexpr double BAUD = 9600.0;
constexpr double BITS_PER_BYTE = 10.0;   // the pacing of quil-sim

// Bytes on the wire of reading `count` registers in chunks (function 3):
// request 8 bytes, answer 5 + 2n.
int read_bytes(int count)
{
    int bytes = 0;
    for (int done = 0; done < count; done += MAX_READ_REGS)
        bytes += 8 + 5 + 2 * std::min(MAX_READ_REGS, count - done);
    return bytes;
}

// Writing (function 16): request 9 + 2n bytes, answer 8.
int write_bytes(int count)
{
    int bytes = 0;
    for (int done = 0; done < count; done += MAX_WRITE_REGS)
        bytes += 9 + 2 * std::min(MAX_WRITE_REGS, count - done) + 8;
    return bytes;
}

double wire_ms(int bytes)
{
    return bytes * BITS_PER_BYTE / BAUD * 1000.0;
}

// One transmitter at 9600 baud and a running service.
class paced_device {
public:
    paced_device()
    {
        QDir(dir_.path()).mkpath("ports");
        set_ports_folder(QDir(dir_.path()).filePath("ports"));
        sim_ = std::make_unique<sim_process>(QDir(ports_folder()).filePath("COM1").toStdString(),
                                             std::vector<std::string>{"--addr", "1", "--baud", "9600"});
        common_setup = t_common_setup{};
        t_dev_conn& c = common_setup.dev_conn[SLOT];
        c.active = true;
        c.log_active = false;   // no polling between the requests
        c.addr = 0;
        c.com_num = COM;
        c.baud_idx = 0;
        reset_dev_stat(SLOT);
        init_req_state();
        service_ = std::make_unique<com_service>(modb_);
        service_->start();
    }

    ~paced_device()
    {
        service_.reset();
        modb_.close_com();
        set_ports_folder(QString());
    }

    bool ready() const { return sim_->ready(); }
    const std::string& error() const { return sim_->error(); }

    // The request's time in ms, or a negative value when it failed.
    double timed(dev_request_t request)
    {
        const auto start = steady_clock::now();
        const dev_req_stat_t result = post_request_and_wait(request, SLOT);
        const double ms = duration<double, std::milli>(steady_clock::now() - start).count();
        return result == REQS_READY ? ms : -1;
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<sim_process> sim_;
    TModbSerial modb_;
    std::unique_ptr<com_service> service_;
};

void run_transfer(benchmark::State& state, dev_request_t request, int bytes)
{
    paced_device device;
    if (!device.ready()) {
        state.SkipWithError(("quil-sim: " + device.error()).c_str());
        return;
    }
    // The port is opened by the first request; a read of the status block
    // and of the configuration leave that out of the figures (the first may
    // meet the line still settling, or a simulator not yet up to pace on a
    // busy machine, so they may be repeated).
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt)
        answered = device.timed(REQR_STAT) >= 0 && device.timed(REQR_PARAM_RD) >= 0;
    if (!answered) {
        state.SkipWithError("the transmitter does not answer");
        return;
    }
    double worst = 0;
    double total = 0;
    int runs = 0;
    int failed = 0;
    for (auto _ : state) {
        // A transfer that fails (a simulator held up past the byte gap on a
        // busy machine) is made again, at most twice, and counted; three
        // failures in a row end the benchmark.
        double ms = -1;
        for (int attempt = 0; attempt < 3 && ms < 0; ++attempt) {
            ms = device.timed(request);
            failed += ms < 0 ? 1 : 0;
        }
        if (ms < 0) {
            state.SkipWithError("transfer failed three times in a row");
            return;
        }
        worst = std::max(worst, ms);
        total += ms;
        ++runs;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["wire_ms"] = wire_ms(bytes);
    state.counters["ratio"] = runs > 0 ? total / runs / wire_ms(bytes) : 0;
    state.counters["worst_ratio"] = worst / wire_ms(bytes);
    state.counters["failed_transfers"] = failed;
}

void BM_ConfigWrite(benchmark::State& state)
{
    run_transfer(state, REQR_PARAM_WR, write_bytes(PARAM_BLOCK_LEN) + write_bytes(PROD_BLOCK_LEN) + write_bytes(1));
}

void BM_ConfigRead(benchmark::State& state)
{
    run_transfer(state, REQR_PARAM_RD, read_bytes(PARAM_BLOCK_LEN) + read_bytes(PROD_BLOCK_LEN));
}

// Four seconds a transfer: the short run makes one.
BENCHMARK(BM_ConfigWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench_quick_run() ? 1 : 3);
BENCHMARK(BM_ConfigRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench_quick_run() ? 1 : 3);

} // namespace

BENCHMARK_MAIN();
