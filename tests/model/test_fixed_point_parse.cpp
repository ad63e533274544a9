// Reading numbers as the operator types them: scaled integers with implied
// decimals and floats, both with the regional decimal separator.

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
        parse_case{"99999999999999999999", 0, u'.', std::nullopt}));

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
