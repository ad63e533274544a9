/*
 * Tests the fixed 24-character log line: five hex digits of index, three of temperature, eight of
 * raw word and eight of the calibrated float's bits. Lines are encoded and decoded, single fields
 * are parsed, and text is split into lines. for_each_log_record is checked as it skips bad or
 * out-of-order lines and reports them.
 */
#include "files/log_line.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

std::string encode(uint32_t index, uint16_t temp, uint32_t raw, uint32_t cal_bits)
{
    // The buffer is pre-filled with '?', so any position encode_log_line fails to write shows up
    // in the comparison.
    std::string s(LOG_LINE_LEN, '?');
    encode_log_line(s.data(), index, temp, raw, cal_bits);
    return s;
}

TEST(LogLine, ExampleLineEncodesAndDecodes)
{
    // -125 as uint16_t is 0xFF83, and only its low twelve bits appear in the line as "F83". The
    // rest of the line is "00009" for index 9, "000003E8" for 1000, and "41480000" for the bits of
    // 12.5f.
    const uint16_t minus_12_5 = static_cast<uint16_t>(-125);
    const std::string line = encode(9, minus_12_5, 1000, std::bit_cast<uint32_t>(12.5f));
    EXPECT_EQ(line, "00009F83000003E841480000");

    t_log_record rec{};
    ASSERT_EQ(decode_log_line(line, rec), LOGRD_OK);
    EXPECT_EQ(rec.index, 9u);
    EXPECT_EQ(rec.temp, minus_12_5);
    EXPECT_EQ(rec.raw, 1000u);
    EXPECT_EQ(std::bit_cast<float>(rec.cal_bits), 12.5f);
}

TEST(LogLine, TemperatureKeepsTwelveBitsSigned)
{
    // Decoding sign-extends the twelve-bit field: "800" returns -2048, while 0x1234 keeps only
    // 0x234, which stays positive.
    const struct { uint16_t temp; const char* field; int16_t back; } cases[] = {
        {static_cast<uint16_t>(-1), "FFF", -1},        // -0.1 degC
        {0, "000", 0},
        {2047, "7FF", 2047},
        {static_cast<uint16_t>(-2048), "800", -2048},
        {0x1234, "234", 0x234},                        // beyond 12 bits: low bits only
    };
    for (const auto& c : cases) {
        const std::string line = encode(1, c.temp, 0, 0);
        // Characters 5 to 7 are the temperature field, right after the five index digits.
        EXPECT_EQ(line.substr(5, 3), c.field);
        t_log_record rec{};
        ASSERT_EQ(decode_log_line(line, rec), LOGRD_OK);
        EXPECT_EQ(static_cast<int16_t>(rec.temp), c.back) << c.field;
    }
}

TEST(LogLine, ExtremeFieldsRoundTrip)
{
    // 431999 is 0x6977F. 0xFFC00000 is a NaN bit pattern, which survives because cal_bits holds
    // the bits, not a float.
    const std::string line = encode(431999, 0, 0xFFFFFFFFu, 0xFFC00000u);
    EXPECT_EQ(line, "6977F000FFFFFFFFFFC00000");
    t_log_record rec{};
    ASSERT_EQ(decode_log_line(line, rec), LOGRD_OK);
    EXPECT_EQ(rec.index, 431999u);
    EXPECT_EQ(rec.raw, 0xFFFFFFFFu);
    EXPECT_EQ(rec.cal_bits, 0xFFC00000u);
}

TEST(LogLine, DecodeReportsTheFirstFailedCheck)
{
    // The checks run in order: length, then index, temperature, raw and calibration characters,
    // and the index range last. 0x69780 is 432000, the largest index accepted.
    const struct { std::string line; log_read_code code; } cases[] = {
        {"00009F83000003E841480000", LOGRD_OK},
        {"00009f83000003e841480000", LOGRD_OK},          // lower case is still hexadecimal
        {"69780000000000000000000", LOGRD_LENGTH},        // 23 characters
        {"00009F83000003E841480000  ", LOGRD_LENGTH},     // trailing blanks
        {"0000GF83000003E841480000", LOGRD_INDEX},
        {"00009F8G000003E841480000", LOGRD_TEMP},
        {"00009F83 00003E841480000", LOGRD_RAW},
        {"00009F83000003E84148000-", LOGRD_CAL},
        {"0000\xC3" "F83000003E841480000", LOGRD_INDEX},  // a byte above 127
        {"0000GF8G000003E84148000-", LOGRD_INDEX},        // index is checked first
        {"69780000000000000000000G", LOGRD_CAL},          // fields before the range
        {"69780000000000000000000F", LOGRD_OK},           // 432000 is accepted
        {"69781000000000000000000F", LOGRD_INDEX_RANGE},  // 432001 is not
        {"FFFFF000000000000000000F", LOGRD_INDEX_RANGE},
    };
    for (const auto& c : cases) {
        t_log_record rec{};
        EXPECT_EQ(decode_log_line(c.line, rec), c.code) << c.line;
    }
}

