/*
 * Turns the simulator's command line into sim_options and supplies its usage text. Every option
 * takes exactly one value. Arguments are read in order, and later values override earlier ones
 * except --addr, which collects. After the loop the link is required, address 1 is added when none
 * was given, and duplicate addresses are refused. On failure opts may already hold some of the
 * values parsed.
 */
#include "sim_options.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace {

bool parse_int(std::string_view text, long long lo, long long hi, long long& out)
{
    // from_chars skips no whitespace and accepts no plus sign, and the value must use the whole
    // text, so "12x" or " 12" fail; numbers too large for long long fail through ec.
    const auto res = std::from_chars(text.data(), text.data() + text.size(), out);
    return res.ec == std::errc() && res.ptr == text.data() + text.size() && out >= lo && out <= hi;
}

bool parse_double(const std::string& text, double lo, double hi, double& out)
{
    // Without this check strtod on "" would stop at the start, which is also the end, and accept
    // the text as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // A NaN fails both range comparisons and an infinity exceeds any finite hi, so neither is
    // accepted.
    return end == text.c_str() + text.size() && out >= lo && out <= hi;
}

}  // namespace

const char* sim_usage()
{
    return "usage: quil-sim --link PATH [--addr A ...] [--serial TEXT] [--baud B]\n"
           "                [--drop P] [--crc P] [--noise P] [--exception P]\n"
           "                [--outage START:LEN] [--seed N] [--counter N] [--dump FILE]\n"
           "\n"
           "Simulates Quil moisture transmitters, Modbus RTU slaves on one pseudo-terminal.\n"
           "  --link PATH          make PATH a symlink to the pseudo-terminal's device\n"
           "  --addr A             serve bus address A (1..247); may repeat; default 1\n"
           "  --serial TEXT        serial number stem; device A gets TEXT-A (12 characters at most)\n"
           "  --baud B             pace requests and answers at B's character time (10 bits a byte)\n"
           "  --drop P             leave a request unanswered with probability P\n"
           "  --crc P              corrupt the answer's CRC with probability P\n"
           "  --noise P            put junk bytes before the answer with probability P\n"
           "  --exception P        answer with exception 4 (device failure) with probability P\n"
           "  --outage START:LEN   answer nothing from START to START+LEN seconds after start\n"
           "  --seed N             seed of the signal and fault generators (default 1)\n"
           "  --counter N          number of the first sample (0..65535, default 0)\n"
           "  --dump FILE          write every sample made to FILE, one line each:\n"
           "                       address, counter, number since start, raw word and\n"
           "                       calibrated bits in hex, due time (monotonic clock, us);\n"
           "                       and every intact answer that carried a live block:\n"
           "                       address, \"served\", number since start of its newest\n"
           "                       sample, time of the answer (monotonic clock, us)\n"
           "Prints \"ready PATH\" when serving; runs until SIGTERM or SIGINT.\n";
}

bool parse_sim_options(int argc, char** argv, sim_options& opts, std::string& error)
{
    error.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Checked before the value lookup, so --help needs no argument; it returns false with the
        // error left empty.
        if (opt == "--help" || opt == "-h")
            return false;
        // Even a trailing unknown option is reported as missing its value, since this check comes
        // first.
        if (i + 1 >= argc) {
            error = "missing value after " + opt;
            return false;
        }
        const std::string val = argv[++i];
        long long n = 0;
        bool ok = true;
        if (opt == "--link") {
            opts.link = val;
            ok = !val.empty();
        } else if (opt == "--addr") {
            ok = parse_int(val, 1, 247, n);
            if (ok)
                opts.addrs.push_back(int(n));
        } else if (opt == "--serial") {
            // Any text is taken, an empty one included.
            opts.serial = val;
        } else if (opt == "--baud") {
            ok = parse_int(val, 300, 4000000, n);
            opts.baud = int(n);
        } else if (opt == "--drop") {
            ok = parse_double(val, 0, 1, opts.drop);
        } else if (opt == "--crc") {
            ok = parse_double(val, 0, 1, opts.crc);
        } else if (opt == "--noise") {
            ok = parse_double(val, 0, 1, opts.noise);
        } else if (opt == "--exception") {
            ok = parse_double(val, 0, 1, opts.exception);
        } else if (opt == "--outage") {
            const auto colon = val.find(':');
            // Split at the first colon: "60:10" means no answers from 60 s to 70 s after start,
            // while "60:" fails because the empty length does not parse.
            ok = colon != std::string::npos
                 && parse_double(val.substr(0, colon), 0, 1e9, opts.outage_start)
                 && parse_double(val.substr(colon + 1), 0, 1e9, opts.outage_len);
        } else if (opt == "--seed") {
            // Seeds are limited to the non-negative long long range, so larger uint64_t seeds
            // cannot be given.
            ok = parse_int(val, 0, INT64_MAX, n);
            opts.seed = uint64_t(n);
        } else if (opt == "--dump") {
            opts.dump = val;
            ok = !val.empty();
        } else if (opt == "--counter") {
            ok = parse_int(val, 0, 65535, n);
            opts.counter = uint32_t(n);
        } else {
            error = "unknown option " + opt;
            return false;
        }
        if (!ok) {
            error = "bad value for " + opt + ": " + val;
            return false;
        }
    }
    if (opts.link.empty()) {
        error = "--link PATH is required";
        return false;
    }
    if (opts.addrs.empty())
        opts.addrs.push_back(1);
    // Quadratic, but at most 247 distinct addresses can pass the range check.
    for (size_t i = 0; i < opts.addrs.size(); ++i)
        for (size_t j = i + 1; j < opts.addrs.size(); ++j)
            if (opts.addrs[i] == opts.addrs[j]) {
                error = "address " + std::to_string(opts.addrs[i]) + " given twice";
                return false;
            }
    return true;
}
