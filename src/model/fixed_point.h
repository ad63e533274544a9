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
