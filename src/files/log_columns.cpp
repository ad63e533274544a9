#include "files/log_columns.h"

namespace log_columns_detail {

namespace {

// Two columns' characters of `n` lines as the bytes they spell (the first
// column the high nibble), and whether one was no hexadecimal digit. Written
// without branches and over a fixed count when it can be, so that the
// compiler makes it a loop over vectors of characters.
template <size_t N>
bool spell_bytes(const uint8_t* __restrict high, const uint8_t* __restrict low, uint8_t* __restrict out,
                 size_t n = N)
{
    const auto nibble = [](uint8_t c, uint8_t& not_hex) {
        const uint8_t digit = uint8_t(c - '0');
        const uint8_t letter = uint8_t((c | 0x20) - 'a');   // upper or lower case
        const bool is_digit = digit < 10;
        const bool is_letter = letter < 6;
        not_hex |= uint8_t(!(is_digit | is_letter));
        return uint8_t((is_digit ? digit : uint8_t(letter + 10)) & 0xF);
    };
    uint8_t not_hex = 0;
    for (size_t k = 0; k < (N ? N : n); ++k)
        out[k] = uint8_t(nibble(high[k], not_hex) << 4 | nibble(low[k], not_hex));
    return not_hex != 0;
}

}

uint32_t decode_field(const char* columns, size_t lines, size_t line, size_t n, int first, int width, uint32_t* out)
{
    // Eight characters are four bytes, spelt column pair by column pair and
    // then joined, most significant first.
    uint8_t bytes[4][BLOCK];
    bool not_hex = false;
    const auto column = [&](int j) { return reinterpret_cast<const uint8_t*>(columns + size_t(j) * lines + line); };
    for (int b = 0; b < width / 2; ++b)
        not_hex |= n == BLOCK ? spell_bytes<BLOCK>(column(first + 2 * b), column(first + 2 * b + 1), bytes[b])
                              : spell_bytes<0>(column(first + 2 * b), column(first + 2 * b + 1), bytes[b], n);
    for (size_t k = 0; k < n; ++k)
        out[k] = uint32_t(bytes[0][k]) << 24 | uint32_t(bytes[1][k]) << 16 | uint32_t(bytes[2][k]) << 8 | bytes[3][k];
    return not_hex ? NOT_HEX : 0;
}

bool column_is(const char* columns, size_t lines, size_t line, size_t n, int column, char c)
{
    const char* at = columns + size_t(column) * lines + line;
    bool all = true;
    for (size_t k = 0; k < n; ++k)
        all &= at[k] == c;
    return all;
}

}
