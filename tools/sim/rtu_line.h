#pragma once
// The slave side of one RS485 line on a pty: collects request frames, hands
// each to the transmitter with its address, applies the planned line faults
// and sends the answer, paced at the line's character time when a baud rate
// is given.

#include "fault_injector.h"
#include "transmitter.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <vector>

class rtu_line {
public:
    using clock = std::chrono::steady_clock;

    // baud 0: answer as fast as possible.
    rtu_line(int fd, std::vector<transmitter>& devices, fault_injector& faults, int baud);

    // Serves until *stop becomes set. Signals are taken only while waiting,
    // with wait_mask as the signal mask.
    void run(const volatile std::sig_atomic_t* stop, const sigset_t& wait_mask);

private:
    void read_input(clock::time_point now);
    void take_frames(clock::time_point now);
    void serve(const uint8_t* frame, size_t len, clock::time_point first_byte);
    void send(const std::vector<uint8_t>& bytes, clock::time_point start);
    bool write_all(const uint8_t* data, size_t len);
    transmitter* device_at(int addr);

    int fd_;
    std::vector<transmitter>& devices_;
    fault_injector& faults_;
    bool paced_;
    clock::duration char_time_;   // wire time of one byte (10 bits)
    clock::duration frame_gap_;   // silence that ends a frame
    std::vector<uint8_t> rx_;
    clock::time_point first_rx_{};
    clock::time_point last_rx_{};
};
