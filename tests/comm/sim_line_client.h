#pragma once
// Two clients of a quil-sim line for its tests: libmodbus as a third-party
// Modbus master, and a raw byte client that shows exactly what comes back.

#include "model/modbus_crc.h"

#include <modbus.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

// A libmodbus RTU master on the simulator's line.
class libmodbus_master {
public:
    libmodbus_master(const std::string& port, int slave, int timeout_ms = 1000)
    {
        ctx_ = modbus_new_rtu(port.c_str(), 115200, 'N', 8, 1);
        if (!ctx_)
            return;
        modbus_set_slave(ctx_, slave);
        modbus_set_response_timeout(ctx_, uint32_t(timeout_ms / 1000), uint32_t(timeout_ms % 1000) * 1000);
        connected_ = modbus_connect(ctx_) == 0;
    }
    ~libmodbus_master()
    {
        if (ctx_) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
    }
    libmodbus_master(const libmodbus_master&) = delete;
    libmodbus_master& operator=(const libmodbus_master&) = delete;

    bool connected() const { return connected_; }
    modbus_t* ctx() const { return ctx_; }
    void set_slave(int slave) { modbus_set_slave(ctx_, slave); }

    // Reads count registers in chunks of at most 125; false on any failure.
    bool read(int start, int count, uint16_t* out)
    {
        for (int done = 0; done < count;) {
            const int n = std::min(125, count - done);
            if (modbus_read_registers(ctx_, start + done, n, out + done) != n)
                return false;
            done += n;
        }
        return true;
    }
    // Writes count registers in chunks of at most 123.
    bool write(int start, int count, const uint16_t* in)
    {
        for (int done = 0; done < count;) {
            const int n = std::min(123, count - done);
            if (modbus_write_registers(ctx_, start + done, n, in + done) != n)
                return false;
            done += n;
        }
        return true;
    }

private:
    modbus_t* ctx_ = nullptr;
    bool connected_ = false;
};

// Sends hand-made frames and collects every byte that comes back.
class raw_line_client {
public:
    using clock = std::chrono::steady_clock;

    struct reply {
        std::vector<uint8_t> bytes;
        clock::time_point sent;        // when the request was written
        clock::time_point last_byte;   // when the last byte arrived
    };

    explicit raw_line_client(const std::string& port)
    {
        fd_ = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return;
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        cfsetspeed(&tio, B115200);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    ~raw_line_client()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    raw_line_client(const raw_line_client&) = delete;
    raw_line_client& operator=(const raw_line_client&) = delete;

    bool is_open() const { return fd_ >= 0; }

    static std::vector<uint8_t> with_crc(std::vector<uint8_t> frame)
    {
        uint8_t hi = 0, lo = 0;
        modbus_crc(frame.data(), frame.size(), hi, lo);
        frame.push_back(hi);
        frame.push_back(lo);
        return frame;
    }
    static std::vector<uint8_t> read_request(uint8_t addr, int start, int count)
    {
        return with_crc({addr, 3, uint8_t(start >> 8), uint8_t(start), uint8_t(count >> 8), uint8_t(count)});
    }
    static bool crc_ok(const std::vector<uint8_t>& f, size_t from = 0)
    {
        if (f.size() < from + 4)
            return false;
        uint8_t hi = 0, lo = 0;
        modbus_crc(f.data() + from, f.size() - from - 2, hi, lo);
        return f[f.size() - 2] == hi && f[f.size() - 1] == lo;
    }

    // Writes frame and collects the answer: until expect bytes have come,
    // until quiet_ms pass without a byte after the first one, or until
    // timeout_ms pass in all.
    reply transact(const std::vector<uint8_t>& frame, size_t expect = 0, int timeout_ms = 1000,
                   int quiet_ms = 100)
    {
        reply r;
        tcflush(fd_, TCIOFLUSH);
        r.sent = clock::now();
        r.last_byte = r.sent;
        if (::write(fd_, frame.data(), frame.size()) != ssize_t(frame.size()))
            return r;
        const auto deadline = r.sent + std::chrono::milliseconds(timeout_ms);
        while (expect == 0 || r.bytes.size() < expect) {
            auto until = deadline;
            if (!r.bytes.empty())
                until = std::min(until, r.last_byte + std::chrono::milliseconds(quiet_ms));
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
            if (left.count() <= 0)
                break;
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, int(left.count()) + 1) <= 0)
                continue;
            uint8_t buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                r.bytes.insert(r.bytes.end(), buf, buf + n);
                r.last_byte = clock::now();
            }
        }
        return r;
    }

private:
    int fd_ = -1;
};
