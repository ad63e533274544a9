#pragma once
// Command line of quil-sim.

#include <cstdint>
#include <string>
#include <vector>

struct sim_options {
    std::string link;                 // symlink made to point at the pty's device
    std::vector<int> addrs;           // bus addresses served, 1..247
    std::string serial = "SIM0001";   // serial number stem; "-<address>" is appended per device
    int baud = 0;                     // pace answers at this baud rate; 0: answer at once
    double drop = 0;                  // probabilities per request, 0..1
    double crc = 0;
    double noise = 0;
    double exception = 0;
    double outage_start = 0;          // seconds after start
    double outage_len = 0;            // 0: no outage
    uint64_t seed = 1;
    uint32_t counter = 0;             // number of the first sample
    std::string dump;                 // file that receives every sample made; "" for none
};

// Parses argv. On a usage error returns false with a message in error;
// on --help returns false with an empty error.
bool parse_sim_options(int argc, char** argv, sim_options& opts, std::string& error);

const char* sim_usage();
