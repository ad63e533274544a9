#include "model/fixed_point.h"

#include "model/regional_separators.h"

#include <QLocale>

#include <cmath>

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

bool parse_fixed(const QString& text, int decimals, int64_t& value)
{
    QString digits;
    const qsizetype sep = text.indexOf(dec_sep);
    if (decimals <= 0) {
        digits = sep < 0 ? text : text.left(sep);
    } else {
        const QString whole = sep < 0 ? text : text.left(sep);
        QString fraction = sep < 0 ? QString() : text.mid(sep + 1);
        if (fraction.size() < decimals)
            fraction += QString(decimals - fraction.size(), u'0');
        digits = whole + fraction.left(decimals);
    }
    // A sign, then decimal digits only: no blanks, no second separator.
    const qsizetype first_digit = digits.startsWith(u'-') || digits.startsWith(u'+') ? 1 : 0;
    if (digits.size() <= first_digit)
        return false;
    for (qsizetype i = first_digit; i < digits.size(); ++i) {
        if (digits[i] < u'0' || digits[i] > u'9')
            return false;
    }
    bool ok = false;
    const qlonglong parsed = digits.toLongLong(&ok);
    if (ok)
        value = parsed;
    return ok;
}

bool parse_float_text(const QString& text, double& value)
{
    QString plain = text.trimmed();
    if (dec_sep != u'.') {
        // The locale's separator only: a full stop is no decimal point there.
        if (plain.contains(u'.'))
            return false;
        plain.replace(dec_sep, u'.');
    }
    bool ok = false;
    const double parsed = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}
