/*
 * Builds the operator's out-of-range message, which is message MSG_OUT_OF_RANGE followed by "lo ..
 * hi". It checks both plain doubles and scaled integers. A range with both ends 0 counts as
 * unlimited and never reports an error.
 */
#include "files/range_check.h"

#include "files/texts.h"
#include "model/fixed_point.h"
#include "model/message_numbers.h"

namespace {

QString out_of_range(const QString& low, const QString& high)
{
    return get_msg_text(MSG_OUT_OF_RANGE) + low + QStringLiteral(" .. ") + high;
}

}

QString range_text(double lo, double hi, int decimals)
{
    return out_of_range(format_fixed(lo, decimals), format_fixed(hi, decimals));
}

QString range_error(double v, double lo, double hi, int decimals)
{
    // For example, v = 150 with 0..100 and 1 decimal fails and yields the message with "0.0 ..
    // 100.0". A NaN v also fails, because both comparisons are false.
    if ((lo == 0 && hi == 0) || (lo <= v && v <= hi))
        return {};
    return range_text(lo, hi, decimals);
}

QString scaled_range_error(int64_t v, int64_t lo, int64_t hi, int decimals)
{
    if ((lo == 0 && hi == 0) || (lo <= v && v <= hi))
        return {};
    // The ends are formatted from their integer steps: lo = 1234 with 2 decimals reads as 12.34.
    return out_of_range(int_to_fixed(lo, decimals), int_to_fixed(hi, decimals));
}
