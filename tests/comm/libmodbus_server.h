#pragma once
// A libmodbus RTU server (slave) on a pseudo-terminal: an independent Modbus
// implementation for the master to talk to. libmodbus works on the pty's
// master side; the program under test opens the slave side through a link.

#include "support/pty_device.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct _modbus;
struct _modbus_mapping_t;

class libmodbus_server {
public:
    // Serves holding registers 0 .. register_count-1 at bus address `addr`.
    libmodbus_server(const std::string& link_path, int addr, int register_count);
    ~libmodbus_server();
    libmodbus_server(const libmodbus_server&) = delete;
    libmodbus_server& operator=(const libmodbus_server&) = delete;

    // Only while the server thread is idle between requests; the tests read
    // and set registers before and after the master's transactions.
    uint16_t* registers();
    int answered() const { return answered_.load(); }

private:
    void run();

    pty_device pty_;
    _modbus* ctx_ = nullptr;
    _modbus_mapping_t* map_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};
