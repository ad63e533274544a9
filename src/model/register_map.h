#pragma once
// Holding-register map of the Quil transmitter: block addresses, the words
// the program interprets, and the encodings of multi-register values.
//
// Registers are unsigned 16-bit words in host order. A 32-bit integer or a
// float spans two consecutive registers, the lower-numbered one holding bits
// 0..15. A text is one UTF-16 code unit per register, 12 registers long.

#include "model/raw_count.h"

#include <QString>
#include <cstdint>

// ---- Register blocks -------------------------------------------------------

constexpr int STAT_BLOCK_START = 0;       // status block, registers 0..79
constexpr int STAT_BLOCK_LEN = 80;
constexpr int LIVE_BLOCK_START = 2000;    // live block, registers 2000..2124
constexpr int LIVE_BLOCK_LEN = 125;
constexpr int PARAM_BLOCK_START = 3000;   // parameter block, registers 3000..3083
constexpr int PARAM_BLOCK_LEN = 84;
constexpr int PROD_BLOCK_START = 4000;    // product block, registers 4000..5727
constexpr int PROD_COUNT = 24;
constexpr int PROD_REC_LEN = 72;
constexpr int PROD_BLOCK_LEN = PROD_COUNT * PROD_REC_LEN;   // 1728

// Command registers. The service transfers them as base + offset 5, 6, 7.
constexpr int CMD_REG_BASE = 10000;
constexpr int CMD_OFS_WRITE_DONE = 5;
constexpr int CMD_OFS_AOUT_VALUE = 6;
constexpr int CMD_OFS_AOUT_MODE = 7;
constexpr int CMD_WRITE_DONE = CMD_REG_BASE + CMD_OFS_WRITE_DONE;   // 10005: 1 after a configuration write
constexpr int CMD_AOUT_VALUE = CMD_REG_BASE + CMD_OFS_AOUT_VALUE;   // 10006: manual analog output value
constexpr int CMD_AOUT_MODE = CMD_REG_BASE + CMD_OFS_AOUT_MODE;     // 10007: output mode word
constexpr uint16_t AOUT_MODE_MANUAL = 0x0001;    // bit 0: output driven by hand
constexpr uint16_t AOUT_MODE_VOLTAGE = 0x8000;   // voltage output while driven by hand

// Modbus limits of one transaction.
constexpr int MAX_READ_REGS = 125;
constexpr int MAX_WRITE_REGS = 123;

constexpr int REG_TEXT_LEN = 12;          // every text of the map

// Baud rates by index: the device's own setting (parameter word 11) and the
// line settings of a device slot (t_dev_conn.baud_idx).
constexpr int BAUD_COUNT = 5;
constexpr int32_t BAUD_RATES[BAUD_COUNT] = {9600, 19200, 38400, 57600, 115200};

// ---- Status block words ----------------------------------------------------

constexpr int STAT_FW_VERSION = 1;        // firmware version x 100
constexpr int STAT_AOUT_FEEDBACK = 35;    // analog output feedback
constexpr int STAT_SERNUM = 66;           // 66..77 device serial number, text
constexpr int STAT_SENSOR_NUM = 78;       // 78, 79 sensor number, 32-bit

// ---- Live block offsets ----------------------------------------------------

constexpr int LIVE_COUNTER = 0;           // number of the newest sample mod 65536
constexpr int LIVE_TEMP = 1;              // sensor temperature, signed, 0.1 degC
constexpr int LIVE_SAMPLES = 30;          // history, k = 0 newest .. 29 oldest
constexpr int LIVE_STATUS = 122;          // status word
constexpr int LIVE_ERROR = 123;           // error code word
constexpr int live_raw_ofs(int k) { return 2 + 4 * k; }   // raw word of sample k
constexpr int live_cal_ofs(int k) { return 4 + 4 * k; }   // calibrated value of sample k

// ---- Parameter block words -------------------------------------------------

