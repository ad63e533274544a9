#pragma once
// Numbers as they are written into the files of the settings folder: plain
// decimal integers, and floating-point values with one decimal and the
// regional decimal separator.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// A decimal integer: an optional "+" or "-" and at least one digit, nothing
// else (no blanks), within the signed 32-bit range.
std::optional<int32_t> parse_stored_int(QStringView text);

// A floating-point value written with `dec_sep` as decimal separator: optional
// sign, digits with at most one separator, optional exponent. Values that are
// not finite or do not fit a float are refused.
std::optional<float> parse_stored_float(QStringView text, QChar dec_sep);

// The value with one decimal, `dec_sep` as decimal separator, rounded as
// every number the program shows (format_fixed): 0.25 -> "0.3", -0.04 -> "0.0".
QString format_stored_float(float value, QChar dec_sep);
