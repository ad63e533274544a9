#pragma once
// TSerialPort on a POSIX terminal device (termios): a UART, a USB serial
// adapter or the slave side of a pseudo-terminal.
//
// The port is opened non-blocking and held exclusively: TIOCEXCL keeps other
// (unprivileged) programs from opening it, and an exclusive flock() on the
// device, held while the port is open, makes the open of a port that another
// program has locked fail with EBUSY. Writes never block:
// what the driver does not take at once stays in the port's own 1024-byte
// queue and is handed over while the caller waits for input. Nothing relies on
// TIOCOUTQ or the modem-line ioctls, which pseudo-terminals do not offer.

#include "comm/serial_port.h"

#include <QString>
#include <array>
#include <memory>

class TPosixSerialPort final : public TSerialPort {
public:
    // Opens an existing terminal device for exclusive use. On failure returns
    // nullptr and sets `error` to the errno value.
    static std::unique_ptr<TPosixSerialPort> open(const QString& device_path, int& error);

    ~TPosixSerialPort() override;
    TPosixSerialPort(const TPosixSerialPort&) = delete;
    TPosixSerialPort& operator=(const TPosixSerialPort&) = delete;

    bool configure(const t_line_settings& settings) override;
    bool purge() override;
    int bytes_waiting() override;
    int read_waiting(uint8_t* buf, int max) override;
    int output_pending() const override { return out_len_; }
    bool queue_write(const uint8_t* data, int len) override;
    port_wait_t wait_readable(int timeout_ms) override;
    bool hung_up() const override { return hung_up_; }
    int last_error() const override { return last_error_; }

    int fd() const { return fd_; }

private:
    explicit TPosixSerialPort(int fd) : fd_(fd) {}
    // Hands queued output to the driver as far as it takes it.
    bool flush_output();
    // Records an I/O error; errors that mean the device is gone mark a hang-up.
    void note_error(int error);

    int fd_ = -1;
    bool hung_up_ = false;
    bool hangup_pending_ = false;   // hang-up seen while input was still waiting
    int last_error_ = 0;
    std::array<uint8_t, queue_size> out_{};
    int out_len_ = 0;
};
