#pragma once
// The time grid of acquisition: a transmitter makes a sample every 200 ms, and
// a device's day is a row of slots, one per 200 ms since local midnight. The
// clock, the day buffers, the log files, the charts' sample indices and every
// time text count in these units.

#include <cstdint>

constexpr int SAMPLE_PERIOD_MS = 200;
static_assert(1000 % SAMPLE_PERIOD_MS == 0, "a whole number of samples per second");
constexpr int SAMPLES_PER_SECOND = 1000 / SAMPLE_PERIOD_MS;          // 5
constexpr int SECONDS_PER_DAY = 24 * 60 * 60;                        // 86400
constexpr int64_t MS_PER_DAY = int64_t(SECONDS_PER_DAY) * 1000;      // 86400000
constexpr int SLOTS_PER_DAY = SECONDS_PER_DAY * SAMPLES_PER_SECOND;  // 432000
