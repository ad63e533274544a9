#pragma once
// Decoding a day log kept by columns (log_gzip.h) straight from its columns:
// byte j of line r sits at columns[j * lines + r]. Each field is decoded
// column by column over a block of lines, a sequential pass per column, so
// the lines need not be put together again and parsed one by one. A day as
// the program writes it (every line 24 digits and CR LF, slot indices rising
// and within range) is decoded this way; any other is read as lines
// (log_record_reader), which knows how to leave a damaged line out.

#include "files/log_gzip.h"
#include "files/log_line.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Decodes `lines` lines held by columns, handing every record to `store` in
// file order. False at the first block holding a line that is not as the
// program writes it; `store` has then been called for the blocks before it,
// and the caller reads the day as lines instead. Of the raw word, the
// calibrated value and the line ends, only those in `wanted` (log_gzip.h's
// COLS_*) are decoded and checked: a group a reader left out holds "0"
// digits, and its field is handed over as 0 without the work.
template <typename Store>
bool for_each_column_record(const char* columns, size_t lines, Store&& store, unsigned wanted = COLS_ALL);

namespace log_columns_detail {

inline constexpr size_t BLOCK = 2048;
// Set in what decode_field returns when a character is no hexadecimal digit.
inline constexpr uint32_t NOT_HEX = 0x100;

// The field of characters [first, first + width) (width 8) of `n` lines
// (up to BLOCK) from `line` on; returns NOT_HEX when one was no digit.
uint32_t decode_field(const char* columns, size_t lines, size_t line, size_t n, int first, int width, uint32_t* out);

// True when column `column` holds `c` in `n` lines from `line` on.
bool column_is(const char* columns, size_t lines, size_t line, size_t n, int column, char c);

}

template <typename Store>
bool for_each_column_record(const char* columns, size_t lines, Store&& store, unsigned wanted)
{
    using namespace log_columns_detail;
    uint32_t head[BLOCK];   // index and temperature, like the line decoder
    uint32_t raw[BLOCK];
    uint32_t cal[BLOCK];
    int64_t last = -1;
    for (size_t line = 0; line < lines; line += BLOCK) {
        const size_t n = std::min(BLOCK, lines - line);
        uint32_t seen = decode_field(columns, lines, line, n, 0, 8, head);
        if (wanted & COLS_RAW)
            seen |= decode_field(columns, lines, line, n, LOG_FIELD_RAW.pos, LOG_FIELD_RAW.width, raw);
        else
            std::fill_n(raw, n, 0u);
        if (wanted & COLS_CAL)
            seen |= decode_field(columns, lines, line, n, LOG_FIELD_CAL.pos, LOG_FIELD_CAL.width, cal);
        else
            std::fill_n(cal, n, 0u);
        if ((seen & NOT_HEX)
            || ((wanted & COLS_ENDS)
                && (!column_is(columns, lines, line, n, LOG_LINE_LEN, '\r')
                    || !column_is(columns, lines, line, n, LOG_LINE_LEN + 1, '\n'))))
            return false;
        for (size_t k = 0; k < n; ++k) {
            const uint32_t index = head[k] >> 12;
            if (index > LOG_MAX_INDEX || int64_t(index) <= last)
                return false;
            last = index;
            store(t_log_record{index, uint16_t(log_temp_signed(head[k] & 0xFFF)), raw[k], cal[k]});
        }
    }
    return true;
}
