#include "chart/csv_export.h"

#include "model/fixed_point.h"
#include "model/sample_timing.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr char LINE_END[] = "\r\n";
constexpr int MAX_DECIMALS = 9;

// The separators and the time separator, already in the file's encoding.
struct ascii_format {
    std::string dp;
    std::string fs;
    std::string time_sep;
    int decimals_h = 1;
    // Whether a time or a number can hold the field separator, a double
    // quote or a line break at all; mostly not, and then they are not searched.
    bool numbers_may_split = false;
};

// The text is built in a std::string: a full day has millions of small
// pieces, and its appends are inline.
using text_buffer = std::string;

std::string ascii_of(const QString& text)
{
    return to_ascii_text(text).toStdString();
}

void append_two_digits(text_buffer& out, int v)
{
    const char digits[2] = {char('0' + v / 10), char('0' + v % 10)};
    out.append(digits, 2);
}

void append_time(text_buffer& out, int32_t idx, const ascii_format& f)
{
    // Times past midnight wrap to 00, as on the chart's time labels.
    const int seconds = (idx / SAMPLES_PER_SECOND) % SECONDS_PER_DAY;
    append_two_digits(out, seconds / 3600);
    out.append(f.time_sep);
    append_two_digits(out, seconds / 60 % 60);
    out.append(f.time_sep);
    append_two_digits(out, seconds % 60);
    out.append(f.dp);
    append_two_digits(out, idx % SAMPLES_PER_SECOND * (SAMPLE_PERIOD_MS / 10));   // hundredths
}

// The number as the chart shows it (fixed_text), with dp for the point.
void append_fixed(text_buffer& out, double value, int decimals, const std::string& dp)
{
    char buf[FIXED_CHARS_MAX];
    const int len = fixed_chars(buf, value, decimals);
    const char* end = buf + len;
    const char* point = std::find(static_cast<const char*>(buf), end, '.');
    out.append(buf, point - buf);
    if (point != end) {
        out.append(dp);
        out.append(point + 1, end - point - 1);
    }
}

// A field that holds the field separator, a double quote or a line break is
// written in double quotes with its double quotes doubled, so a spreadsheet
// reads it as one field; every other field stays as it is. `start` is where
// the field begins in out.
void quote_if_needed(text_buffer& out, size_t start, const ascii_format& f)
{
    const std::string_view field = std::string_view(out).substr(start);
    const bool has_fs = !f.fs.empty() && field.find(f.fs) != std::string_view::npos;
    if (!has_fs && field.find_first_of("\"\r\n") == std::string_view::npos)
        return;
    std::string quoted;
    quoted.reserve(field.size() + 2);
    quoted += '"';
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    out.replace(start, std::string::npos, quoted);
}

void append_value(text_buffer& out, int32_t meas_mode, float value, const ascii_format& f)
{
    switch (meas_mode) {
    case 0:
        append_fixed(out, value, f.decimals_h, f.dp);
        break;
    case 1:
        append_fixed(out, value, 0, f.dp);
        break;
    case 2:
        append_fixed(out, value, 1, f.dp);
        break;
    default:   // digital inputs 1..4
        out.append(value == 0.0f ? "OFF" : "ON");
        break;
    }
}

ascii_format encode(const t_csv_format& format)
{
    ascii_format f;
    f.dp = ascii_of(format.dp);
    f.fs = ascii_of(format.fs);
    f.time_sep = ascii_of(QString(format.time_sep));
    f.decimals_h = std::clamp(format.decp_h, 0, MAX_DECIMALS);
    const std::string number_chars = "0123456789-ONF" + f.dp + f.time_sep;
    f.numbers_may_split = f.fs.find_first_of(number_chars) != std::string::npos ||
                          number_chars.find_first_of("\"\r\n") != std::string::npos;
    return f;
}

}

QString effective_decimal_point(const QString& stored, QChar locale_dec_sep)
{
    if (stored.isEmpty() || stored == QStringView(EXP_SEP_DEFAULT))
        return QString(locale_dec_sep);
    return stored;
}

QString effective_field_separator(const QString& stored, QChar locale_list_sep)
{
    if (stored.isEmpty() || stored == QStringView(EXP_SEP_DEFAULT))
        return QString(locale_list_sep);
    if (stored == QStringView(EXP_SEP_TAB))
        return QStringLiteral("\t");
    if (stored == QStringView(EXP_SEP_SPACE))
        return QStringLiteral(" ");
    return stored;
}

QByteArray to_ascii_text(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            out.append(char(c.unicode()));
            continue;
        }
        out.append('?');
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return out;
}

QString csv_time_text(int32_t idx, QChar time_sep, const QString& dp)
{
    t_csv_format format;
    format.dp = dp;
    format.time_sep = time_sep;
    text_buffer out;
    append_time(out, idx, encode(format));
    return QString::fromStdString(out);
}

QString csv_value_text(int32_t meas_mode, int32_t decp_h, float value, const QString& dp)
{
    t_csv_format format;
    format.dp = dp;
    format.decp_h = decp_h;
    text_buffer out;
    append_value(out, meas_mode, value, encode(format));
    return QString::fromStdString(out);
}

QByteArray build_csv(const t_csv_format& format, const std::vector<t_csv_channel>& channels,
                     int32_t first, int32_t last, const csv_sample_source& source)
{
    const ascii_format f = encode(format);

    text_buffer out;
    out.append("Time");
    out.append(f.fs);
    for (const t_csv_channel& chan : channels) {
        const size_t start = out.size();
        out.append(ascii_of(chan.tag));
        quote_if_needed(out, start, f);
        out.append(f.fs);
    }
    out.append(LINE_END);
    first = std::max(first, 0);   // an empty view is -1..-1
    if (channels.empty() || last < first)
        return QByteArray::fromStdString(out);

    // A guess of a line's length, so a full day needs few reallocations.
    const size_t line_guess = 16 + channels.size() * (10 + f.fs.size());
    out.reserve(out.size() + (size_t(last) - size_t(first) + 1) * line_guess);

    for (int32_t idx = first; idx <= last; ++idx) {
        // The line is written as if it had a value and taken back if not.
        const size_t line_start = out.size();
        append_time(out, idx, f);
        if (f.numbers_may_split)
            quote_if_needed(out, line_start, f);
        out.append(f.fs);
        bool found = false;
        for (const t_csv_channel& chan : channels) {
            float value;
            if (source.sample(chan.slot, idx, value)) {
                found = true;
                const size_t start = out.size();
                append_value(out, chan.meas_mode, value, f);
                if (f.numbers_may_split)
                    quote_if_needed(out, start, f);
            }
            out.append(f.fs);
        }
        if (found)
            out.append(LINE_END);
        else
            out.resize(line_start);
    }
    return QByteArray::fromStdString(out);
}
