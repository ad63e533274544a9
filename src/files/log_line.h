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
// readers (today's log at start-up and the archive loader) share it. A full
// day has 432000 lines; the hot path decodes a line as three 8-byte words.

#include "model/common_data.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr int LOG_LINE_LEN = 24;        // characters of a line without CR LF
constexpr int LOG_LINE_STRIDE = 26;     // with CR LF, as written
// Highest slot index a reader accepts: the last buffer entry, which
// acquisition never fills.
constexpr uint32_t LOG_MAX_INDEX = SLOTS_PER_DAY;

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
    LOGRD_ORDER = 8,         // slot index not above the one of the line before (a line left out)
};

// What reading the lines of a log file left out. A damaged line (a power cut
// can leave half a line or a run of NUL bytes) and a line whose slot index is
// not above the last one read are left out, and reading goes on with the next
// line, so one damaged byte costs one line and a slot is never read twice.
struct t_log_scan {
    int skipped = 0;                        // lines left out
    log_read_code first_fault = LOGRD_OK;   // why the first of them was

    void skip(log_read_code why)
    {
        if (skipped++ == 0)
            first_fault = why;
    }
    bool operator==(const t_log_scan&) const = default;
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
// character is not a hexadecimal digit (bytes above 127 never are); the value
// is then left alone.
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

namespace log_line_detail {

constexpr uint64_t ones = 0x0101010101010101ull;
constexpr uint64_t high_bits = 0x8080808080808080ull;

// High bit of each byte set where the byte is >= m; bytes must be below 0x80.
constexpr uint64_t bytes_at_least(uint64_t x, uint8_t m) { return (x + ones * (0x80u - m)) & high_bits; }

// Eight hexadecimal characters (the first one most significant) as a number,
// all eight checked and converted at once; false when any is not a digit.
inline bool parse_hex8(const char* text, uint32_t& value)
{
    static_assert(std::endian::native == std::endian::little);
    uint64_t x;
    std::memcpy(&x, text, sizeof x);
    if (x & high_bits)
        return false;
    const uint64_t digit = bytes_at_least(x, '0') & ~bytes_at_least(x, '9' + 1);
    const uint64_t folded = x | (ones * 0x20);   // 'A'..'F' -> 'a'..'f'
    const uint64_t letter = bytes_at_least(folded, 'a') & ~bytes_at_least(folded, 'f' + 1);
    if ((digit | letter) != high_bits)
        return false;
    // Digit value of every byte: low nibble, plus 9 for letters (bit 6 set).
    uint64_t v = (x & (ones * 0x0F)) + ((x >> 6) & ones) * 9;
    // The first character sits in the lowest byte. Join neighbours, the
    // earlier one as the high part: nibbles into bytes, bytes into 16-bit
    // words, words into the result.
    v = ((v << 4) | (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = ((v << 8) | (v >> 16)) & 0x0000FFFF0000FFFFull;
    v = ((v << 16) | (v >> 32)) & 0x00000000FFFFFFFFull;
    value = static_cast<uint32_t>(v);
    return true;
}

}

// Decodes the 24 characters at `line` when all of them are hexadecimal digits
// (index range not checked); false otherwise, and `rec` is then undefined.
inline bool decode_log_fields(const char* line, t_log_record& rec)
{
    uint32_t head;   // index and temperature share the first eight characters
    if (!log_line_detail::parse_hex8(line, head) || !log_line_detail::parse_hex8(line + 8, rec.raw)
        || !log_line_detail::parse_hex8(line + 16, rec.cal_bits))
        return false;
    rec.index = head >> 12;
    rec.temp = static_cast<uint16_t>(log_temp_signed(head & 0xFFF));
    return true;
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

    // The text from the current position on; the start of the next line.
    const char* position() const { return pos_; }
    const char* end() const { return end_; }
    // Steps over a well-formed line of 24 characters and CR LF at the position.
    void skip_written_line() { pos_ += LOG_LINE_STRIDE; }

private:
    const char* pos_;
    const char* end_;
};

// Reads the good lines of a log file held in memory, in file order. A line is
// good when it passes decode_log_line and its slot index is above the one of
// the last good line; every other non-empty line is left out and counted.
class log_record_reader {
public:
    // `after_index`: the slot index the lines must go beyond (-1: none yet),
    // for a reader that continues a file read before.
    explicit log_record_reader(std::string_view text, int64_t after_index = -1)
        : lines_(text), last_(after_index) {}

    // The next good line; false at the end of the text.
    bool next(t_log_record& rec)
    {
        for (;;) {
            // Lines as the program writes them: 24 digits and CR LF. A CR or
            // LF among the 24 characters is no digit, so it takes the general path.
            const char* p = lines_.position();
            if (lines_.end() - p >= LOG_LINE_STRIDE && p[LOG_LINE_LEN] == '\r' && p[LOG_LINE_LEN + 1] == '\n'
                && decode_log_fields(p, rec) && rec.index <= LOG_MAX_INDEX && int64_t(rec.index) > last_) {
                lines_.skip_written_line();
                last_ = rec.index;
                return true;
            }
            std::string_view line;
            if (!lines_.next(line))
                return false;
            log_read_code code = decode_log_line(line, rec);
            if (code == LOGRD_OK && int64_t(rec.index) <= last_)
                code = LOGRD_ORDER;
            if (code == LOGRD_OK) {
                last_ = rec.index;
                return true;
            }
            scan_.skip(code);
        }
    }

    // Where reading stands in the text.
    const char* position() const { return lines_.position(); }
    const t_log_scan& scan() const { return scan_; }
    // Slot index of the last good line (`after_index` before the first).
    int64_t last_index() const { return last_; }

private:
    log_line_splitter lines_;
    int64_t last_;
    t_log_scan scan_;
};

// Hands every good line of a log file held in memory to `store`, in file
// order (log_record_reader), and returns what was left out.
template <typename Store>
t_log_scan for_each_log_record(std::string_view text, Store&& store, int64_t after_index = -1)
{
    log_record_reader reader(text, after_index);
    t_log_record rec;
    while (reader.next(rec))
        store(rec);
    return reader.scan();
}
