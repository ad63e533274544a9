#pragma once
// One simulated Quil transmitter: its register blocks kept in memory, the
// sample history of the live block driven by the monotonic clock, and the
// analog output with its feedback.

#include "model/register_map.h"
#include "model/sample_timing.h"
#include "moisture_signal.h"
#include "rtu_frame.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

struct transmitter_config {
    int addr = 1;
    std::string serial;          // 12 characters at most
    int baud = 0;                // for the default of the device's own baud setting
    uint32_t first_sample = 0;   // number of the sample made at start
    uint64_t seed = 1;
    std::FILE* dump = nullptr;   // when set, every sample made is written here
};

class transmitter : public register_bank {
public:
    using clock = std::chrono::steady_clock;
    static constexpr auto SAMPLE_PERIOD = std::chrono::milliseconds(SAMPLE_PERIOD_MS);

    transmitter(const transmitter_config& cfg, clock::time_point start);

    int address() const { return addr_; }

    // Makes every sample that has fallen due by now.
    void advance_to(clock::time_point now);
    clock::time_point next_sample_due() const;

    uint8_t read_regs(int start, int count, uint16_t* out) override;

    // Records in the dump that an intact answer to a read of registers
    // `start`..`start + count - 1` left for the master at `now`, when it
    // carried the live block's sample counter: the samples up to the newest
    // one were handed over then.
    void note_served(int start, int count, clock::time_point now) const;
    uint8_t write_regs(int start, int count, const uint16_t* in) override;

    // The sensor's raw count for a moisture value: one straight line.
    static uint32_t raw_for_moisture(double moisture);

private:
    struct sample {
        uint32_t raw;
        float cal;
    };

    void fill_defaults(const transmitter_config& cfg);
    void make_sample();
    void dump_sample(const sample& smp) const;
    void build_live_block();
    void apply_config();
    float calibrate(uint32_t raw) const;
    void update_feedback();
    uint16_t* block_at(int start, int count, bool writing);

    int addr_;
    clock::time_point start_;
    uint32_t first_no_;                  // number of the sample due at start
    std::FILE* dump_;
    uint64_t made_ = 0;                  // samples made since start (sample 0 at start)
    uint32_t newest_no_;                 // number of the newest sample
    moisture_signal signal_;
    sample history_[LIVE_SAMPLES] = {};  // ring, newest at head_
    int head_ = 0;
    uint32_t din_ = 0;                   // digital inputs 1..4 in bits 0..3
    int16_t temp_ = 250;
    double moisture_ = 0;
    int active_prod_ = 0;
    uint32_t noise_state_;

    uint16_t stat_[STAT_BLOCK_LEN] = {};
    uint16_t live_[LIVE_BLOCK_LEN] = {};
    uint16_t param_[PARAM_BLOCK_LEN] = {};
    uint16_t prod_[PROD_BLOCK_LEN] = {};
    uint16_t cmd_[3] = {};               // registers 10005..10007
};
