/*
 * Generates the simulated measurement one 0.2 s step at a time from one seeded generator, so equal
 * seeds give equal sequences: a lagging moisture level, a temperature and rare input toggles.
 */
#include "moisture_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double STEP_S = 0.2;
constexpr double LEVEL_TAU_S = 30.0;           // how quickly the level follows the target
constexpr double TARGET_CHANGE_PER_S = 1.0 / 60;
constexpr double DIN_CHANGE_PER_S = 1.0 / 30;
constexpr double TEMP_PERIOD_S = 900.0;
}  // namespace

moisture_signal::moisture_signal(uint64_t seed, double start_moisture)
    : rng_(seed), level_(start_moisture), target_(start_moisture), temp_(25.0)
{
}

signal_step moisture_signal::next()
{
    ++step_;
    // Chance 1/60 × 0.2 = 1/300 per step, so the target jumps about once a minute, clamped to
    // 4..30.
    if (unit_(rng_) < TARGET_CHANGE_PER_S * STEP_S)
        target_ = std::clamp(target_ + 4.0 * gauss_(rng_), 4.0, 30.0);
    // First-order lag: each step closes 0.2/30 = 1/150 of the gap to the target.
    level_ += (target_ - level_) * STEP_S / LEVEL_TAU_S + 0.01 * gauss_(rng_);
    level_ = std::clamp(level_, 0.0, 40.0);

    const double t = step_ * STEP_S;
    temp_ += 0.002 * gauss_(rng_) + (25.0 - temp_) * 0.0005;
    const double temp = temp_ + 1.5 * std::sin(2 * std::numbers::pi * t / TEMP_PERIOD_S)
                        + 0.05 * gauss_(rng_);

    signal_step s{};
    s.moisture = std::clamp(level_ + 0.03 * gauss_(rng_), 0.0, 40.0);
    s.temp_tenths = int16_t(std::lround(temp * 10));
    if (unit_(rng_) < DIN_CHANGE_PER_S * STEP_S)
        s.din_toggle = 1u << (rng_() % 4);
    return s;
}
