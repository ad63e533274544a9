// quil-sim: Quil moisture transmitters as Modbus RTU slaves on a pseudo-terminal.

#include "fault_injector.h"
#include "pty_link.h"
#include "rtu_line.h"
#include "sim_options.h"
#include "transmitter.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void on_stop_signal(int)
{
    stop_requested = 1;
}

// The stem with "-<address>" appended, the stem cut so that the whole fits
// the 12 characters of the serial number registers.
// Built by appending in place: GCC 12 at -O3 reports a false -Wrestrict
// inside std::string's operator+ on temporaries.
std::string device_serial(const std::string& stem, int addr)
{
    const std::string number = std::to_string(addr);
    const size_t room = REG_TEXT_LEN - 1 - number.size();
    std::string serial(stem, 0, std::min(stem.size(), room));
    serial.push_back('-');
    serial.append(number);
    return serial;
}

}  // namespace

int main(int argc, char** argv)
{
    sim_options opts;
    std::string error;
    if (!parse_sim_options(argc, argv, opts, error)) {
        if (error.empty()) {
            std::fputs(sim_usage(), stdout);
            return 0;
        }
        std::fprintf(stderr, "quil-sim: %s\n%s", error.c_str(), sim_usage());
        return 2;
    }

    // SIGTERM and SIGINT are taken only while the line waits for input, so
    // that a stop request can never slip in between a check and the wait.
    sigset_t stop_set, wait_mask;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGTERM);
    sigaddset(&stop_set, SIGINT);
    sigprocmask(SIG_BLOCK, &stop_set, &wait_mask);
    sigdelset(&wait_mask, SIGTERM);
    sigdelset(&wait_mask, SIGINT);
    struct sigaction sa{};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);

    pty_link link;
    if (!link.open(opts.link, error)) {
        std::fprintf(stderr, "quil-sim: %s\n", error.c_str());
        return 1;
    }

    std::FILE* dump = nullptr;
    if (!opts.dump.empty() && !(dump = std::fopen(opts.dump.c_str(), "w"))) {
        std::fprintf(stderr, "quil-sim: cannot write %s\n", opts.dump.c_str());
        return 1;
    }
    // Line by line: a test reads it while the simulator runs (or is stopped
    // with SIGSTOP).
    if (dump)
        std::setvbuf(dump, nullptr, _IOLBF, 0);

    const auto start = transmitter::clock::now();
    std::vector<transmitter> devices;
    devices.reserve(opts.addrs.size());
    for (int addr : opts.addrs) {
        transmitter_config cfg;
        cfg.addr = addr;
        cfg.serial = device_serial(opts.serial, addr);
        cfg.baud = opts.baud;
        cfg.first_sample = opts.counter;
        cfg.seed = opts.seed;
        cfg.dump = dump;
        devices.emplace_back(cfg, start);
    }
    fault_settings fs;
    fs.drop = opts.drop;
    fs.crc = opts.crc;
    fs.noise = opts.noise;
    fs.exception = opts.exception;
    fs.outage_start = opts.outage_start;
    fs.outage_len = opts.outage_len;
    fault_injector faults(fs, opts.seed, start, opts.addrs);

    rtu_line line(link.master_fd(), devices, faults, opts.baud);
    std::printf("ready %s\n", opts.link.c_str());
    std::fflush(stdout);
    line.run(&stop_requested, wait_mask);

    link.close();
    if (dump && std::fclose(dump) != 0) {
        std::fprintf(stderr, "quil-sim: writing %s failed\n", opts.dump.c_str());
        return 1;
    }
    return 0;
}