TEST(LogLine, ParseFieldReadsOnlyItsCharacters)
{
    // The archive loader checks only the field of its quantity.
    const char* line = "00009F83zzzzzzzz41480000";
    uint32_t v = 0;
    EXPECT_TRUE(parse_log_field(line, LOG_FIELD_CAL, v));
    EXPECT_EQ(v, 0x41480000u);
    EXPECT_TRUE(parse_log_field(line, LOG_FIELD_TEMP, v));
    EXPECT_EQ(log_temp_signed(v), -125);
    EXPECT_FALSE(parse_log_field(line, LOG_FIELD_RAW, v));
    EXPECT_EQ(v, 0xF83u) << "a failed parse leaves the value alone";
}

std::vector<std::string> split(std::string_view text)
{
    // Each view is copied into a std::string, so the result no longer depends on the splitter's
    // text.
    std::vector<std::string> lines;
    log_line_splitter splitter(text);
    std::string_view line;
    while (splitter.next(line))
        lines.emplace_back(line);
    return lines;
}

TEST(LogLine, SplitterHandlesLineEndsAndSkipsEmptyLines)
{
    using v = std::vector<std::string>;
    const std::string a = "00009F83000003E841480000";
    const std::string b = "0000AF83000003E841480000";
    EXPECT_EQ(split(""), v{});
    EXPECT_EQ(split("\r\n\r\n\n"), v{});
    EXPECT_EQ(split(a + "\r\n" + b + "\r\n"), (v{a, b}));
    EXPECT_EQ(split(a + "\r\n\r\n" + b), (v{a, b}));
    EXPECT_EQ(split(a + "\n" + b + "\r" + a), (v{a, b, a}));
    EXPECT_EQ(split("abc\r\n" + a + "\r\n"), (v{"abc", a}));
    EXPECT_EQ(split(a + "  \r\n"), v{a + "  "});
    // A short line followed by a full one must not be taken as one 24-character line.
    EXPECT_EQ(split("0000\r\n00009F830000000000\r\n"), (v{"0000", "00009F830000000000"}));
}

TEST(LogLine, ForEachRecordSkipsBadLinesAndSlotsThatGoBack)
{
    const std::string a = "00009F83000003E841480000";
    const std::string b = "0000AFFF0000000100000000";
    const std::string c = "0000BFFF0000000100000000";
    // scan holds the count of rejected lines and the code of the first one. In the case "a, a plus
    // blanks, a, b", the blank line fails on length and the repeated a fails on order, giving {2,
    // LOGRD_LENGTH}.
    const struct {
        std::string text;
        t_log_scan scan;
        std::vector<uint32_t> indices;
    } cases[] = {
        {a + "\r\n" + b + "\r\n", {}, {9, 10}},
        {a + "\r\n\r\n" + b, {}, {9, 10}},
        {a + "\n" + b + "\n", {}, {9, 10}},
        {"00009F83\r0000003E8414800\r\n" + b + "\r\n", {2, LOGRD_LENGTH}, {10}},   // CR inside the 24 characters
        {a + "\r\n69781000000000000000000F\r\n" + b + "\r\n", {1, LOGRD_INDEX_RANGE}, {9, 10}},
        {a + "\r\n0000AFFF00000001000000x0\r\n" + b + "\r\n", {1, LOGRD_CAL}, {9, 10}},
        {a + "\r\n" + b + "  \r\n" + c + "\r\n", {1, LOGRD_LENGTH}, {9, 11}},
        // Half a line cut by a power cut, the next append on a line of its own.
        {a + "\r\n0000AFFF00\r\n" + b + "\r\n", {1, LOGRD_LENGTH}, {9, 10}},
        // A run of NUL bytes, then the next append.
        {a + "\r\n" + std::string(700, '\0') + "\r\n" + b + "\r\n", {1, LOGRD_LENGTH}, {9, 10}},
        // A slot that goes back or repeats is left out: the first line stays.
        {b + "\r\n" + a + "\r\n" + c + "\r\n", {1, LOGRD_ORDER}, {10, 11}},
        {a + "\r\n" + a + "\r\n" + a + "\r\n", {2, LOGRD_ORDER}, {9}},
        {a + "\r\n" + a + "  \r\n" + a + "\r\n" + b, {2, LOGRD_LENGTH}, {9, 10}},
    };
    for (const auto& t : cases) {
        std::vector<uint32_t> indices;
        EXPECT_EQ(for_each_log_record(t.text, [&](const t_log_record& r) { indices.push_back(r.index); }), t.scan)
            << t.text;
        EXPECT_EQ(indices, t.indices) << t.text;
    }
}

TEST(LogLine, ForEachRecordGoesOnAfterAGivenSlot)
{
    const std::string text = "00009F83000003E841480000\r\n0000AFFF0000000100000000\r\n";
    std::vector<uint32_t> indices;
    // The last argument 9 acts as the slot already seen, so the line with index 9 is rejected as
    // out of order and counted once.
    const t_log_scan scan = for_each_log_record(text, [&](const t_log_record& r) { indices.push_back(r.index); }, 9);
    EXPECT_EQ(indices, std::vector<uint32_t>{10});
    EXPECT_EQ(scan, (t_log_scan{1, LOGRD_ORDER}));
}
}