constexpr int PAR_AOUT_MODE = 0;          // 0 current 4..20 mA, else voltage 2..10 V
constexpr int PAR_CAL_4MA = 1;            // current mode set values (1, 2), feedback (3, 4)
constexpr int PAR_CAL_20MA = 2;
constexpr int PAR_FB_4MA = 3;
constexpr int PAR_FB_20MA = 4;
constexpr int PAR_CAL_2V = 5;             // voltage mode set values (5, 6), feedback (7, 8)
constexpr int PAR_CAL_10V = 6;
constexpr int PAR_FB_2V = 7;
constexpr int PAR_FB_10V = 8;
constexpr int PAR_DEF_PROD = 10;
constexpr int PAR_BAUD = 11;
constexpr int PAR_PARITY = 12;
constexpr int PAR_MOD_ADDR = 13;
constexpr int PAR_RS_TERM = 14;
constexpr int PAR_TAG = 16;               // 16..27 tag number, text
constexpr int PAR_DIN_DIR = 28;           // 28..31
constexpr int PAR_DIN_FUN = 32;           // 32..35
constexpr int PAR_PROD_SEL = 36;          // 36..50
constexpr int PAR_AOUT_ERR_CUR = 53;
constexpr int PAR_AOUT_ERR_VOLT = 54;
constexpr int PAR_AOUT_ALARMS = 55;
constexpr int PAR_AL1_ACT = 56;
constexpr int PAR_AL2_ACT = 57;
constexpr int PAR_AL1_MODE = 58;
constexpr int PAR_AL2_MODE = 59;
constexpr int PAR_AL1_DELAY = 60;
constexpr int PAR_AL2_DELAY = 61;
constexpr int PAR_TEMP_UNIT = 66;
constexpr int PAR_AOUT_VAL = 67;
constexpr int PAR_BATCH_TS = 68;
constexpr int PAR_BATCH_TE = 69;
constexpr int PAR_BATCH_TV = 70;
constexpr int PAR_SERNUM = 72;            // 72..83 serial number of the configuration, text

// ---- Product record words --------------------------------------------------

constexpr int PRD_CAL_PTS = 0;            // number of calibration points, 2..5
constexpr int PRD_MAX_CAL_PTS = 5;
constexpr int prd_cal_val(int j) { return 2 + 2 * j; }    // float, point j + 1
constexpr int prd_cal_raw(int j) { return 12 + 2 * j; }   // 32-bit, point j + 1
constexpr int PRD_UNIT = 22;
constexpr int PRD_DECP = 23;
constexpr int PRD_NAME = 24;              // 24..35 product name, text
constexpr int PRD_MED_FILT = 36;
constexpr int PRD_PT_FILT = 37;
constexpr int PRD_SCR_FILT = 38;
constexpr int PRD_RNG_BEG = 40;           // floats from here on
constexpr int PRD_RNG_END = 42;
constexpr int PRD_AL1_MIN = 44;
constexpr int PRD_AL2_MIN = 46;
constexpr int PRD_AL1_MAX = 48;
constexpr int PRD_AL2_MAX = 50;
constexpr int PRD_AL1_HYST = 52;
constexpr int PRD_AL2_HYST = 54;
constexpr int PRD_AOUT_AL_MIN = 56;
constexpr int PRD_AOUT_AL_MAX = 58;
constexpr int PRD_AOUT_AL_HYST = 60;

// Highest raw value of a calibration point: one below the empty-slot marker.
constexpr uint32_t CAL_RAW_MAX = 1048574;

// True when p names one of the 24 product records.
constexpr bool is_valid_prod(int p) { return p >= 0 && p < PROD_COUNT; }
// Index of word w of product p in a product block copy, -1 when p names no record.
constexpr int prod_word_idx(int p, int w) { return is_valid_prod(p) ? PROD_REC_LEN * p + w : -1; }

// ---- Multi-register values -------------------------------------------------

uint32_t regs_to_u32(const uint16_t* regs);
int32_t regs_to_i32(const uint16_t* regs);
float regs_to_float(const uint16_t* regs);
void u32_to_regs(uint32_t value, uint16_t* regs);
void float_to_regs(float value, uint16_t* regs);

