// Numbers as the operator types and sees them: reading scaled integers with
// implied decimals and floats, both with the regional decimal separator, and
// the one way every shown number is rounded.

#include "model/fixed_point.h"
#include "model/regional_separators.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct parse_case {
    const char* text;
    int decimals;
    char16_t sep;
    std::optional<int64_t> value;   // nullopt: not a number
};

class ParseFixed : public testing::TestWithParam<parse_case> {
protected:
    void TearDown() override { dec_sep = u'.'; }
};

TEST_P(ParseFixed, ReadsTheScaledInteger)
{
    const parse_case& c = GetParam();
    dec_sep = QChar(c.sep);
    int64_t v = -777;
    const bool ok = parse_fixed(QString::fromUtf8(c.text), c.decimals, v);
    ASSERT_EQ(ok, c.value.has_value()) << c.text;
    if (ok) {
        EXPECT_EQ(v, *c.value) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseFixed,
    testing::Values(
        // One decimal: further digits are dropped, not rounded.
        parse_case{"1.25", 1, u'.', 12}, parse_case{"3", 1, u'.', 30}, parse_case{"-0.5", 1, u'.', -5},
        parse_case{"2.99", 1, u'.', 29}, parse_case{"21.5", 1, u'.', 215},
        // The comma locale: the comma is the separator, the full stop is not.
        parse_case{"12,5", 1, u',', 125}, parse_case{"12.5", 1, u',', std::nullopt},
        // No decimals: the fraction is cut off.
        parse_case{"7.9", 0, u'.', 7}, parse_case{"100", 0, u'.', 100},
        // Two decimals.
        parse_case{"-0.01", 2, u'.', -1}, parse_case{"3.6", 2, u'.', 360},
        // Not numbers.
        parse_case{"abc", 1, u'.', std::nullopt}, parse_case{"1.2.3", 2, u'.', std::nullopt},
        parse_case{"", 0, u'.', std::nullopt}, parse_case{"1 2", 0, u'.', std::nullopt},
        parse_case{"99999999999999999999", 0, u'.', std::nullopt},
        // Only digits after the separator, dropped ones too; at least one digit.
        parse_case{"1.2.3", 1, u'.', std::nullopt}, parse_case{"1.2x", 1, u'.', std::nullopt},
        parse_case{"7.9x", 0, u'.', std::nullopt}, parse_case{".5", 1, u'.', 5},
        parse_case{".", 1, u'.', std::nullopt}, parse_case{"-", 1, u'.', std::nullopt},
        parse_case{"1,000", 0, u'.', std::nullopt}));

TEST(ParseFloatText, UsesOnlyTheLocaleSeparator)
{
    double v = 0;
    dec_sep = u',';
    EXPECT_TRUE(parse_float_text(QStringLiteral("12,5"), v));
    EXPECT_DOUBLE_EQ(v, 12.5);
    EXPECT_FALSE(parse_float_text(QStringLiteral("12.5"), v));
    dec_sep = u'.';
    EXPECT_TRUE(parse_float_text(QStringLiteral("-0.25"), v));
    EXPECT_DOUBLE_EQ(v, -0.25);
    EXPECT_FALSE(parse_float_text(QStringLiteral("12,5"), v));
    EXPECT_FALSE(parse_float_text(QStringLiteral("x"), v));
    EXPECT_FALSE(parse_float_text(QStringLiteral("inf"), v));
    EXPECT_FALSE(parse_float_text(QStringLiteral("nan"), v));
}

// A pasted number obeys the rules of a typed one: digits, a leading "-" and
// one decimal separator, nothing the key filter would refuse.
TEST(ParseFloatText, RefusesWhatCannotBeTyped)
{
    double v = -1;
    dec_sep = u'.';
    for (const char* text : {"1e1", "1E1", "+5", "0x10", "1-2", "--1", "1.5e-3"})
        EXPECT_FALSE(parse_float_text(QString::fromLatin1(text), v)) << text << " read as " << v;
    EXPECT_TRUE(parse_float_text(QStringLiteral(" -12.5 "), v));
    EXPECT_DOUBLE_EQ(v, -12.5);
}

// Thousands separators are not part of a typed number: on a "." locale a
// pasted "0,050" is refused instead of read as 50 (and likewise "." on a ","
// locale).
TEST(ParseFloatText, RefusesGroupSeparators)
{
    double v = -1;
    dec_sep = u'.';
    for (const char* text : {"0,050", "1,000", "1,000.5", "12,5"})
        EXPECT_FALSE(parse_float_text(QString::fromLatin1(text), v)) << text << " read as " << v;
    dec_sep = u',';
    for (const char* text : {"0.050", "1.000,5"})
        EXPECT_FALSE(parse_float_text(QString::fromLatin1(text), v)) << text << " read as " << v;
    EXPECT_TRUE(parse_float_text(QStringLiteral("0,050"), v));
    EXPECT_DOUBLE_EQ(v, 0.05);
    dec_sep = u'.';
}

// One rounding rule for every shown number: the nearest, an exact half away
// from zero, and no sign on a value that shows as zero.
TEST(FormatFixed, RoundsHalvesAwayFromZeroAndShowsNoNegativeZero)
{
    struct row {
        double value;
        int decimals;
        const char* expected;
    };
    const row rows[] = {
        {12.5, 0, "13"},   {13.5, 0, "14"},    {-12.5, 0, "-13"},   {0.5, 0, "1"},
        {-0.5, 0, "-1"},   {12.25, 1, "12.3"}, {-0.25, 1, "-0.3"},  {2.675, 2, "2.67"},   // 2.675 lies below the half
        {0.15, 1, "0.1"},  {1.0625, 3, "1.063"}, {-0.04, 1, "0.0"}, {-0.0, 1, "0.0"},
        {-0.4, 0, "0"},    {-1e-9, 2, "0.00"}, {33.37, 1, "33.4"},  {480001.0, 0, "480001"},
        {-12.34, 1, "-12.3"}, {7.0, 2, "7.00"}, {99.95, 1, "100.0"}, // 99.95 is above the half in binary
        {0.0625, 3, "0.063"}, {-0.0625, 3, "-0.063"}, {0.125, 2, "0.13"}, {1048574.5, 0, "1048575"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(fixed_text(r.value, r.decimals), std::string(r.expected)) << r.value;
        EXPECT_EQ(format_fixed(r.value, r.decimals, u'.'), QString::fromLatin1(r.expected));
    }
    EXPECT_EQ(format_fixed(12.25, 1, u','), QStringLiteral("12,3"));
    dec_sep = u',';
    EXPECT_EQ(format_fixed(-0.25, 2), QStringLiteral("-0,25"));
    dec_sep = u'.';
}

TEST(FixedPointText, RoundTripsThroughParse)
{
    dec_sep = u',';
    for (int64_t v : {int64_t(0), int64_t(5), int64_t(-5), int64_t(215), int64_t(65535), int64_t(-32768)}) {
        for (int d : {0, 1, 2}) {
            int64_t back = 0;
            ASSERT_TRUE(parse_fixed(int_to_fixed(v, d), d, back)) << v << " " << d;
            EXPECT_EQ(back, v);
        }
    }
    dec_sep = u'.';
}

}
