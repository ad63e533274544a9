// The filter settings of a display channel as typed and shown: the Pt1 time
// constant with one decimal (further digits dropped), the screw length as a
// whole number, with either decimal separator.

#include "chart/dsp_chan_text.h"

#include <gtest/gtest.h>

namespace {

// The value counts tenths and is shown with one decimal and the given separator; the sign is kept
// even when the whole part is zero, so -5 gives -0.5.
TEST(ChannelFilterText, Pt1TextIsTenthsWithOneDecimal)
{
    EXPECT_EQ(filt_pt_text(10, u'.'), QStringLiteral("1.0"));
    EXPECT_EQ(filt_pt_text(5, u'.'), QStringLiteral("0.5"));
    EXPECT_EQ(filt_pt_text(0, u'.'), QStringLiteral("0.0"));
    EXPECT_EQ(filt_pt_text(1000, u','), QStringLiteral("100,0"));
    EXPECT_EQ(filt_pt_text(25, u','), QStringLiteral("2,5"));
    EXPECT_EQ(filt_pt_text(-5, u'.'), QStringLiteral("-0.5"));
    EXPECT_EQ(filt_pt_text(-25, u','), QStringLiteral("-2,5"));
}

// Digits past the first decimal are dropped, not rounded, so 2.59 gives 25. Surrounding spaces, a
// sign and a missing whole or decimal part are accepted; the other separator, an exponent, a
// second separator, a bare sign or point, and 99999999 give no value.
TEST(ChannelFilterText, TypedPt1KeepsOneDecimalWithoutRounding)
{
    struct parse_case {
        const char* text;
        QChar sep;
        std::optional<int32_t> tenths;
    };
    const parse_case cases[] = {
        {"2.55", u'.', 25},  {"2.59", u'.', 25},  {"150", u'.', 1500}, {"0.5", u'.', 5},
        {".5", u'.', 5},     {"7.", u'.', 70},    {"100.0", u'.', 1000}, {" 3.1 ", u'.', 31},
        {"-1", u'.', -10},   {"+2", u'.', 20},    {"2,55", u',', 25},  {"2.5", u',', std::nullopt},
        {"", u'.', std::nullopt},     {"abc", u'.', std::nullopt}, {"1.2.3", u'.', std::nullopt},
        {"1e3", u'.', std::nullopt},  {".", u'.', std::nullopt},   {"-", u'.', std::nullopt},
        {"99999999", u'.', std::nullopt},
    };
    for (const parse_case& k : cases)
        EXPECT_EQ(parse_tenths(QString::fromUtf8(k.text), k.sep), k.tenths) << k.text;
}

// Text with a decimal point gives no value.
TEST(ChannelFilterText, ScrewLengthIsAWholeNumber)
{
    EXPECT_EQ(parse_whole(QStringLiteral("7")), 7);
    EXPECT_EQ(parse_whole(QStringLiteral("-3")), -3);
    EXPECT_EQ(parse_whole(QStringLiteral("11")), 11);
    EXPECT_EQ(parse_whole(QStringLiteral("2.5")), std::nullopt);
    EXPECT_EQ(parse_whole(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(parse_whole(QStringLiteral("x")), std::nullopt);
}

// A depth d is shown as the window length 2d+1, so 5 gives 11, and depth 0 gives an empty text.
TEST(ChannelFilterText, MedianDepthAsWindowLength)
{
    EXPECT_EQ(median_length_text(0), QString());
    EXPECT_EQ(median_length_text(1), QStringLiteral("3"));
    EXPECT_EQ(median_length_text(5), QStringLiteral("11"));
}

} // namespace
