#pragma once
// A scripted Modbus RTU slave on a pseudo-terminal, for tests of the master
// and the service thread. It answers function codes 3 and 16 from its own
// register space for the bus addresses it serves (other addresses stay
// silent, like absent devices on a shared line), records every request it
// sees, and lets a test script each answer: stay silent, corrupt the CRC,
// answer with an exception, put noise first, pause in the middle, or send
// raw bytes of its own.

#include "pty_device.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct modbus_request {
    uint8_t addr = 0;
    uint8_t func = 0;
    uint16_t start = 0;
    uint16_t count = 0;
    std::vector<uint16_t> values;   // function 16 only
    std::vector<uint8_t> frame;     // the whole frame as received
};

struct reply_plan {
    enum kind_t { normal, silent, bad_crc, exception } kind = normal;
    uint8_t exception_code = 2;
    std::vector<uint8_t> noise{};   // sent before the answer
    std::vector<uint8_t> raw{};     // when set: sent instead of the answer
    int split_at = -1;            // pause after this many bytes of the answer...
    int pause_ms = 0;             // ...for this long
};

class scripted_slave {
public:
    explicit scripted_slave(const std::string& link_path, std::set<uint8_t> addresses = {1});
    ~scripted_slave();
    scripted_slave(const scripted_slave&) = delete;
    scripted_slave& operator=(const scripted_slave&) = delete;

    // The device goes away: stops answering and closes the pty.
    void unplug();

    uint16_t reg(int r) const;
    void set_reg(int r, uint16_t v);

    // Decides each answer; runs on the slave's thread before it answers.
    // Without a planner every request is answered normally.
    void set_planner(std::function<reply_plan(const modbus_request&)> planner);

    std::vector<modbus_request> requests() const;
    size_t request_count() const;
    void clear_requests();
    // Bytes received that did not form a valid request.
    size_t junk_bytes() const;

    const std::string& slave_path() const { return pty_.slave_path(); }
    int master_fd() const { return pty_.master_fd(); }

private:
    void run();
    void handle(const modbus_request& req);
    void send(const std::vector<uint8_t>& bytes);
    void stop();

    pty_device pty_;
    std::set<uint8_t> addresses_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<uint16_t> regs_;
    std::vector<modbus_request> requests_;
    std::function<reply_plan(const modbus_request&)> planner_;
    size_t junk_ = 0;
    std::thread thread_;
};

// CRC-16/MODBUS appended low byte first.
void append_crc(std::vector<uint8_t>& frame);
