/*
 * Parses and formats the numbers stored in the settings files, accepting only the exact form that
 * is written. parse_stored_int takes a sign and digits within the signed 32-bit range.
 * parse_stored_float maps the regional separator to "." for std::from_chars and refuses non-finite
 * or out-of-range values. format_stored_float writes one decimal through format_fixed.
 */
#include "files/stored_numbers.h"

#include "model/fixed_point.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {
bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }
}

std::optional<int32_t> parse_stored_int(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i].unicode() - u'0');
        // Checking after each digit keeps the int64 far from overflow. The limit is max + 1 so
        // that "-2147483648" passes and is negated, while "2147483648" fails the check after the
        // loop.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<float> parse_stored_float(QStringView text, QChar dec_sep)
{
    // Map the regional form onto the C form that std::from_chars reads:
    // the separator becomes "."; any other character outside the number
    // syntax ("." under a "," locale, blanks, letters) refuses the text.
    std::string c_form;
    c_form.reserve(text.size());
    bool seen_sep = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == dec_sep) {
            if (seen_sep)
                return std::nullopt;
            seen_sep = true;
            c_form += '.';
        } else if (is_digit(c) || c == u'-' || c == u'+' || c == u'e' || c == u'E') {
            c_form += static_cast<char>(c.unicode());
        } else {
            return std::nullopt;
        }
    }
    const char* first = c_form.data();
    const char* last = first + c_form.size();
    // A "+" is dropped only when a non-sign follows it. Under a "," separator "+1,5" reads as 1.5,
    // while "+" alone or "+-1" is passed on and refused.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;   // from_chars takes no leading "+"
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    // A double beyond the float range, such as 1e39, is refused instead of becoming infinity.
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(value);
}

QString format_stored_float(float value, QChar dec_sep)
{
    return format_fixed(static_cast<double>(value), 1, dec_sep);
}
