#include "model/fixed_point.h"

#include "model/regional_separators.h"

QString int_to_fixed(int64_t v, int decimals)
{
    if (decimals <= 0)
        return QString::number(v);
    const bool negative = v < 0;
    // The magnitude as unsigned, so the most negative value has one too.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    QString digits = QString::number(magnitude);
    if (digits.size() < decimals + 1)
        digits = QString(decimals + 1 - digits.size(), u'0') + digits;
    digits.insert(digits.size() - decimals, dec_sep);
    return negative ? u'-' + digits : digits;
}

QString float_to_text(int decimals, double x)
{
    QString text = QString::number(x, 'f', decimals < 0 ? 0 : decimals);
    if (dec_sep != u'.')
        text.replace(u'.', dec_sep);
    return text;
}
