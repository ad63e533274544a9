#include "chart/scale_text.h"

#include "model/regional_separators.h"

#include <algorithm>

QString h_label_text(double v, int32_t decp_h)
{
    return format_fixed(v, decp_h) + u'%';
}

QString time_of_day_text(int64_t seconds)
{
    constexpr int64_t DAY = 86400;
    const int64_t s = ((seconds % DAY) + DAY) % DAY;
    const QChar sep = time_sep.isNull() ? QChar(u':') : time_sep;
    return QStringLiteral("%1%2%3%4%5")
        .arg(s / 3600, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(s / 60 % 60, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(s % 60, 2, 10, QChar(u'0'));
}
