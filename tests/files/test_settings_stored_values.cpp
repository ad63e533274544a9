// The values of the settings file one by one: which texts can be stored, and
// how integers and floating-point values are written and read.

#include "files/stored_numbers.h"
#include "files/stored_text.h"

#include <gtest/gtest.h>

namespace {

// Each case says whether the text may be stored as it is, and what make_storable_text turns it
// into. Every refused UTF-16 unit becomes one '~', so the surrogate pair of the emoji becomes
// "~~".
TEST(StoredText, RefusesBarEndMarkAndCharactersAboveLatin1)
{
    // Latin-1 letters and signs (Ö, ÿ, ©) and a trailing backslash pass unchanged. The bar, the
    // 0x1A end mark and anything above U+00FF are replaced.
    const struct { QString text; bool storable; QString stored; } cases[] = {
        {"Dryer 1", true, "Dryer 1"},
        {"", true, ""},
        {QString::fromUtf8("Ölmühle ÿ ©"), true, QString::fromUtf8("Ölmühle ÿ ©")},
        {"/srv/quil/logs\\", true, "/srv/quil/logs\\"},
        {"a|b", false, "a~b"},
        {QString("a\x1A" "b"), false, "a~b"},
        {QString::fromUtf8("5 €"), false, "5 ~"},
        {QString::fromUtf8("Ł"), false, "~"},
        {QString::fromUtf8("\U0001F600"), false, "~~"},   // a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_storable_text(c.text), c.storable) << c.text.toStdString();
        EXPECT_EQ(make_storable_text(c.text), c.stored) << c.text.toStdString();
        // Whatever the input, its repaired form must itself pass the check, so a repaired text
        // never needs a second repair.
        EXPECT_TRUE(is_storable_text(make_storable_text(c.text)));
    }
}

TEST(StoredNumbers, Integers)
{
    // Accepted are an optional sign, decimal digits, leading zeros and the whole int32 range.
    // Refused are values one past either end, empty text, a lone sign, blanks on either side,
    // trailing letters, a hex prefix, a decimal point and a double sign.
    const struct { const char* text; std::optional<int32_t> value; } cases[] = {
        {"0", 0}, {"42", 42}, {"-7", -7}, {"+7", 7}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"1a", std::nullopt}, {"0x10", std::nullopt}, {"1.0", std::nullopt}, {"--1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_stored_int(QString(c.text)), c.value) << c.text;
}

TEST(StoredNumbers, FloatsUseTheRegionalSeparator)
{
    // sep is the regional decimal separator. "12.5" fails under ',' because the point is then a
    // foreign character, and group separators are refused. An exponent and a missing leading digit
    // are allowed. nan, inf and 1e39, which lies beyond the float range, are refused.
    const struct { const char* text; QChar sep; std::optional<float> value; } cases[] = {
        {"12.5", u'.', 12.5f}, {"12,5", u',', 12.5f}, {"-150.0", u'.', -150.0f}, {"+3.5", u'.', 3.5f},
        {"7", u'.', 7.0f}, {"1e3", u'.', 1000.0f}, {".5", u'.', 0.5f},
        {"12.5", u',', std::nullopt}, {"1,000.5", u'.', std::nullopt}, {"1.2.3", u'.', std::nullopt},
        {"", u'.', std::nullopt}, {"-", u'.', std::nullopt}, {"abc", u'.', std::nullopt},
        {" 1.0", u'.', std::nullopt}, {"1.0 ", u'.', std::nullopt}, {"nan", u'.', std::nullopt},
        {"inf", u'.', std::nullopt}, {"1e39", u'.', std::nullopt}, {"+-1", u'.', std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_stored_float(QString(c.text), c.sep), c.value) << c.text;
}

TEST(StoredNumbers, FloatsAreWrittenWithOneDecimal)
{
    EXPECT_EQ(format_stored_float(12.24f, u'.'), "12.2");
    // 99.96 rounds to 100.0, so the carry reaches the integer part, and it is written with the
    // comma.
    EXPECT_EQ(format_stored_float(99.96f, u','), "100,0");
    EXPECT_EQ(format_stored_float(-150.0f, u','), "-150,0");
    // 1048574 lies below 2^24, so the float holds it exactly, and all seven digits are written
    // plainly, followed by ".0".
    EXPECT_EQ(format_stored_float(1048574.0f, u'.'), "1048574.0");
    // 0.3f is written as "0,3" and reads back as the same float, so a save and load cycle does not
    // drift for this value.
    EXPECT_EQ(parse_stored_float(format_stored_float(0.3f, u','), u','), 0.3f);
}

// A stored scale limit reads as the window showed it: exact halves round away
// from zero, and a value that shows as zero has no sign.
TEST(StoredNumbers, FloatsRoundAsTheWindowShowsThem)
{
    // 0.25f, -0.25f and 12.75f are exact binary halves and round away from zero. -0.04f rounds to
    // zero and loses its minus sign.
    const struct { float value; const char* stored; } cases[] = {
        {0.25f, "0.3"}, {-0.25f, "-0.3"}, {2.5f, "2.5"}, {12.75f, "12.8"}, {-0.04f, "0.0"}, {0.05f, "0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_stored_float(c.value, u'.'), c.stored) << c.value;
}

}  // namespace
