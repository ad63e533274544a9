#pragma once
// Records, enumerations and global single instances shared by every part of
// the program: the connection settings of the eight device slots, the chart
// display channels, the program settings, the run-time state of each slot with
// its day-long sample buffers, and the service statistics.
//
// All storage is fixed in size and allocated once. m_stat (about 48 MB) is a
// static object, never on a stack and never moved.

#include "model/raw_count.h"
#include "model/sample_timing.h"

#include <QDate>
#include <QString>
#include <cstdint>

// Limits
constexpr int DEV_COUNT = 8;            // device slots 0..7
constexpr int DSP_CHAN_COUNT = 8;       // live and archive chart channels each
constexpr int SMP_BUF_LEN = SLOTS_PER_DAY + 1;   // entries per day buffer, index 0..432000
constexpr int STAT_REGS = 81;           // status block copy (80 read)
constexpr int PARAM_REGS = 85;          // parameter block copy (84 transferred)
constexpr int PROD_REGS = 1729;         // product block copy (1728 transferred)
constexpr int LNG_ENTRIES = 6;
constexpr int COM_TAB_LEN = 50;         // COM1..COM50
constexpr int ADDRESS_COUNT = 200;      // Modbus slave addresses 1..200

// Empty-slot markers
constexpr uint32_t EMPTY_RAW = RAW_COUNT_MASK;       // every count bit set
constexpr uint32_t EMPTY_CAL_BITS = 0xFFC00000u;   // a quiet NaN
float empty_cal();                                 // the float with EMPTY_CAL_BITS
bool is_empty_cal(float v);                        // bit-exact test for the marker

enum device_stat_t : uint8_t {
    DEVSTAT_IDLE = 0,
    DEVSTAT_OK = 1,
    DEVSTAT_COMERR = 2,
    DEVSTAT_TOUT = 3,
    DEVSTAT_WAIT = 4,
    DEVSTAT_NO_ADDRESS = 5,   // no slave address set (0 or above 247): never polled
};

// The result of a request to the service thread.
enum dev_req_stat_t : uint8_t {
    REQS_IDLE = 0,    // no result yet
    REQS_READY = 1,
    REQS_ERROR = 2,
};

// The kinds of bus request the user interface hands to the service thread
// (the requests themselves: comm/service_request.h).
enum dev_request_t : uint8_t {
    REQR_STAT = 1,        // read the status block
    REQR_PARAM_RD = 2,    // read the parameter and product blocks
    REQR_PARAM_WR = 3,    // write them, then the completion command
    REQR_COMM_LIST = 4,   // probe the serial ports
    REQR_PWM_ENA = 5,     // read the output feedback, then return the output to normal operation
    REQR_PWM_SET = 6,     // drive the analog output by hand
};

// Connection settings of one device slot.
struct t_dev_conn {
    bool active = false;
    bool log_active = false;
    int32_t addr = 0;        // slave address - 1 (0..199)
    int32_t com_num = 1;     // COMn (1..50)
    int32_t baud_idx = 0;    // 9600, 19200, 38400, 57600, 115200
    int32_t parity = 0;      // 0 none, 1 odd, 2 even
    QString tag;             // device description
    QString log_dir;         // folder of the log files
    bool use_usb = false;
};

// Quantity a chart channel shows (t_dsp_chan.meas_mode, t_arch_stat.meas_idx);
// the item order of cmb_meas_mode.
enum meas_mode_t : int32_t {
    MEAS_NONE = -1,    // not chosen yet
    MEAS_SCALED = 0,   // calibrated value
    MEAS_RAW = 1,      // raw count, through the display filters
    MEAS_TEMP = 2,     // sensor temperature
    MEAS_DIN_1 = 3,    // digital inputs 1..4: modes 3..6, raw word bits 28..31
    MEAS_DIN_4 = 6,
};

// One chart display channel.
struct t_dsp_chan {
    bool active = false;
    bool displayed = false;
    QString sample_file;
    QString tag;
    int32_t dev_idx = 0;
    int32_t meas_mode = MEAS_SCALED;   // meas_mode_t
    int32_t filt_med = 0;    // Off, 3, 5, 7, 9, 11
    uint16_t filt_pt = 0;    // tenths of a second, 0..1000
    uint16_t filt_screw = 0; // seconds, 0..10
    int32_t line_thk = 0;    // pen width - 1
    int32_t color = 0;       // RGB
};

struct t_lng_config {
    int32_t lng_cnt = 0;
    QString lng_name[LNG_ENTRIES];
    QString lng_file[LNG_ENTRIES];
    QString curr_lng;
};

struct t_common_setup {
    t_dev_conn dev_conn[DEV_COUNT];
    int32_t pixel_div_x = 0;
    int32_t pixel_div_y = 0;
    int32_t text_h = 0;
    t_dsp_chan dsp_chan_live[DSP_CHAN_COUNT];
    t_dsp_chan dsp_chan_arch[DSP_CHAN_COUNT];
    QString decp_separator;
    QString field_separator;
    t_lng_config lng_config;
    int32_t last_page = 0;
};

// Newest sample of a device.
struct t_last_dev_data {
    float cal_val;
    uint32_t raw;        // bits 0..19 count, 20 sensor error, 21 system error,
                         // 24/25 alarms, 28..31 digital inputs
    int32_t temp;        // 0.1 degC, sign-extended
    uint16_t status;
    uint16_t status_2;
};

