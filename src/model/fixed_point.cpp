#include "model/fixed_point.h"

#include "model/regional_separators.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>

QString int_to_fixed(int64_t v, int decimals, QChar sep)
{
    if (decimals <= 0)
        return QString::number(v);
    const bool negative = v < 0;
    // The magnitude as unsigned, so the most negative value has one too.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    QString digits = QString::number(magnitude);
    if (digits.size() < decimals + 1)
        digits = QString(decimals + 1 - digits.size(), u'0') + digits;
    digits.insert(digits.size() - decimals, sep);
    return negative ? u'-' + digits : digits;
}

namespace {

constexpr int MAX_DECIMALS = 17;
constexpr double TWICE_POW10[MAX_DECIMALS + 1] = {2e0, 2e1, 2e2, 2e3, 2e4, 2e5, 2e6, 2e7, 2e8,
                                                  2e9, 2e10, 2e11, 2e12, 2e13, 2e14, 2e15, 2e16, 2e17};

// Whether x lies exactly halfway between two numbers of `decimals` decimals;
// then `units` is the one further from zero, in steps of 10^-decimals.
bool exact_half(double x, int decimals, int64_t& units)
{
    // 2 * x * 10^decimals is an odd integer exactly at a half. Most values
    // fail the cheap test on the rounded product; fma then gives the
    // product's rounding error, so "exactly" means exactly.
    const double twice = x * TWICE_POW10[decimals];
    if (!(std::fabs(twice) < 0x1p52) || twice != std::trunc(twice))
        return false;
    const auto odd = static_cast<int64_t>(twice);
    if ((odd & 1) == 0 || std::fma(x, TWICE_POW10[decimals], -twice) != 0)
        return false;
    units = odd > 0 ? (odd + 1) / 2 : (odd - 1) / 2;
    return true;
}

// units * 10^-decimals into buf; the length.
int units_chars(char* buf, int64_t units, int decimals)
{
    char digits[24];
    const bool negative = units < 0;
    const char* end = std::to_chars(digits, digits + sizeof digits, negative ? -units : units).ptr;
    const int count = static_cast<int>(end - digits);
    const int zeros = std::max(decimals + 1 - count, 0);   // "0.05", not ".05"
    const int total = count + zeros;
    int len = 0;
    if (negative)
        buf[len++] = '-';
    for (int k = 0; k < total; ++k) {
        if (decimals > 0 && k == total - decimals)
            buf[len++] = '.';
        buf[len++] = k < zeros ? '0' : digits[k - zeros];
    }
    return len;
}

}

int fixed_chars(char* buf, double x, int decimals)
{
    decimals = std::clamp(decimals, 0, MAX_DECIMALS);
    int len = 0;
    int64_t units = 0;
    if (exact_half(x, decimals, units)) {
        // std::to_chars rounds a half to the even neighbour.
        len = units_chars(buf, units, decimals);
    } else {
        const auto result = std::to_chars(buf, buf + FIXED_CHARS_MAX, x, std::chars_format::fixed, decimals);
        if (result.ec != std::errc())
            return 0;
        len = static_cast<int>(result.ptr - buf);
    }
    // A value that shows as zero has no sign.
    if (len > 0 && buf[0] == '-' && std::all_of(buf + 1, buf + len, [](char c) { return c == '0' || c == '.'; })) {
        std::copy(buf + 1, buf + len, buf);
        --len;
    }
    return len;
}

std::string fixed_text(double x, int decimals)
{
    char buf[FIXED_CHARS_MAX];
    return std::string(buf, fixed_chars(buf, x, decimals));
}

QString format_fixed(double x, int decimals, QChar sep)
{
    QString text = QString::fromLatin1(fixed_text(x, decimals));
    if (sep != u'.')
        text.replace(u'.', sep);
    return text;
}

bool parse_fixed(const QString& text, int decimals, int64_t& value, QChar sep)
{
    QString digits;
    const qsizetype at = text.indexOf(sep);
    const QString whole = at < 0 ? text : text.left(at);
    const QString typed_fraction = at < 0 ? QString() : text.mid(at + 1);
    if (decimals <= 0) {
        digits = whole;
    } else {
        QString fraction = typed_fraction;
        if (fraction.size() < decimals)
            fraction += QString(decimals - fraction.size(), u'0');
        digits = whole + fraction.left(decimals);
    }
    // A sign, then decimal digits only: no blanks, no second separator, and
    // at least one digit typed ("." or "-" alone is no number).
    const qsizetype first_digit = digits.startsWith(u'-') || digits.startsWith(u'+') ? 1 : 0;
    if (digits.size() <= first_digit || whole.size() + typed_fraction.size() <= first_digit)
        return false;
    // The dropped digits too: "1.2x" or "1.2.3" is no number.
    for (const QChar c : typed_fraction) {
        if (c < u'0' || c > u'9')
            return false;
    }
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
    // Only what can be typed: digits, a leading "-" and one separator.
    const qsizetype digits_from = plain.startsWith(u'-') ? 1 : 0;
    for (qsizetype i = digits_from; i < plain.size(); ++i) {
        if (!plain[i].isDigit() && plain[i] != dec_sep)
            return false;
    }
    if (dec_sep != u'.') {
        // The locale's separator only: a full stop is no decimal point there.
        if (plain.contains(u'.'))
            return false;
        plain.replace(dec_sep, u'.');
    }
    // The C locale takes "," as a group separator unless told not to.
    QLocale c_locale = QLocale::c();
    c_locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double parsed = c_locale.toDouble(plain, &ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}