// A text of len registers; a register of value 0 reads as a blank.
QString regs_to_text(const uint16_t* regs, int len = REG_TEXT_LEN);
// Stores the first len characters of text, padded with blanks to len.
void text_to_regs(const QString& text, uint16_t* regs, int len = REG_TEXT_LEN);

// ---- Serial numbers ----------------------------------------------------------
// The device reports its serial number in status words 66..77
// (STAT_SERNUM); a configuration carries one in parameter words 72..83
// (PAR_SERNUM). `regs` points at the first of the 12 words. The copies are
// read while the service thread may be writing them.

constexpr int SERNUM_LEN = REG_TEXT_LEN;

// The 12 characters, a register of value 0 read as a blank.
QString serial_number_field(const uint16_t* regs);
// The same, trimmed of blanks and control characters at both ends: empty when
// there is no serial number. Two serial numbers are the same when these are.
QString serial_number_text(const uint16_t* regs);
// Stores `text` trimmed the same way and padded with blanks to 12 characters
// (longer texts are cut).
void set_serial_number(uint16_t* regs, const QString& text);

// A signed 16-bit register (temperatures) sign-extended.
constexpr int32_t reg_to_signed(uint16_t reg) { return static_cast<int16_t>(reg); }

// ---- Decoded words ---------------------------------------------------------

// Raw word of a sample: 20-bit count plus error, alarm and input bits.
struct raw_word {
    uint32_t value = 0;

    static constexpr uint32_t COUNT_MASK = RAW_COUNT_MASK;
    static constexpr uint32_t SENSOR_ERR = 1u << 20;
    static constexpr uint32_t SYSTEM_ERR = 1u << 21;
    static constexpr uint32_t ALARM_1 = 1u << 24;
    static constexpr uint32_t ALARM_2 = 1u << 25;
    static constexpr int DIN_SHIFT = 28;

    constexpr uint32_t count() const { return value & COUNT_MASK; }
    constexpr bool sensor_error() const { return value & SENSOR_ERR; }
    constexpr bool system_error() const { return value & SYSTEM_ERR; }
    constexpr bool alarm(int n) const { return value & (n == 1 ? ALARM_1 : ALARM_2); }   // n = 1, 2
    constexpr bool din(int n) const { return (value >> (DIN_SHIFT + n - 1)) & 1u; }       // n = 1..4
    constexpr uint32_t din_bits() const { return value >> DIN_SHIFT; }                    // inputs 1..4 in bits 0..3
};

// Device status word (live block offset 122).
struct status_word {
    uint16_t value = 0;

    static constexpr uint16_t PROD_MASK = 0x1F;
    static constexpr uint16_t TEMP_FAHRENHEIT = 1u << 5;
    static constexpr int UNIT_SHIFT = 6;
    static constexpr int DECIMALS_SHIFT = 8;
    static constexpr uint16_t TEMP_OFF_LIMITS = 1u << 10;

    // 0..31; only 0..23 name a product record (is_valid_prod).
    constexpr int product() const { return value & PROD_MASK; }
    constexpr bool temp_fahrenheit() const { return value & TEMP_FAHRENHEIT; }
    constexpr int unit() const { return (value >> UNIT_SHIFT) & 3; }       // 0 %M, 1 %DS, 2 %H2O
    constexpr int decimals() const { return (value >> DECIMALS_SHIFT) & 3; }
    constexpr bool temp_off_limits() const { return value & TEMP_OFF_LIMITS; }

    static constexpr uint16_t make(int product, int unit, int decimals, bool fahrenheit = false,
                                   bool temp_off_limits = false)
    {
        return static_cast<uint16_t>((product & PROD_MASK) | ((unit & 3) << UNIT_SHIFT)
                                     | ((decimals & 3) << DECIMALS_SHIFT)
                                     | (fahrenheit ? TEMP_FAHRENHEIT : 0)
                                     | (temp_off_limits ? TEMP_OFF_LIMITS : 0));
    }
};

// Device error code word (live block offset 123), shown as two hex bytes.
struct error_word {
    uint16_t value = 0;

    constexpr uint8_t low_byte() const { return value & 0xFF; }
    constexpr uint8_t high_byte() const { return value >> 8; }
};
