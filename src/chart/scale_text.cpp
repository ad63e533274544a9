#include "chart/scale_text.h"

#include "model/regional_separators.h"
#include "model/sample_timing.h"

#include <algorithm>

QString format_fixed(double v, int decimals)
{
    QString text = QString::number(v, 'f', decimals);
    if (text.startsWith(u'-')) {
        const bool shows_zero =
            std::all_of(text.cbegin() + 1, text.cend(), [](QChar c) { return c == u'0' || c == u'.'; });
        if (shows_zero)
            text.remove(0, 1);
    }
    if (dec_sep != u'.')
        text.replace(u'.', dec_sep);
    return text;
}

QString h_label_text(double v, int32_t decp_h)
{
    return format_fixed(v, decp_h) + u'%';
}

QString time_of_day_text(int64_t seconds)
{
    const int64_t s = ((seconds % SECONDS_PER_DAY) + SECONDS_PER_DAY) % SECONDS_PER_DAY;
    const QChar sep = time_sep.isNull() ? QChar(u':') : time_sep;
    return QStringLiteral("%1%2%3%4%5")
        .arg(s / 3600, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(s / 60 % 60, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(s % 60, 2, 10, QChar(u'0'));
}
