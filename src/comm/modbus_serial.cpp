#include "comm/modbus_serial.h"

#include "comm/com_port_map.h"
#include "comm/port_problem.h"
#include "comm/posix_serial_port.h"
#include "comm/rtu_response.h"
#include "model/modbus_crc.h"
#include "model/register_map.h"
#include "model/shared_access.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

// Time of one character on the line in microseconds, with some margin, by
// baud index.
constexpr int64_t char_time_us[BAUD_COUNT] = {1050, 530, 270, 180, 90};

// Gap allowed between two bytes once a response has started.
constexpr int64_t inter_byte_gap_ms = 100;

// How far from a deadline a pause in waiting for a response ends.
constexpr std::chrono::milliseconds nap_margin(2);

int64_t char_time(int32_t baud_idx)
{
    // A port left open after a failed configuration may carry an index that
    // has no entry; the slowest rate's time is the safe assumption then.
    return baud_idx >= 0 && baud_idx < BAUD_COUNT ? char_time_us[baud_idx] : char_time_us[0];
}

} // namespace

TModbSerial::TModbSerial() = default;

TModbSerial::~TModbSerial() = default;

bool TModbSerial::Open_Com(int32_t port_idx, int32_t curr_baud, int32_t parity_l)
{
    // The port being left stays open, and so locked: no other program takes
    // it over between two polls of its devices. The same port is opened afresh.
    if (port_ && com_idx != port_idx)
        kept_[com_idx] = {std::move(port_), port_configured_ ? baud_idx : -1, parity_idx};
    port_.reset();
    port_configured_ = false;
    com_idx = port_idx;
    baud_idx = curr_baud;
    parity_idx = parity_l;

    if (auto kept = kept_.find(port_idx); kept != kept_.end()) {
        const bool same = kept->second.baud_idx == curr_baud && kept->second.parity_idx == parity_l;
        port_ = std::move(kept->second.port);
        kept_.erase(kept);
        open_err = 0;
        // Nobody else can have changed a port this program holds locked.
        if (same) {
            port_configured_ = true;
            return true;
        }
    } else {
        int error = 0;
        std::unique_ptr<TPosixSerialPort> port = TPosixSerialPort::open(com_device_path(port_idx), error);
        open_err = error;
        if (!port)
            return false;
        port_ = std::move(port);
    }

    t_line_settings settings;
    settings.baud = get_baud_value(curr_baud);
    settings.parity = parity_l;
    if (!port_->configure(settings)) {
        last_err = static_cast<uint32_t>(port_->last_error());
        return false;
    }
    port_configured_ = true;
    return true;
}

int64_t TModbSerial::line_time_us(int32_t bytes) const
{
    const int64_t baud = get_baud_value(baud_idx);
    const int64_t bits = parity_idx == 0 ? 10 : 11;
    return baud > 0 ? int64_t(bytes) * bits * 1'000'000 / baud : 0;
}

bool TModbSerial::setup_port(int32_t port_id, int32_t baud_id, int32_t parity_id)
{
    if (is_open() && com_idx == port_id && baud_idx == baud_id && parity_idx == parity_id)
        return true;
    return Open_Com(port_id, baud_id, parity_id);
}

void TModbSerial::close_com()
{
    port_.reset();
    kept_.clear();
}

void TModbSerial::close_other_ports(const std::set<int32_t>& in_use)
{
    std::erase_if(kept_, [&](const auto& kept) { return !in_use.contains(kept.first); });
}

int32_t TModbSerial::get_baud_value(int32_t baud_idx)
{
    return baud_idx >= 0 && baud_idx < BAUD_COUNT ? BAUD_RATES[baud_idx] : 0;
}

int32_t TModbSerial::get_mod_regs(int32_t mod_addr, int32_t mod_strt, int32_t mod_cnt, uint16_t* input_tab)
{
    // A count beyond one frame would overrun the response buffer.
    if (!is_open() || mod_strt < 0 || mod_cnt < 1 || mod_cnt > MAX_READ_REGS)
        return 2;
    prepare_port();

    send_buf[0] = static_cast<uint8_t>(mod_addr);
    send_buf[1] = 3;
    send_buf[2] = static_cast<uint8_t>(mod_strt >> 8);
    send_buf[3] = static_cast<uint8_t>(mod_strt);
    send_buf[4] = static_cast<uint8_t>(mod_cnt >> 8);
    send_buf[5] = static_cast<uint8_t>(mod_cnt);
    calc_crc(send_buf, 6, send_buf[6], send_buf[7]);
    if (!write_frame(send_buf, 8))
        return 2;

    rtu_response response(send_buf);
    const int32_t result = wait_response(response, 8);
    if (result != 0)
        return result;
    // The register copies are read by the user interface while we fill them.
    for (int32_t i = 0; i < mod_cnt; ++i)
        shared_store(input_tab[i], response.word(3 + 2 * i));
    return 0;
}

