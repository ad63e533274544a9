/*
 * Checks safe_name against fixed pairs. In every case each input character is either kept or
 * replaced by one ~, so output and input have the same length, and an empty name stays empty.
 */
#include "files/safe_name.h"

#include <gtest/gtest.h>

TEST(SafeName, KeepsAllowedCharactersAndLength)
{
    const struct { QString in, out; } cases[] = {
        {"Dryer 1", "Dryer 1"},
        {"A1234", "A1234"},
        {"a+b-c_d~e", "a+b-c_d~e"},
        {QString::fromUtf8("Ölmühle Ä"), QString::fromUtf8("Ölmühle Ä")},
        {"../etc/passwd", "~~~etc~passwd"},
        {"a|b", "a~b"},
        {QString::fromUtf8("é€"), "~~"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_name(c.in), c.out) << c.in.toStdString();
}
