#include "chart/dsp_chan_text.h"

#include "model/fixed_point.h"

namespace {

// Longest run of digits accepted before the separator; keeps the value far
// inside the 32-bit range.
constexpr int MAX_DIGITS = 7;

}

QString filt_pt_text(int32_t tenths, QChar dec_sep)
{
    return int_to_fixed(tenths, 1, dec_sep);
}

// Both read what the operator typed with the one parser of typed numbers
// (parse_fixed); the boxes add only their length limit and, for whole
// seconds, that there is no separator.
std::optional<int32_t> parse_tenths(const QString& text, QChar dec_sep)
{
    const QString t = text.trimmed();
    const qsizetype sep_at = t.indexOf(dec_sep);
    const qsizetype sign = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
    if ((sep_at < 0 ? t.size() : sep_at) - sign > MAX_DIGITS)
        return std::nullopt;
    int64_t value = 0;
    if (!parse_fixed(t, 1, value, dec_sep))
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<int32_t> parse_whole(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype sign = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
    if (t.size() - sign > MAX_DIGITS || t.contains(u'.') || t.contains(u','))
        return std::nullopt;
    int64_t value = 0;
    if (!parse_fixed(t, 0, value, u'.'))
        return std::nullopt;
    return static_cast<int32_t>(value);
}

QString median_length_text(int32_t filt_med)
{
    return filt_med > 0 ? QString::number(2 * filt_med + 1) : QString();
}