int32_t TModbSerial::set_mod_regs(int32_t mod_addr, int32_t mod_strt, int32_t mod_cnt,
                                  const uint16_t* output_tab)
{
    if (!is_open() || mod_strt < 0 || mod_cnt < 1 || mod_cnt > MAX_WRITE_REGS)
        return 2;
    prepare_port();

    send_buf[0] = static_cast<uint8_t>(mod_addr);
    send_buf[1] = 16;
    send_buf[2] = static_cast<uint8_t>(mod_strt >> 8);
    send_buf[3] = static_cast<uint8_t>(mod_strt);
    send_buf[4] = static_cast<uint8_t>(mod_cnt >> 8);
    send_buf[5] = static_cast<uint8_t>(mod_cnt);
    send_buf[6] = static_cast<uint8_t>(2 * mod_cnt);
    for (int32_t i = 0; i < mod_cnt; ++i) {
        const uint16_t word = shared_load(output_tab[i]);
        send_buf[7 + 2 * i] = static_cast<uint8_t>(word >> 8);
        send_buf[8 + 2 * i] = static_cast<uint8_t>(word);
    }
    const int32_t len = 7 + 2 * mod_cnt;
    calc_crc(send_buf, len, send_buf[len], send_buf[len + 1]);
    if (!write_frame(send_buf, len + 2))
        return 2;
    rtu_response response(send_buf);
    return wait_response(response, len + 2);
}

bool TModbSerial::get_mod_regs_rep(int32_t mod_addr, int32_t mod_strt, int32_t mod_cnt, uint16_t* input_tab,
                                   bool retry_flg)
{
    const int attempts = retry_flg ? 2 : 1;
    for (int i = 0; i < attempts; ++i) {
        if (get_mod_regs(mod_addr, mod_strt, mod_cnt, input_tab) == 0)
            return true;
    }
    return false;
}

bool TModbSerial::set_mod_regs_rep(int32_t mod_addr, int32_t mod_strt, int32_t mod_cnt,
                                   const uint16_t* output_tab)
{
    for (int i = 0; i < 2; ++i) {
        if (set_mod_regs(mod_addr, mod_strt, mod_cnt, output_tab) == 0)
            return true;
    }
    return false;
}

void TModbSerial::calc_crc(const uint8_t* clc_buf, int32_t clc_len, uint8_t& uchCRCHi, uint8_t& uchCRCLo)
{
    modbus_crc(clc_buf, clc_len > 0 ? static_cast<size_t>(clc_len) : 0, uchCRCHi, uchCRCLo);
}

int32_t TModbSerial::fill_com_table(bool* com_tab, int32_t tab_len, int* open_errors)
{
    close_com();
    for (int32_t n = 1; n <= tab_len; ++n) {
        const int error = probe_port(com_device_path(n));
        if (open_errors)
            shared_store(open_errors[n - 1], error);
        // A port that another program holds exists: it stays in the list, so
        // a device on it keeps its port number when its settings are edited.
        shared_store(com_tab[n - 1], error == 0 || error == EBUSY);
    }
    return 0;
}

bool TModbSerial::purge_port()
{
    return is_open() && port_->purge();
}

void TModbSerial::prepare_port()
{
    if (purge_port())
        return;
    // The device went away or misbehaves: open it afresh by its path, which
    // may now lead to a new node. If that fails the port stays closed and
    // the transaction ends with 2 when it tries to send.
    if (is_open())
        last_err = static_cast<uint32_t>(port_->last_error());
    Open_Com(com_idx, baud_idx, parity_idx);
}

// A frame is at most 255 bytes and follows a purge of the port, so the 1024
// byte output queue always has room for it.
bool TModbSerial::write_frame(const uint8_t* data, int32_t len)
{
    if (!is_open())
        return false;
    if (!port_->queue_write(data, len)) {
        last_err = static_cast<uint32_t>(port_->last_error());
        send_err_code = 2;
        return false;
    }
    return true;
}

int32_t TModbSerial::read_avail(uint8_t* buf, int32_t max)
{
    if (!is_open())
        return 0;
    // A non-blocking read copies what is waiting, up to max: the same as
    // asking the queue length first, one system call less per refill.
    const int32_t n = port_->read_waiting(buf, max);
    if (n <= 0 && port_->hung_up())
        last_err = static_cast<uint32_t>(port_->last_error());
    return std::max(n, 0);
}

