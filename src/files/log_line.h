#pragma once
// The line format of the measurement log files: one line of 24 upper-case
// hexadecimal characters per stored 200 ms slot, followed by CR LF.
//
//   characters  1..5   slot index (0..431999 written, up to 432000 read)
//               6..8   temperature in 0.1 degC, low 12 bits, two's complement
//               9..16  raw word of the slot
//               17..24 bits of the calibrated float (0xFFC00000: no value)
//
// Example: slot 9, -12.5 degC, raw 1000, value 12.5 -> "00009F83000003E841480000".
//
// The decoder works on bytes in memory and allocates nothing, so both log
// readers (today's log at start-up and the archive loader) share it.

#include <cstdint>
#include <string_view>

constexpr int LOG_LINE_LEN = 24;        // characters of a line without CR LF
constexpr int LOG_LINE_STRIDE = 26;     // with CR LF, as written
constexpr uint32_t LOG_MAX_INDEX = 432000;

// Result codes of the log readers (0 success).
enum log_read_code : int {
    LOGRD_OK = 0,
    LOGRD_LENGTH = 1,        // non-empty line not exactly 24 characters long
    LOGRD_INDEX = 2,         // slot index field not hexadecimal
    LOGRD_TEMP = 3,          // temperature field (or the archive quantity's field) not hexadecimal
    LOGRD_RAW = 4,           // raw field not hexadecimal
    LOGRD_CAL = 5,           // calibrated field not hexadecimal
    LOGRD_INDEX_RANGE = 6,   // slot index above 432000
    LOGRD_UNREADABLE = 7,    // the file could not be read
};

// The four fields of a line: position (0-based) and width in characters.
struct t_log_field {
    uint8_t pos;
    uint8_t width;
};
constexpr t_log_field LOG_FIELD_INDEX{0, 5};
constexpr t_log_field LOG_FIELD_TEMP{5, 3};
constexpr t_log_field LOG_FIELD_RAW{8, 8};
constexpr t_log_field LOG_FIELD_CAL{16, 8};

// One decoded line.
struct t_log_record {
    uint32_t index;
    uint16_t temp;       // sign-extended to the 16-bit register value (0xFF83 for -12.5 degC)
    uint32_t raw;
    uint32_t cal_bits;
};

// Writes the 24 characters of a line (no CR LF) to out. Only the low 12 bits of
// temp are written.
void encode_log_line(char* out, uint32_t index, uint16_t temp, uint32_t raw, uint32_t cal_bits);

// Parses `width` (1..8) hexadecimal digits, upper or lower case. False when any
// character is not a hexadecimal digit (bytes above 127 never are).
bool parse_hex(const char* text, int width, uint32_t& value);

// Parses one field of a line that has at least 24 characters.
inline bool parse_log_field(const char* line, t_log_field field, uint32_t& value)
{
    return parse_hex(line + field.pos, field.width, value);
}

// The 12-bit temperature field as a signed number (0xFFF -> -1).
inline int32_t log_temp_signed(uint32_t field)
{
    return (field & 0x800u) ? static_cast<int32_t>(field | 0xFFFFF000u) : static_cast<int32_t>(field);
}

// Decodes a whole line (without line end) as the start-up reader checks it:
// length, index, temperature, raw, calibrated field, index range, in that
// order. Returns LOGRD_OK or the code of the first failed check.
log_read_code decode_log_line(std::string_view line, t_log_record& rec);

// Splits a text held in memory into lines. Line ends are CR LF, LF or a lone
// CR; empty lines are skipped.
class log_line_splitter {
public:
    explicit log_line_splitter(std::string_view text)
        : pos_(text.data()), end_(text.data() + text.size()) {}

    // The next non-empty line, without its line end; false at the end of the text.
    bool next(std::string_view& line)
    {
        for (;;) {
            if (pos_ == end_)
                return false;
            const char* start = pos_;
            // Lines written by the program: 24 characters and CR LF.
            if (end_ - start >= LOG_LINE_STRIDE && start[LOG_LINE_LEN] == '\r'
                && start[LOG_LINE_LEN + 1] == '\n' && no_line_end(start)) {
                pos_ = start + LOG_LINE_STRIDE;
                line = std::string_view(start, LOG_LINE_LEN);
                return true;
            }
            const char* p = start;
            while (p != end_ && *p != '\r' && *p != '\n')
                ++p;
            const char* line_end = p;
            if (p != end_) {
                if (*p == '\r' && p + 1 != end_ && p[1] == '\n')
                    ++p;
                ++p;
            }
            pos_ = p;
            if (line_end != start) {
                line = std::string_view(start, static_cast<size_t>(line_end - start));
                return true;
            }
        }
    }

private:
    static bool no_line_end(const char* p)
    {
        for (int i = 0; i < LOG_LINE_LEN; ++i)
            if (p[i] == '\r' || p[i] == '\n')
                return false;
        return true;
    }

    const char* pos_;
    const char* end_;
};
