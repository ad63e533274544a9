#pragma once
// TModbSerial: the Modbus RTU master of the program. It owns one serial port
// at a time, opened by port number with the line settings of the device slot
// being served, and runs one transaction at a time: function 3 (read holding
// registers) and function 16 (write multiple registers).
//
// Result codes of a transaction: 0 success; 2 port not open, negative start
// register, request not queued, or no complete response in time; 3 a complete
// response whose CRC does not match or that does not answer the request
// (rtu_response).
//
// Used by the service thread only, except calc_crc (any thread) and close_com
// (the main window, after the service thread has ended).

#include "comm/serial_port.h"
#include "model/register_map.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

class rtu_response;

class TModbSerial {
public:
    static constexpr int buf_size = 1025;

    TModbSerial();
    ~TModbSerial();
    TModbSerial(const TModbSerial&) = delete;
    TModbSerial& operator=(const TModbSerial&) = delete;

    // Opens port number `port_idx` (COMn) with baud index `curr_baud` and
    // parity `parity_l` (0 none, 1 odd, 2 even). The settings are recorded
    // first, whatever the outcome. A port that opened but could not be
    // configured stays open. The port served before, when it is another one,
    // is kept open (and locked) and is taken up again when its number comes
    // back, so a port stays this program's from its first poll on.
    bool Open_Com(int32_t port_idx, int32_t curr_baud, int32_t parity_l);
    // Keeps the open port when its recorded settings match; otherwise Open_Com.
    bool setup_port(int32_t port_id, int32_t baud_id, int32_t parity_id);
    // Closes the port being served and every port kept open.
    void close_com();
    // Closes the ports kept open whose numbers are not in `in_use` (ports of
    // devices removed or moved to another port).
    void close_other_ports(const std::set<int32_t>& in_use);

    static int32_t get_baud_value(int32_t baud_idx);

    int32_t get_mod_regs(int32_t mod_addr, int32_t mod_strt, int32_t mod_cnt, uint16_t* input_tab);
    int32_t set_mod_regs(int32_t mod_addr, int32_t mod_strt, int32_t mod_cnt, const uint16_t* output_tab);
    // Up to 2 attempts when retry_flg is set, else 1; true when one returned 0.
    bool get_mod_regs_rep(int32_t mod_addr, int32_t mod_strt, int32_t mod_cnt, uint16_t* input_tab,
                          bool retry_flg);
    // Up to 2 attempts; true when one returned 0.
    bool set_mod_regs_rep(int32_t mod_addr, int32_t mod_strt, int32_t mod_cnt, const uint16_t* output_tab);

    // CRC-16/MODBUS; uchCRCHi receives the byte sent first, uchCRCLo the second.
    static void calc_crc(const uint8_t* clc_buf, int32_t clc_len, uint8_t& uchCRCHi, uint8_t& uchCRCLo);

    // Probes COM1..COMtab_len: entry n-1 is true when port n could be opened
    // (and it is closed again at once) or is held by another program.
    // Closes the master's own port first.
    // With `open_errors`, entry n-1 gets the errno of a port that did not
    // open, 0 for one that did. Always returns 0.
    int32_t fill_com_table(bool* com_tab, int32_t tab_len, int* open_errors = nullptr);

    // How long `bytes` take on the line at the port's baud rate and parity
    // (start bit, 8 data bits, the parity bit if any, one stop bit), at the
    // least: an answer's bytes are that much older than its last one.
    int64_t line_time_us(int32_t bytes) const;

    int32_t max_baud_index() const { return BAUD_COUNT - 1; }
    bool is_open() const { return port_ != nullptr; }
    int32_t baud_index() const { return baud_idx; }
    int32_t parity_mode() const { return parity_idx; }

    // Diagnostics: nothing in the program acts on them.
    uint32_t last_error() const { return last_err; }
    int32_t send_error_code() const { return send_err_code; }
    // The errno of the last Open_Com that could not open the device (EBUSY:
    // another program holds it); 0 after one that opened it.
    int open_error() const { return open_err; }

private:
    using tick_t = std::chrono::steady_clock::time_point;

    bool purge_port();
    void prepare_port();
    bool write_frame(const uint8_t* data, int32_t len);
    int32_t read_avail(uint8_t* buf, int32_t max);
    // Next staged byte, refilling the staging buffer from the port; -1 when none.
    int get_byte();
    // Waits for the answer to the request just sent (sent_len bytes): 0, 2
    // or 3 as a transaction.
    int32_t wait_response(rtu_response& response, int32_t sent_len);
    struct t_response_wait;
    // Waits until bytes may have come for the response: false when the port
    // hung up, and nothing more can arrive.
    bool wait_for_bytes(t_response_wait& wait, const rtu_response& response);

    uint8_t send_buf[buf_size] = {};
    uint8_t rec_buf[buf_size] = {};
    int32_t scan_buf_pos = 0;
    int32_t inp_data_len = 0;
    bool port_drained = true;   // the last refill emptied the driver's input queue
    // A port kept open while another is served, with the line settings it
    // was configured with (baud index -1: its configuration failed). Taken
    // up again with the same settings it is used as it is: eight devices on
    // eight ports would otherwise cost five terminal calls per poll.
    struct t_kept_port {
        std::unique_ptr<TSerialPort> port;
        int32_t baud_idx = -1;
        int32_t parity_idx = 0;
    };
    std::unique_ptr<TSerialPort> port_;   // null while closed
    bool port_configured_ = false;        // port_ took baud_idx and parity_idx
    std::map<int32_t, t_kept_port> kept_;   // other ports still open, by number
    uint32_t last_err = 0;
    int32_t com_idx = 0;
    int32_t baud_idx = 0;
    int32_t parity_idx = 0;
    int32_t send_err_code = 0;
    int open_err = 0;
};

