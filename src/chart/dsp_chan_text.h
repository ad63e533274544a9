#pragma once
// A display channel's filter settings as the operator reads and types them:
// the Pt1 time constant in seconds with one decimal, the median depth as the
// window length. The decimal separator is the regional one.

#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>

constexpr int FILT_PT_MAX = 1000;      // Pt1: 0.0 .. 100.0 s, in tenths
constexpr int FILT_SCREW_MAX = 10;     // screw filter: 0 .. 10 s

// Tenths as a number with one decimal: 10 -> "1.0", 5 -> "0.5".
QString filt_pt_text(int32_t tenths, QChar dec_sep);

// A number read to one decimal: "2.55" -> 25 (further digits are
// dropped, not rounded), "150" -> 1500, "-1" -> -10. Empty when the text is
// not a number (no digit, letters, a second separator). The value is not
// range-checked; texts too long to be a filter setting are refused.
std::optional<int32_t> parse_tenths(const QString& text, QChar dec_sep);

// A whole number with an optional sign; empty when the text is not one.
std::optional<int32_t> parse_whole(const QString& text);

// The median depth item index as a window length: 0 -> empty (the caller
// shows the list's "Off"), k -> 2k + 1.
QString median_length_text(int32_t filt_med);
