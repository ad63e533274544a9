/*
 * Builds the byte-to-digit lookup table and provides the per-character side of the line codec. It
 * writes fixed-width upper-case hex fields and parses hex digits one at a time. When the
 * eight-at-a-time decoder rejects a line, it finds which check failed first.
 */
#include "files/log_line.h"

#include <array>

namespace {

constexpr uint8_t not_hex = 0xFF;

constexpr std::array<uint8_t, 256> make_hex_table()
{
    std::array<uint8_t, 256> t{};
    // Every byte starts as not_hex; only the 22 digit characters get values 0 to 15.
    for (auto& v : t)
        v = not_hex;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        t[c] = static_cast<uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        t[c] = static_cast<uint8_t>(c - 'a' + 10);
    return t;
}

constexpr std::array<uint8_t, 256> hex_value = make_hex_table();
constexpr char hex_digit[] = "0123456789ABCDEF";

inline void put_hex(char* out, uint32_t value, int width)
{
    // Writes from the last character backwards, low nibble first; bits above width * 4 are
    // dropped, so 0x1234 in width 3 gives "234".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = hex_digit[value & 0xF];
        value >>= 4;
    }
}

}

void encode_log_line(char* out, uint32_t index, uint16_t temp, uint32_t raw, uint32_t cal_bits)
{
    put_hex(out + LOG_FIELD_INDEX.pos, index, LOG_FIELD_INDEX.width);
    put_hex(out + LOG_FIELD_TEMP.pos, temp & 0xFFFu, LOG_FIELD_TEMP.width);
    put_hex(out + LOG_FIELD_RAW.pos, raw, LOG_FIELD_RAW.width);
    put_hex(out + LOG_FIELD_CAL.pos, cal_bits, LOG_FIELD_CAL.width);
}

bool parse_hex(const char* text, int width, uint32_t& value)
{
    uint32_t v = 0;
    uint8_t bad = 0;
    for (int i = 0; i < width; ++i) {
        const uint8_t d = hex_value[static_cast<unsigned char>(text[i])];
        bad |= d;   // only the not_hex marker has the high bit set
        v = (v << 4) | (d & 0xF);
    }
    // A single test after the loop: any bad character leaves bit 7 set in bad, and value is
    // written only when all digits were good.
    if (bad & 0x80)
        return false;
    value = v;
    return true;
}

log_read_code decode_log_line(std::string_view line, t_log_record& rec)
{
    if (line.size() != static_cast<size_t>(LOG_LINE_LEN))
        return LOGRD_LENGTH;
    const char* p = line.data();
    if (decode_log_fields(p, rec))
        return rec.index > LOG_MAX_INDEX ? LOGRD_INDEX_RANGE : LOGRD_OK;
    // Some field is bad: find the first one.
    uint32_t temp = 0;
    // Field by field in line order, so the returned code names the first bad field; rec may
    // already be partly overwritten by then.
    if (!parse_log_field(p, LOG_FIELD_INDEX, rec.index))
        return LOGRD_INDEX;
    if (!parse_log_field(p, LOG_FIELD_TEMP, temp))
        return LOGRD_TEMP;
    if (!parse_log_field(p, LOG_FIELD_RAW, rec.raw))
        return LOGRD_RAW;
    if (!parse_log_field(p, LOG_FIELD_CAL, rec.cal_bits))
        return LOGRD_CAL;
    if (rec.index > LOG_MAX_INDEX)
        return LOGRD_INDEX_RANGE;
    rec.temp = static_cast<uint16_t>(log_temp_signed(temp));
    return LOGRD_OK;
}
