/*
 * Formats chart labels and times of day, widening label decimals to the grid step and wrapping
 * seconds into one day.
 */
#include "chart/scale_text.h"

#include "model/regional_separators.h"
#include "model/sample_timing.h"

#include <algorithm>
#include <cmath>

QString h_label_text(double v, int32_t decp_h)
{
    return format_fixed(v, decp_h) + u'%';
}

int32_t h_scale_decimals(double h_grid, int32_t decp_h)
{
    // The grid step is a whole number of hundredths of a percent.
    const int64_t hundredths = std::llround(h_grid * 100.0);
    // A 0.25 % step gives 25 hundredths, not a multiple of ten, so two decimals; a 0.5 % step
    // gives 50, so one.
    const int32_t needed = hundredths % 10 != 0 ? 2 : hundredths % 100 != 0 ? 1 : 0;
    return std::max(decp_h, needed);
}

QString time_of_day_text(int64_t seconds)
{
    // Adding the day back turns a negative remainder into a time before midnight.
    const int64_t s = ((seconds % SECONDS_PER_DAY) + SECONDS_PER_DAY) % SECONDS_PER_DAY;
    const QChar sep = time_sep.isNull() ? QChar(u':') : time_sep;
    return QStringLiteral("%1%2%3%4%5")
        .arg(s / 3600, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(s / 60 % 60, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(s % 60, 2, 10, QChar(u'0'));
}
