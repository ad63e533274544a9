#pragma once
// The text of a chart's data export: one line per sample instant of the view
// that has a value in at least one exported channel, one field per channel.
//
//   Time<fs>tag 1<fs>tag 2<fs>CR LF
//   08:00:00<dp>40<fs>12<dp>5<fs><fs>CR LF        (channel 2 without a value)
//
// Every line ends with the field separator and CR LF. A field that holds the
// field separator, a double quote or a line break (a tag, or a number whose
// decimal point is the field separator) is put in double quotes, its double
// quotes doubled; every other field is written bare. The file is 7-bit ASCII;
// a character outside it (in a tag or a typed separator) becomes "?".
//
// The builder does not know where the samples come from: the chart hands it a
// sample source, so the same code serves the live and the off-line chart and
// tests can feed it a table.

#include <QByteArray>
#include <QChar>
#include <QString>

#include <cstdint>
#include <vector>

// Items of the export setup boxes that stand for a separator rather than
// being one. An empty stored text counts as "(default)".
inline constexpr char16_t EXP_SEP_DEFAULT[] = u"(default)";
inline constexpr char16_t EXP_SEP_TAB[] = u"(TAB)";
inline constexpr char16_t EXP_SEP_SPACE[] = u"(space)";

// The decimal point of an export: the locale's decimal separator for
// "(default)" or an empty text, otherwise the stored text whatever its length.
QString effective_decimal_point(const QString& stored, QChar locale_dec_sep);
// The field separator: the locale's list separator for "(default)" or empty,
// a tab for "(TAB)", a blank for "(space)", otherwise the stored text.
QString effective_field_separator(const QString& stored, QChar locale_list_sep);

// One exported channel.
struct t_csv_channel {
    int32_t slot = 0;        // channel slot 0..7, handed back to the sample source
    QString tag;             // column heading
    int32_t meas_mode = 0;   // 0 scaled, 1 raw, 2 temperature, 3..6 digital input 1..4
};

struct t_csv_format {
    QString dp;              // decimal point (effective_decimal_point)
    QString fs;              // field separator (effective_field_separator)
    QChar time_sep = u':';   // between hours, minutes and seconds
    int32_t decp_h = 1;      // decimals of scaled values
};

// Where the values come from: true and the value, in the chart's units, when
// channel `slot` has a value at sample index `idx`.
class csv_sample_source {
public:
    virtual ~csv_sample_source() = default;
    virtual bool sample(int32_t slot, int32_t idx, float& value) const = 0;
};

// Time text of sample index idx (5 per second): "hh:nn:ss" with time_sep, then
// dp, then the fifth of the second as "00", "20", "40", "60" or "80".
QString csv_time_text(int32_t idx, QChar time_sep, const QString& dp);

// Value text by measurement mode (fixed_text, as on the chart): scaled with
// decp_h decimals, raw with none, temperature with one, digital inputs "OFF"
// for 0 and "ON" otherwise; the decimal point is dp. Never quoted.
QString csv_value_text(int32_t meas_mode, int32_t decp_h, float value, const QString& dp);

// The whole file for sample indices first..last (both included, ascending),
// channels in the given order.
QByteArray build_csv(const t_csv_format& format, const std::vector<t_csv_channel>& channels,
                     int32_t first, int32_t last, const csv_sample_source& source);

// text in 7-bit ASCII; every character outside it (a surrogate pair counts as
// one) becomes "?".
QByteArray to_ascii_text(const QString& text);