int TModbSerial::get_byte()
{
    if (scan_buf_pos == 0) {
        const int32_t n = read_avail(rec_buf, buf_size - 1);
        inp_data_len = n;
        scan_buf_pos = n;
        // Less than asked for: the driver's queue is empty now.
        port_drained = n < buf_size - 1;
    }
    if (scan_buf_pos > 0) {
        const int b = rec_buf[inp_data_len - scan_buf_pos];
        --scan_buf_pos;
        return b;
    }
    return -1;
}

// The clock of one wait_response: the deadlines of the whole answer and of
// the silence before its first byte or between two, and whether it napped
// since the last byte came.
struct TModbSerial::t_response_wait {
    int64_t char_us;    // one character's time on the line
    int32_t sent_len;   // the request's bytes
    tick_t start;
    tick_t last;        // when the last byte came; the start before one did
    tick_t now;
    std::chrono::milliseconds total;
    std::chrono::milliseconds gap;
    bool napped = false;

    t_response_wait(int64_t one_char_us, int32_t request_len, int32_t response_len)
        : char_us(one_char_us),
          sent_len(request_len),
          start(std::chrono::steady_clock::now()),
          last(start),
          now(start),
          // The deadlines include the time our own request needs on the line.
          total((char_us * (response_len - 2 + sent_len) + 100000) / 1000),
          gap((char_us * sent_len + 100000) / 1000)
    {
    }

    tick_t total_end() const { return start + total; }
    tick_t gap_end() const { return last + gap; }
    bool late() const { return now > total_end() || now > gap_end(); }

    // A byte came: the silence allowed from now on is the gap between bytes.
    void byte_came()
    {
        napped = false;
        last = now;
        gap = std::chrono::milliseconds(inter_byte_gap_ms);
    }

    // How long the rest of the exchange takes on the line (the request,
    // then the response; or what is missing of the response), ending a
    // margin before the nearer deadline at the latest.
    std::chrono::microseconds frame_nap(const rtu_response& response) const
    {
        using std::chrono::duration_cast;
        using std::chrono::microseconds;
        const int32_t received = response.received();
        const tick_t frame_end = received == 0 ? start + microseconds(char_us * (sent_len + response.length()))
                                               : now + microseconds(char_us * (response.length() - received));
        const tick_t nearest = std::min(total_end(), gap_end());
        return std::min(duration_cast<microseconds>(frame_end - now),
                        duration_cast<microseconds>(nearest - nap_margin - now));
    }
};

int32_t TModbSerial::wait_response(rtu_response& response, int32_t sent_len)
{
    if (!is_open())
        return 2;
    t_response_wait w(char_time(baud_idx), sent_len, response.length());
    port_drained = true;   // nothing of the response can be there yet
    for (;;) {
        // Bytes staged by one refill all arrived by the time of that refill:
        // the clock is read again only when new bytes must be fetched.
        if (scan_buf_pos == 0)
            w.now = std::chrono::steady_clock::now();
        if (scan_buf_pos == 0 && port_drained) {
            // Late only once nothing is left to take: our own wake-up that
            // came late (a busy machine oversleeps a nap) is not the peer's
            // silence.
            if (w.late() || !wait_for_bytes(w, response))
                return 2;
            continue;
        }

        const int b = get_byte();
        if (b < 0)
            continue;   // drained: wait as above
        w.byte_came();
        switch (response.take(static_cast<uint8_t>(b))) {
        case rtu_response::state::incomplete: break;
        case rtu_response::state::answer: return 0;
        case rtu_response::state::crc_error:
        case rtu_response::state::not_the_answer: return 3;
        }
    }
}

bool TModbSerial::wait_for_bytes(t_response_wait& w, const rtu_response& response)
{
    // Everything the driver had is taken. The frame cannot be complete
    // before the rest of the exchange has crossed the line: sleep that long
    // and take what came with one read, instead of waking for every few
    // bytes. What is still missing then, and the time near a deadline, are
    // waited for in the driver below.
    if (!w.napped) {
        const std::chrono::microseconds nap = w.frame_nap(response);
        w.napped = true;
        if (nap.count() > 0) {
            std::this_thread::sleep_for(nap);
            port_drained = false;
            return true;
        }
    }
    // Sleep in the driver until bytes arrive or the nearer deadline passes.
    const tick_t nearest = std::min(w.total_end(), w.gap_end());
    const auto left_us = std::chrono::duration_cast<std::chrono::microseconds>(nearest - w.now).count();
    const int wait_ms = static_cast<int>((left_us + 999) / 1000);
    if (port_->wait_readable(wait_ms) == port_wait_t::hangup) {
        last_err = static_cast<uint32_t>(port_->last_error());
        return false;   // nothing more can arrive; the next transaction reopens
    }
    port_drained = false;
    return true;
}