// Run-time state of one device slot. Zero at program start.
struct t_dev_stat {
    bool param_read;
    uint16_t err_counter;
    device_stat_t device_stat;
    int32_t ed_prod_id;
    uint16_t read_stat[STAT_REGS];
    uint16_t read_param[PARAM_REGS];
    uint16_t read_prod[PROD_REGS];
    uint16_t edit_param[PARAM_REGS];
    uint16_t edit_prod[PROD_REGS];
    int32_t last_arch_idx;
    int32_t last_smp_quil;
    int32_t last_saved_idx;
    int32_t last_written_idx;
    uint32_t smp_raw[SMP_BUF_LEN];
    float smp_cal[SMP_BUF_LEN];
    uint16_t smp_temp[SMP_BUF_LEN];
    QDate last_date;
    bool smp_cleared;
    int32_t cal_smp_cnt;
    uint64_t cal_smp_sum;
    int32_t last_calib_smp;
    bool calib_req;
    bool status_read;
    t_last_dev_data last_dev_data;
};

// One archive (off-line) chart channel.
struct t_arch_stat {
    QString load_file;
    int32_t meas_idx;
    float smp_tab[SMP_BUF_LEN];
};

// The whole run-time state shared by the user-interface and service threads.

// Play state of the live chart (m_stat.play_enable): the stop button stops
// the chart following the newest data, the play button asks it to follow
// again, and the chart's follow step takes that request on its next run.
enum play_state_t : int32_t {
    PLAY_FOLLOW = 0,    // the view follows the newest data
    PLAY_STOPPED = 1,   // the view stays where it is while samples arrive
    PLAY_RESUME = 2,    // jump to the newest data and follow again
};

struct t_m_stat {
    int32_t dev_selected;
    t_dev_stat dev_stat[DEV_COUNT];
    uint16_t read_param[PARAM_REGS];
    uint16_t read_prod[PROD_REGS];
    uint16_t edit_param[PARAM_REGS];
    uint16_t edit_prod[PROD_REGS];
    bool off_line_vaild;
    int32_t ed_prod_id;
    int32_t current_srvc;
    int32_t acc_level;
    bool reset_live;
    t_arch_stat arch_stat[DSP_CHAN_COUNT];
    uint16_t tmp_param[PARAM_REGS];
    uint16_t tmp_prod[PROD_REGS];
    int32_t play_enable;   // play_state_t
    bool service_ena;
};

// Indicator of a device panel (t_dev_srv_stat.ind_state) and the detail that
// picks its hint (t_dev_srv_stat.ind_detail).
enum ind_state_t : int32_t {
    IND_NONE = 0,              // slot inactive
    IND_ACQ_OFF = 1,           // acquisition disabled
    IND_NOT_CONNECTED = 2,
    IND_CONNECTED_ERROR = 3,
    IND_CONNECTED = 4,
};

enum ind_detail_t : int32_t {
    DETAIL_ACQ_OFF = 0,
    DETAIL_NO_CONNECTION = 1,
    DETAIL_CONNECTED = 2,
    DETAIL_SYSTEM_ERROR = 3,
    DETAIL_SENSOR_ERROR = 4,
    DETAIL_TEMP_LIMIT = 5,
    DETAIL_NO_ADDRESS = 6,
};

struct t_dev_srv_stat {
    int32_t ind_state;
    int32_t ind_detail;
    int32_t acq_flags;   // ACQ_SLOT_DROPPED | ACQ_APPEND_FAILED
    int32_t gap_cnt;
    int32_t last_new;
    int32_t last_dev;
    int32_t drift_cnt;
};

// Bits of t_dev_srv_stat.acq_flags.
constexpr int32_t ACQ_SLOT_DROPPED = 1;    // a sample fell on slot 432000 or later and was dropped
constexpr int32_t ACQ_APPEND_FAILED = 2;   // appending to the log file failed

struct t_srv_stat {
    int32_t cycle_cnt;       // wraps after about 25 days: compare with cycles_since
    int32_t poll_cnt;
    int32_t block_err_cnt;
    int32_t stat_read_cnt;
    int32_t req_chunks_done;    // progress of the request being executed:
    int32_t req_chunks_total;   // transactions done of those it takes (0: unknown)
    t_dev_srv_stat dev[DEV_COUNT];
};

// Service loop iterations from a cycle_cnt value `start` to a later value
// `now`, right also across the wrap of the counter.
constexpr uint32_t cycles_since(int32_t start, int32_t now)
{
    return static_cast<uint32_t>(now) - static_cast<uint32_t>(start);
}

// Global single instances.
extern t_m_stat m_stat;
extern t_common_setup common_setup;
extern t_srv_stat srv_stat;
extern bool com_tab[COM_TAB_LEN];
// Beside com_tab: the errno of each port that did not open at the last probe.
extern int com_tab_error[COM_TAB_LEN];

// Operations on the records (user-interface thread).
void reset_dev_stat(int slot);
void clear_smp_buffers(int slot);
void init_req_state();
void copy_read_to_edit(int slot);
void copy_edit_to_read(int slot);
