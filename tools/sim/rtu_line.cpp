#include "rtu_line.h"

#include "rtu_frame.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono;

namespace {

// The shortest silence taken as the end of a frame. On a pty the bytes of
// one write arrive together, so a generous floor costs nothing but protects
// against splitting a frame when the machine is busy.
constexpr auto MIN_FRAME_GAP = milliseconds(10);
constexpr auto WRITE_STALL_LIMIT = milliseconds(200);

timespec to_timespec(rtu_line::clock::duration d)
{
    if (d < d.zero())
        d = d.zero();
    const auto s = duration_cast<seconds>(d);
    return timespec{time_t(s.count()), long(duration_cast<nanoseconds>(d - s).count())};
}

}  // namespace

rtu_line::rtu_line(int fd, std::vector<transmitter>& devices, fault_injector& faults, int baud)
    : fd_(fd), devices_(devices), faults_(faults), paced_(baud > 0)
{
    const double bits_per_s = baud > 0 ? baud : 9600;
    char_time_ = duration_cast<clock::duration>(duration<double>(10.0 / bits_per_s));
    frame_gap_ = std::max<clock::duration>(char_time_ * 7 / 2, MIN_FRAME_GAP);
}

transmitter* rtu_line::device_at(int addr)
{
    for (transmitter& d : devices_)
        if (d.address() == addr)
            return &d;
    return nullptr;
}

void rtu_line::run(const volatile std::sig_atomic_t* stop, const sigset_t& wait_mask)
{
    while (!*stop) {
        auto now = clock::now();
        for (transmitter& d : devices_)
            d.advance_to(now);
        take_frames(now);

        auto wake = clock::time_point::max();
        for (const transmitter& d : devices_)
            wake = std::min(wake, d.next_sample_due());
        if (!rx_.empty())
            wake = std::min(wake, last_rx_ + frame_gap_);
        const timespec ts = to_timespec(wake - now);

        pollfd pfd{fd_, POLLIN, 0};
        const int r = ppoll(&pfd, 1, &ts, &wait_mask);
        if (r < 0)
            continue;   // a signal; the loop condition decides
        if (r > 0 && (pfd.revents & POLLIN))
            read_input(clock::now());
        else if (r > 0 && (pfd.revents & (POLLHUP | POLLERR)))
            std::this_thread::sleep_for(milliseconds(5));   // nobody on the line
    }
}

void rtu_line::read_input(clock::time_point now)
{
    // Bytes after a silence start a new frame: finish what came before.
    if (!rx_.empty() && now - last_rx_ >= frame_gap_)
        take_frames(last_rx_ + frame_gap_);
    uint8_t buf[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        if (rx_.empty())
            first_rx_ = now;
        rx_.insert(rx_.end(), buf, buf + n);
        last_rx_ = now;
    }
    take_frames(now);
}

void rtu_line::take_frames(clock::time_point now)
{
    while (!rx_.empty()) {
        const int need = request_length(rx_.data(), rx_.size());
        if (need > 0 && rx_.size() >= size_t(need)) {
            std::vector<uint8_t> frame(rx_.begin(), rx_.begin() + need);
            rx_.erase(rx_.begin(), rx_.begin() + need);
            const auto first = first_rx_;
            first_rx_ = last_rx_;
            serve(frame.data(), frame.size(), first);
            continue;
        }
        if (now - last_rx_ >= frame_gap_) {
            // A function code of unknown layout ends at the silence; an
            // incomplete frame of a known one is dropped.
            if (need < 0) {
                std::vector<uint8_t> frame;
                frame.swap(rx_);
                serve(frame.data(), frame.size(), first_rx_);
            }
            rx_.clear();
        }
        break;
    }
}

void rtu_line::serve(const uint8_t* frame, size_t len, clock::time_point first_byte)
{
    if (!crc_matches(frame, len))
        return;   // a slave ignores damaged requests
    transmitter* dev = device_at(frame[0]);
    if (!dev)
        return;   // another slave's request, or a broadcast
    const auto now = clock::now();
    const fault_plan plan = faults_.plan(now);
    if (plan.silent)
        return;
    dev->advance_to(now);

    std::vector<uint8_t> answer = plan.junk;
    const std::vector<uint8_t> reply = plan.exception
                                           ? exception_frame(frame[0], frame[1], EX_DEVICE_FAILURE)
                                           : answer_request(*dev, frame, len);
    answer.insert(answer.end(), reply.begin(), reply.end());
    if (plan.bad_crc) {
        answer[answer.size() - 2] ^= 0x5A;
        answer[answer.size() - 1] ^= 0xA5;
    }
    // On a real line the request's last byte arrives len character times
    // after its first.
    send(answer, paced_ ? first_byte + char_time_ * long(len) : now);
    if (plan.junk.empty() && !plan.bad_crc && !plan.exception && frame[1] == FC_READ_HOLDING
        && reply.size() > 1 && reply[1] == FC_READ_HOLDING)
        dev->note_served(get_be16(frame + 2), get_be16(frame + 4), clock::now());
}

void rtu_line::send(const std::vector<uint8_t>& bytes, clock::time_point start)
{
    if (!paced_) {
        write_all(bytes.data(), bytes.size());
        return;
    }
    // Byte i leaves the wire at start + (i + 1) character times.
    size_t sent = 0;
    while (sent < bytes.size()) {
        const auto now = clock::now();
        const size_t due = now < start ? 0 : std::min(bytes.size(), size_t((now - start) / char_time_));
        if (due > sent) {
            if (!write_all(bytes.data() + sent, due - sent))
                return;
            sent = due;
            continue;
        }
        std::this_thread::sleep_until(start + char_time_ * long(sent + 1));
    }
}

bool rtu_line::write_all(const uint8_t* data, size_t len)
{
    const auto give_up = clock::now() + WRITE_STALL_LIMIT;
    while (len > 0) {
        const ssize_t n = ::write(fd_, data, len);
        if (n > 0) {
            data += n;
            len -= size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (clock::now() >= give_up)
            return false;   // nobody reads the line: the answer is lost
        pollfd pfd{fd_, POLLOUT, 0};
        ::poll(&pfd, 1, 10);
    }
    return true;
}
