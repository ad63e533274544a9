#pragma once
// Numbers as the operator sees them: scaled integers with implied decimals and
// floats with a fixed number of decimals, both with the regional decimal
// separator dec_sep. Every number the program shows (chart labels, pointer
// values, the status group, editor fields) and the CSV export is written by
// format_fixed / fixed_text, so they round alike; everything the operator
// types is read by parse_fixed or parse_float_text. Numbers in the program's
// own files are read by parse_stored_float (files/stored_numbers.h).

#include "model/regional_separators.h"

#include <QString>
#include <cstdint>
#include <string>

// v with `decimals` implied decimals: 215 and 1 give "21.5", -5 and 1 give
// "-0.5", -1 and 2 give "-0.01". decimals <= 0 gives plain decimal. `sep`
// is the point.
QString int_to_fixed(int64_t v, int decimals, QChar sep = dec_sep);

// x with exactly `decimals` (0..17) decimals and "." as the point, rounded to
// the nearest; an exact half rounds away from zero (12.5 -> "13", -0.25 with
// one decimal -> "-0.3"), and a value that shows as zero has no sign
// (-0.04 -> "0.0").
std::string fixed_text(double x, int decimals);

// The longest text fixed_chars writes (a double with 17 decimals).
inline constexpr int FIXED_CHARS_MAX = 400;

// fixed_text into buf (FIXED_CHARS_MAX characters), for writers of many
// numbers; the length.
int fixed_chars(char* buf, double x, int decimals);

// fixed_text with `sep` for the point.
QString format_fixed(double x, int decimals, QChar sep = dec_sep);

// Reads a scaled integer the operator typed or pasted, with `decimals` implied
// decimals: the part before `sep` and exactly the first `decimals` digits
// after it (missing digits count as 0, further digits are dropped, not
// rounded). With decimals <= 0 the fraction is dropped. So with 1 decimal
// "1.25", "3", ".5" and "-0.5" give 12, 30, 5 and -5. False when there is no
// digit at all or the result is not a signed decimal 64-bit integer.
//
// The program's own files are read by parse_stored_float and
// parse_stored_int (files/stored_numbers.h) instead: a file holds exactly
// what the program wrote, so its reader takes that form and nothing else,
// with the separator the file was written with, and rounds nothing away,
// where operator input is cut to the field's decimals and read with the
// separator of the running desktop.
bool parse_fixed(const QString& text, int decimals, int64_t& value, QChar sep = dec_sep);

// Reads a floating-point number the operator typed or pasted, written with
// dec_sep: an optional "-", then digits with at most one dec_sep, and nothing
// else: what the number boxes let the operator type. A pasted text obeys the
// same rule, so an exponent ("1e1" is no 10), a "+" or a group separator
// ("0,050" with "." as the decimal separator is no number, not 50) is
// refused. False when the text is not such a number.
bool parse_float_text(const QString& text, double& value);
