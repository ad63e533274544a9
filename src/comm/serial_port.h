#pragma once
// A serial port as the Modbus master sees it: a byte pipe with line settings
// that it purges before every transaction, reads only when bytes are waiting
// and writes without waiting for the bytes to leave. The POSIX implementation
// (posix_serial_port.h) serves real UARTs, USB serial adapters and
// pseudo-terminals alike.

#include <cstdint>

// Line settings of a port: 8 data bits and one stop bit always.
struct t_line_settings {
    int32_t baud = 9600;
    int32_t parity = 0;   // 0 none, 1 odd, 2 even
};

enum class port_wait_t {
    readable,   // input bytes are waiting
    timeout,    // nothing arrived within the time given
    hangup,     // the device went away or reports an error; only a reopen helps
};

class TSerialPort {
public:
    // Room of the output queue, the same for every implementation.
    static constexpr int queue_size = 1024;

    virtual ~TSerialPort() = default;

    // Applies the line settings; false with last_error() on failure.
    virtual bool configure(const t_line_settings& settings) = 0;
    // Drops pending input and output in the driver and in the port's own
    // queue. False when that fails or the port has hung up.
    virtual bool purge() = 0;
    // Bytes waiting in the input queue; 0 when none or on error.
    virtual int bytes_waiting() = 0;
    // Copies up to `max` bytes that are already waiting; never blocks.
    virtual int read_waiting(uint8_t* buf, int max) = 0;
    // Bytes queued for output and not yet handed to the driver.
    virtual int output_pending() const = 0;
    // Queues `len` bytes for output and hands to the driver what it takes at
    // once; the rest goes out while the caller waits in wait_readable().
    // False (with last_error()) when the bytes do not fit or the port failed.
    virtual bool queue_write(const uint8_t* data, int len) = 0;
    // Blocks until input is waiting, the timeout passes or the port hangs up.
    virtual port_wait_t wait_readable(int timeout_ms) = 0;
    // True once a hang-up or I/O error has been seen on this port.
    virtual bool hung_up() const = 0;
    // The platform's error code of the last failed operation.
    virtual int last_error() const = 0;
};
