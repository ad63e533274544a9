#pragma once
// Numbers as the operator sees them: scaled integers with implied decimals and
// floats with a fixed number of decimals, both with the regional decimal
// separator dec_sep.

#include <QString>
#include <cstdint>

// v with `decimals` implied decimals: 215 and 1 give "21.5", -5 and 1 give
// "-0.5", -1 and 2 give "-0.01". decimals <= 0 gives plain decimal.
QString int_to_fixed(int64_t v, int decimals);

// x with exactly `decimals` decimals ("%1.<d>f").
QString float_to_text(int decimals, double x);

// Reads a scaled integer with `decimals` implied decimals: the part before
// dec_sep and exactly the first `decimals` digits after it (missing digits
// count as 0, further digits are dropped, not rounded). With decimals <= 0
// the fraction is dropped. So with 1 decimal "1.25", "3" and "-0.5" give 12,
// 30 and -5. False when the result is not a signed decimal 64-bit integer.
bool parse_fixed(const QString& text, int decimals, int64_t& value);

// Reads a floating-point number written with dec_sep. False when the text is
// not a finite number.
bool parse_float_text(const QString& text, double& value);
