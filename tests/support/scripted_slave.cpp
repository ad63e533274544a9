/*
 * Runs a Modbus RTU slave on the master side of a pty, in a background thread. run polls the
 * master and a wake pipe, gathers bytes, cuts out frames with a valid CRC and hands each to
 * handle. handle records the request, asks the planner for a reply_plan, and builds the answer
 * from the register array or from the plan. The mutex guards the registers, the request log, the
 * planner and the junk count, which the test thread shares. unplug stops the thread before it
 * closes the pty, so run never uses a closed descriptor.
 */
#include "scripted_slave.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// CRC-16 with a start value of 0xFFFF and the reflected polynomial 0xA001. Run over a frame
// together with its appended CRC, it gives 0; run relies on this to accept frames.
uint16_t crc16(const uint8_t* p, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

uint16_t be16(const uint8_t* p)
{
    // Modbus sends its address and count fields high byte first.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

} // namespace

void append_crc(std::vector<uint8_t>& frame)
{
    const uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

scripted_slave::scripted_slave(const std::string& link_path, std::set<uint8_t> addresses)
    : pty_(link_path), addresses_(std::move(addresses)), regs_(65536, 0)
{
    // A non-blocking pipe means the wake write in stop cannot block.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe");
    thread_ = std::thread([this] { run(); });
}

scripted_slave::~scripted_slave()
{
    stop();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void scripted_slave::stop()
{
    if (thread_.joinable()) {
        stop_ = true;
        const char c = 0;
        (void)!write(wake_[1], &c, 1);
        thread_.join();
    }
}

void scripted_slave::unplug()
{
    stop();
    pty_.close();
}

uint16_t scripted_slave::reg(int r) const
{
    std::lock_guard lock(mutex_);
    // at throws for any r outside 0 to 65535.
    return regs_.at(static_cast<size_t>(r));
}

void scripted_slave::set_reg(int r, uint16_t v)
{
    std::lock_guard lock(mutex_);
    regs_.at(static_cast<size_t>(r)) = v;
}

void scripted_slave::set_planner(std::function<reply_plan(const modbus_request&)> planner)
{
    std::lock_guard lock(mutex_);
    planner_ = std::move(planner);
}

std::vector<modbus_request> scripted_slave::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t scripted_slave::request_count() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void scripted_slave::clear_requests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

size_t scripted_slave::junk_bytes() const
{
    std::lock_guard lock(mutex_);
    return junk_;
}

void scripted_slave::run()
{
    std::vector<uint8_t> in;
    while (!stop_) {
        pollfd p[2] = {{pty_.master_fd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // An interrupted or failed poll is simply retried.
        if (poll(p, 2, -1) < 0)
            continue;
        // The wake pipe wins: any event on it ends the thread, even when data is waiting.
        if (p[1].revents)
            break;
        if (!(p[0].revents & POLLIN)) {
            // Nobody holds the slave side right now (the master under test
            // is reopening it): wait for it to come back.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        uint8_t buf[512];
        const ssize_t n = read(pty_.master_fd(), buf, sizeof buf);
        if (n <= 0) {
            // While nobody holds the slave side, read fails with EIO; a short sleep keeps the loop
            // from spinning.
            if (n < 0 && errno == EIO)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        in.insert(in.end(), buf, buf + n);
        // Cut complete frames; drop bytes until one starts with a valid CRC.
        while (in.size() >= 8) {
            size_t need = 8;
            if (in[1] == 16) {
                if (in.size() < 7)
                    break;
                // Function 16 has a 7-byte header ending in a byte count, followed by the data and
                // the CRC. Writing 2 registers gives in[6] = 4, so need = 13.
                need = 9 + in[6];
            }
            if (in.size() < need)
                break;
            // Dropping a single byte slides along the buffer until a valid frame lines up. Every
            // dropped byte counts as junk.
            if (crc16(in.data(), need) != 0) {
                in.erase(in.begin());
                std::lock_guard lock(mutex_);
                ++junk_;
                continue;
            }
            modbus_request req;
            req.addr = in[0];
            req.func = in[1];
            req.start = be16(&in[2]);
            req.count = be16(&in[4]);
            req.frame.assign(in.begin(), in.begin() + static_cast<long>(need));
            if (req.func == 16) {
                // Reads at most count values and stops before the CRC, so a byte count smaller
                // than 2*count yields fewer values.
                for (int i = 0; i < req.count && 7 + 2 * i + 1 < static_cast<int>(need) - 2; ++i)
                    req.values.push_back(be16(&in[static_cast<size_t>(7 + 2 * i)]));
            }
            in.erase(in.begin(), in.begin() + static_cast<long>(need));
            handle(req);
        }
    }
}

void scripted_slave::handle(const modbus_request& req)
{
    reply_plan plan;
    std::function<reply_plan(const modbus_request&)> planner;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(req);
        planner = planner_;
    }
    // The planner is copied under the lock but called outside it, so the planner can call set_reg
    // or requests without deadlocking on the non-recursive mutex.
    if (planner)
        plan = planner(req);
    // The request has already been logged, even when its address is not served or the plan is
    // silent.
    if (!addresses_.count(req.addr) || plan.kind == reply_plan::silent)
        return;

    std::vector<uint8_t> answer = plan.noise;
    std::vector<uint8_t> frame{req.addr, req.func};
    // raw replaces the whole answer but keeps the noise in front of it; bad_crc and split_at do
    // not apply to it.
    if (!plan.raw.empty()) {
        answer.insert(answer.end(), plan.raw.begin(), plan.raw.end());
        send(answer);
        return;
    }
    // The sum is computed as int, so it cannot wrap. Start 65535 with count 2 gives 65537, which
    // draws an exception reply.
    const bool fits = req.start + req.count <= 65536;
    if (plan.kind == reply_plan::exception || !fits || (req.func != 3 && req.func != 16)) {
        // An exception reply sets the high bit of the function code and carries the plan's code, 2
        // unless it was changed.
        frame = {req.addr, static_cast<uint8_t>(req.func | 0x80), plan.exception_code};
    } else if (req.func == 3) {
        std::lock_guard lock(mutex_);
        frame.push_back(static_cast<uint8_t>(2 * req.count));
        for (int i = 0; i < req.count; ++i) {
            const uint16_t v = regs_[static_cast<size_t>(req.start + i)];
            frame.push_back(static_cast<uint8_t>(v >> 8));
            frame.push_back(static_cast<uint8_t>(v));
        }
    } else {
        {
            std::lock_guard lock(mutex_);
            for (size_t i = 0; i < req.values.size(); ++i)
                regs_[req.start + i] = req.values[i];
        }
        // The function-16 reply echoes request bytes 2 to 5, the start and the count.
        frame.insert(frame.end(), req.frame.begin() + 2, req.frame.begin() + 6);
    }
    append_crc(frame);
    if (plan.kind == reply_plan::bad_crc)
        frame.back() ^= 0x5A;

    // The noise goes out with the first part. A split_at of 0 sends only the noise before the
    // pause, and a split_at at or past the frame's end sends everything in one write.
    if (plan.split_at >= 0 && plan.split_at < static_cast<int>(frame.size())) {
        answer.insert(answer.end(), frame.begin(), frame.begin() + plan.split_at);
        send(answer);
        std::this_thread::sleep_for(std::chrono::milliseconds(plan.pause_ms));
        send(std::vector<uint8_t>(frame.begin() + plan.split_at, frame.end()));
        return;
    }
    answer.insert(answer.end(), frame.begin(), frame.end());
    send(answer);
}

void scripted_slave::send(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size() && !stop_) {
        const ssize_t n = write(pty_.master_fd(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{pty_.master_fd(), POLLOUT, 0};
            poll(&p, 1, 10);
        } else {
            return;
        }
    }
}
