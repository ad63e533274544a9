// The text of the data export: separators as the operator chose them or as the
// locale gives them, the value and time texts, which instants become lines,
// and the plain-ASCII, CR LF form of the file.

#include "chart/csv_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace {

// Samples by (channel slot, sample index); everything else has no value.
class table_source : public csv_sample_source {
public:
    std::map<std::pair<int32_t, int32_t>, float> values;

    bool sample(int32_t slot, int32_t idx, float& value) const override
    {
        const auto it = values.find({slot, idx});
        if (it == values.end())
            return false;
        value = it->second;
        return true;
    }
};

t_csv_format format_of(const QString& dp, const QString& fs, int decp_h = 1)
{
    t_csv_format f;
    f.dp = dp;
    f.fs = fs;
    f.time_sep = u':';
    f.decp_h = decp_h;
    return f;
}

std::string text(const QByteArray& bytes)
{
    return bytes.toStdString();
}

TEST(CsvSeparators, StoredTextsGiveTheEffectiveSeparators)
{
    struct row {
        const char16_t* stored;
        QChar locale;
        const char16_t* decimal_point;
        const char16_t* field_sep;
    };
    const row rows[] = {
        {u"", u',', u",", u","},
        {u"(default)", u';', u";", u";"},
        {u"(TAB)", u';', u"(TAB)", u"\t"},
        {u"(space)", u';', u"(space)", u" "},
        {u".", u',', u".", u"."},
        {u" | ", u',', u" | ", u" | "},
        {u"(tab)", u',', u"(tab)", u"(tab)"},   // the items are compared exactly
    };
    for (const row& r : rows) {
        SCOPED_TRACE(QString::fromUtf16(r.stored).toStdString());
        EXPECT_EQ(effective_decimal_point(QString::fromUtf16(r.stored), r.locale), QString::fromUtf16(r.decimal_point));
        EXPECT_EQ(effective_field_separator(QString::fromUtf16(r.stored), r.locale), QString::fromUtf16(r.field_sep));
    }
}

TEST(CsvTexts, TimeTextHasTheFifthOfTheSecond)
{
    const QString dot = QStringLiteral(".");
    EXPECT_EQ(csv_time_text(0, u':', dot), "00:00:00.00");
    EXPECT_EQ(csv_time_text(1, u':', dot), "00:00:00.20");
    EXPECT_EQ(csv_time_text(2, u':', dot), "00:00:00.40");
    EXPECT_EQ(csv_time_text(3, u':', dot), "00:00:00.60");
    EXPECT_EQ(csv_time_text(4, u':', dot), "00:00:00.80");
    EXPECT_EQ(csv_time_text(5, u':', dot), "00:00:01.00");
    EXPECT_EQ(csv_time_text(61806, u':', dot), "03:26:01.20");
    EXPECT_EQ(csv_time_text(431999, u':', dot), "23:59:59.80");
    EXPECT_EQ(csv_time_text(432000, u':', dot), "00:00:00.00");   // the spare slot wraps like the labels
    EXPECT_EQ(csv_time_text(144002, u'.', QStringLiteral(",")), "08.00.00,40");
    EXPECT_EQ(csv_time_text(7, u':', QStringLiteral("<>")), "00:00:01<>40");
}

TEST(CsvTexts, ValueTextsByMeasurementMode)
{
    struct row {
        int mode;
        int decp_h;
        float value;
        const char* dp;
        const char* expected;
    };
    const row rows[] = {
        {0, 1, 12.5f, ",", "12,5"},
        {0, 2, 12.5f, ".", "12.50"},
        {0, 0, 12.5f, ".", "13"},          // an exact half away from zero, as on the chart
        {0, 0, 13.5f, ".", "14"},
        {0, 1, -0.25f, ".", "-0.3"},
        {0, 1, -0.04f, ".", "0.0"},        // no negative zero, as on the chart
        {2, 2, -0.01f, ",", "0,0"},
        {1, 1, 812.6f, ".", "813"},
        {1, 2, 480001.0f, ",", "480001"},  // no decimal point at all for raw values
        {2, 2, -12.34f, ".", "-12.3"},
        {2, 0, 98.6f, ";", "98;6"},
        {3, 1, 0.0f, ".", "OFF"},
        {4, 1, 1.0f, ".", "ON"},
        {6, 1, 0.5f, ".", "ON"},
        {0, 1, 7.0f, "dp", "7dp0"},        // a typed decimal point of several characters
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(csv_value_text(r.mode, r.decp_h, r.value, QString::fromLatin1(r.dp)), QString::fromLatin1(r.expected));
    }
}

TEST(CsvFile, NoChannelGivesTheTimeHeadingAlone)
{
    table_source source;
    source.values[{0, 10}] = 1.0f;
    EXPECT_EQ(text(build_csv(format_of(".", ";"), {}, 0, 431999, source)), "Time;\r\n");
}

TEST(CsvFile, ChannelsWithoutAnyValueGiveTheHeadingOnly)
{
    table_source source;
    source.values[{0, 10}] = 1.0f;   // outside the view
    const std::vector<t_csv_channel> chans{{0, "Dryer", 0}, {3, "Silo", 1}};
    EXPECT_EQ(text(build_csv(format_of(".", ","), chans, 11, 500, source)), "Time,Dryer,Silo,\r\n");
}

