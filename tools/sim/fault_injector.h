#pragma once
// Decides, request by request, which line fault the simulator plays.

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

struct fault_settings {
    double drop = 0;        // probabilities per request, 0..1
    double crc = 0;
    double noise = 0;
    double exception = 0;
    double outage_start = 0;   // seconds after start
    double outage_len = 0;
};

struct fault_plan {
    bool silent = false;        // no answer at all (outage or drop); the request is not served
    bool exception = false;     // refuse with a device-failure exception
    bool bad_crc = false;       // corrupt the answer's CRC
    std::vector<uint8_t> junk;  // bytes to send before the answer
};

class fault_injector {
public:
    using clock = std::chrono::steady_clock;

    fault_injector(const fault_settings& s, uint64_t seed, clock::time_point start,
                   std::vector<int> served_addrs);

    fault_plan plan(clock::time_point now);

    bool in_outage(clock::time_point now) const;

private:
    bool happens(double p);

    fault_settings s_;
    std::mt19937_64 rng_;
    clock::time_point start_;
    std::vector<int> served_;
};
