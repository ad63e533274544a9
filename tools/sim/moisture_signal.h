#pragma once
// The measured quantities of a simulated transmitter, one step per sample:
// a moisture value drifting slowly towards a target that itself wanders, with
// measurement noise; a sensor temperature around 25 degC; and now and then a
// change of one of the four digital inputs.

#include <cstdint>
#include <random>

struct signal_step {
    double moisture;        // %, with noise
    int16_t temp_tenths;    // 0.1 degC
    uint32_t din_toggle;    // 0, or the one input bit (0..3) that changed
};

class moisture_signal {
public:
    moisture_signal(uint64_t seed, double start_moisture);

    // Advances by one 200 ms sample period.
    signal_step next();

private:
    std::mt19937_64 rng_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    std::uniform_real_distribution<double> unit_{0.0, 1.0};
    double level_;          // moisture without measurement noise
    double target_;         // where the level drifts to
    double temp_;           // degC
    uint64_t step_ = 0;
};