TEST(CsvFile, InstantsWithSomeValuesGiveEmptyFieldsAndInstantsWithNoneGiveNoLine)
{
    table_source source;
    source.values[{1, 100}] = 12.5f;
    source.values[{5, 100}] = 480001.0f;
    source.values[{5, 101}] = 480003.0f;   // channel 1 has no value here
    source.values[{1, 103}] = 13.0f;       // 102 has nothing at all
    source.values[{2, 103}] = 1.0f;        // not an exported channel
    source.values[{1, 104}] = 14.0f;       // outside the view
    const std::vector<t_csv_channel> chans{{1, "moist", 0}, {5, "raw", 1}};
    EXPECT_EQ(text(build_csv(format_of(".", ","), chans, 100, 103, source)),
              "Time,moist,raw,\r\n"
              "00:00:20.00,12.5,480001,\r\n"
              "00:00:20.20,,480003,\r\n"
              "00:00:20.60,13.0,,\r\n");
}

TEST(CsvFile, CommaLocaleWithSemicolonListSeparator)
{
    table_source source;
    source.values[{0, 144002}] = 12.5f;
    source.values[{1, 144002}] = 21.25f;
    t_csv_format f = format_of(effective_decimal_point("(default)", u','), effective_field_separator("", u';'));
    const std::vector<t_csv_channel> chans{{0, "A", 0}, {1, "T", 2}};
    EXPECT_EQ(text(build_csv(f, chans, 144000, 144004, source)),
              "Time;A;T;\r\n"
              "08:00:00,40;12,5;21,3;\r\n");   // 21.25 is an exact half: away from zero
}

TEST(CsvFile, TabAndTypedSeparatorsAreWrittenWhole)
{
    table_source source;
    source.values[{0, 0}] = 1.0f;
    source.values[{7, 0}] = 0.0f;
    const std::vector<t_csv_channel> chans{{0, "in1", 3}, {7, "in4", 6}};

    EXPECT_EQ(text(build_csv(format_of(".", effective_field_separator("(TAB)", u',')), chans, 0, 0, source)),
              "Time\tin1\tin4\t\r\n"
              "00:00:00.00\tON\tOFF\t\r\n");
    EXPECT_EQ(text(build_csv(format_of(".", " | "), chans, 0, 0, source)),
              "Time | in1 | in4 | \r\n"
              "00:00:00.00 | ON | OFF | \r\n");
}

// A field holding the field separator, a double quote or a line break is
// quoted so that a spreadsheet reads it as one field; all other fields stay
// bare, so an ordinary file does not change.
TEST(CsvFile, FieldsThatWouldSplitAreQuoted)
{
    table_source source;
    source.values[{0, 5}] = 12.5f;
    source.values[{1, 5}] = 480001.0f;
    const std::vector<t_csv_channel> chans{{0, "Dryer, left", 0}, {1, "\"raw\" count", 1}};
    EXPECT_EQ(text(build_csv(format_of(".", ","), chans, 5, 5, source)),
              "Time,\"Dryer, left\",\"\"\"raw\"\" count\",\r\n"
              "00:00:01.00,12.5,480001,\r\n");
    // Decimal point and field separator both ",": every number with a point
    // and the time are quoted; the raw count has no point and stays bare.
    EXPECT_EQ(text(build_csv(format_of(",", ","), {{0, "A", 0}, {1, "B", 1}}, 5, 5, source)),
              "Time,A,B,\r\n"
              "\"00:00:01,00\",\"12,5\",480001,\r\n");
    // A line break in a tag, and a separator of several characters.
    EXPECT_EQ(text(build_csv(format_of(".", " | "), {{0, "a\nb", 0}, {1, "x | y", 1}, {0, "x|y", 0}}, 5, 5, source)),
              "Time | \"a\nb\" | \"x | y\" | x|y | \r\n"
              "00:00:01.00 | 12.5 | 480001 | 12.5 | \r\n");
}

TEST(CsvFile, EveryFifthOfASecondHasItsFraction)
{
    table_source source;
    for (int idx = 0; idx < 6; ++idx)
        source.values[{2, idx}] = float(idx);
    const std::vector<t_csv_channel> chans{{2, "r", 1}};
    EXPECT_EQ(text(build_csv(format_of(".", ","), chans, 0, 5, source)),
              "Time,r,\r\n"
              "00:00:00.00,0,\r\n"
              "00:00:00.20,1,\r\n"
              "00:00:00.40,2,\r\n"
              "00:00:00.60,3,\r\n"
              "00:00:00.80,4,\r\n"
              "00:00:01.00,5,\r\n");
}

TEST(CsvFile, TextOutsideAsciiIsReplacedAndTheFileStaysAscii)
{
    table_source source;
    source.values[{0, 5}] = 1.0f;
    // An umlaut, a Euro sign and one character outside the basic plane.
    const std::vector<t_csv_channel> chans{{0, QString::fromUtf8("Tr\u00f6ckner \u20ac \U0001F600!"), 1}};
    t_csv_format f = format_of(QString::fromUtf8("\u00b7"), ";");
    f.time_sep = QChar(0x2236);
    const QByteArray out = build_csv(f, chans, 0, 10, source);
    EXPECT_EQ(text(out), "Time;Tr?ckner ? ?!;\r\n"
                         "00?00?01?00;1;\r\n");
    for (char c : out)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(CsvFile, EmptyOrReversedViewGivesTheHeadingOnly)
{
    table_source source;
    source.values[{0, 5}] = 1.0f;
    const std::vector<t_csv_channel> chans{{0, "a", 1}};
    EXPECT_EQ(text(build_csv(format_of(".", ","), chans, -1, -1, source)), "Time,a,\r\n");
    EXPECT_EQ(text(build_csv(format_of(".", ","), chans, 6, 5, source)), "Time,a,\r\n");
}

}
