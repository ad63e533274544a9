#include "chart/dsp_chan_text.h"

namespace {

// Longest run of digits accepted before the separator; keeps the value far
// inside the 32-bit range.
constexpr int MAX_DIGITS = 7;

}

QString filt_pt_text(int32_t tenths, QChar dec_sep)
{
    const int32_t whole = tenths / 10;
    const int32_t tenth = (tenths < 0 ? -tenths : tenths) % 10;
    QString text = QString::number(whole) + dec_sep + QString::number(tenth);
    if (tenths < 0 && whole == 0)
        text.prepend(u'-');
    return text;
}

std::optional<int32_t> parse_tenths(const QString& text, QChar dec_sep)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    int32_t whole = 0;
    int digits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        if (++digits > MAX_DIGITS)
            return std::nullopt;
        whole = whole * 10 + (t[i++].unicode() - u'0');
    }
    int32_t tenth = 0;
    int decimals = 0;
    if (i < t.size() && t[i] == dec_sep) {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            if (decimals == 0)
                tenth = t[i].unicode() - u'0';
            ++decimals;
            ++i;
        }
    }
    if (i != t.size() || digits + decimals == 0)
        return std::nullopt;
    const int32_t value = whole * 10 + tenth;
    return negative ? -value : value;
}

std::optional<int32_t> parse_whole(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    int32_t value = 0;
    int digits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        if (++digits > MAX_DIGITS)
            return std::nullopt;
        value = value * 10 + (t[i++].unicode() - u'0');
    }
    if (i != t.size() || digits == 0)
        return std::nullopt;
    return negative ? -value : value;
}

QString median_length_text(int32_t filt_med)
{
    return filt_med > 0 ? QString::number(2 * filt_med + 1) : QString();
}
