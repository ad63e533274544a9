#include "libmodbus_server.h"

#include <cerrno>
#include <chrono>
#include <modbus.h>
#include <stdexcept>

libmodbus_server::libmodbus_server(const std::string& link_path, int addr, int register_count)
    : pty_(link_path)
{
    // The device name is never opened: the server works on the pty master.
    ctx_ = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
    map_ = modbus_mapping_new(0, 0, register_count, 0);
    if (!ctx_ || !map_)
        throw std::runtime_error("libmodbus context");
    modbus_set_slave(ctx_, addr);
    modbus_set_socket(ctx_, pty_.master_fd());
    // Wake up now and then to see the stop flag.
    modbus_set_indication_timeout(ctx_, 0, 50000);
    thread_ = std::thread([this] { run(); });
}

libmodbus_server::~libmodbus_server()
{
    stop_ = true;
    thread_.join();
    modbus_mapping_free(map_);
    modbus_free(ctx_);   // the pty closes with pty_
}

uint16_t* libmodbus_server::registers()
{
    return map_->tab_registers;
}

void libmodbus_server::run()
{
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!stop_) {
        const int n = modbus_receive(ctx_, query);
        if (n > 0) {
            modbus_reply(ctx_, query, n, map_);
            ++answered_;
        } else if (n < 0 && errno != ETIMEDOUT) {
            // Bad frame or nobody on the other side yet.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}
