#pragma once
// The one range check of numbers the operator enters, with the message that
// tells what is allowed: message 5 ("out of range") followed by the lowest and
// the highest value written as the field shows them, "0.0 .. 100.0". A range
// whose limits are both 0 has no limits.

#include <QString>
#include <cstdint>

// Message 5 followed by the limits with `decimals` decimals (format_fixed).
QString range_text(double lo, double hi, int decimals);

// Empty when lo <= v <= hi (or there are no limits); otherwise the message,
// the limits with `decimals` decimals (format_fixed).
QString range_error(double v, double lo, double hi, int decimals);

// The same for a scaled integer with `decimals` implied decimals (int_to_fixed):
// v, lo and hi are all in steps of 10^-decimals.
QString scaled_range_error(int64_t v, int64_t lo, int64_t hi, int decimals);
