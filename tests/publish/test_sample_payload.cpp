// The JSON of a samples message against log lines written by hand from the
// line format (characters 1-5 slot, 6-8 temperature in 0.1 degC as 12-bit
// two's complement, 9-16 raw word, 17-24 the bits of the scaled float), read
// back with Qt's JSON reader.

#include "files/log_line.h"
#include "publish/sample_payload.h"
#include "publish/sample_publisher.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <mosquitto.h>

#include <cmath>
#include <set>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

t_log_record decoded(std::string_view line)
{
    t_log_record rec{};
    EXPECT_EQ(decode_log_line(line, rec), LOGRD_OK) << line;
    return rec;
}

// The slot's start as Qt finds it in local time, and its offset as +hh:mm.
std::string qt_time(QDate day, int slot)
{
    const QDateTime local(day, QTime::fromMSecsSinceStartOfDay(slot * 200));
    const int offset = local.offsetFromUtc();
    return (local.toString(u"yyyy-MM-ddTHH:mm:ss.zzz")
            + QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 3600, std::abs(offset) / 60 % 60))
        .toStdString();
}

struct line_case {
    const char* line;
    int slot;
    double value;   // NaN: null
    qint64 raw;     // -1: null
    double temperature;
    bool inputs[4];
};

TEST(SamplePayload, FieldsOfHandWrittenLines)
{
    const line_case cases[] = {
        // The format's own example: slot 9, -12.5 degC, raw 1000, value 12.5.
        {"00009F83000003E841480000", 9, 12.5, 1000, -12.5, {false, false, false, false}},
        // -0.1 degC is FFF; inputs 1 and 4 (bits 28 and 31), sensor error bit
        // 20 and alarm bit 24 set; count 0x12345; value -3.25 (C0500000).
        {"0A88BFFF91112345C0500000", 43147, -3.25, 0x12345, -0.1, {true, false, false, true}},
        // Last slot of the day, 204.7 degC (7FF), no value (FFC00000), inputs 2 and 3.
        {"6977F7FF60000000FFC00000", 431999, NAN, 0, 204.7, {false, true, true, false}},
    };
    const QDate day(2024, 3, 5);
    std::vector<t_log_record> records;
    for (const line_case& c : cases)
        records.push_back(decoded(c.line));
    slot_time_text times;
    const QByteArray json = samples_payload(QStringLiteral("Dryer \"1\"\\A"), QStringLiteral("A1234"), day,
                                            records.data(), records.size(), times);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    ASSERT_FALSE(doc.isNull()) << error.errorString().toStdString() << "\n" << json.toStdString();
    const QJsonObject top = doc.object();
    EXPECT_EQ(top.value(u"device").toString(), QStringLiteral("Dryer \"1\"\\A"));
    EXPECT_EQ(top.value(u"serial").toString(), QStringLiteral("A1234"));
    const QJsonArray samples = top.value(u"samples").toArray();
    ASSERT_EQ(samples.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const line_case& c = cases[i];
        SCOPED_TRACE(c.line);
        const QJsonObject s = samples[qsizetype(i)].toObject();
        EXPECT_EQ(s.value(u"day").toString(), QStringLiteral("2024-03-05"));
        EXPECT_EQ(s.value(u"slot").toInteger(), c.slot);
        EXPECT_EQ(s.value(u"time").toString().toStdString(), qt_time(day, c.slot));
        if (std::isnan(c.value))
            EXPECT_TRUE(s.value(u"value").isNull());
        else
            EXPECT_DOUBLE_EQ(s.value(u"value").toDouble(), c.value);
        EXPECT_EQ(s.value(u"raw").toInteger(), c.raw);
        EXPECT_DOUBLE_EQ(s.value(u"temperature").toDouble(), c.temperature);
        const QJsonArray inputs = s.value(u"inputs").toArray();
        ASSERT_EQ(inputs.size(), 4);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(inputs[n].toBool(), c.inputs[n]) << "input " << n + 1;
    }
}

// A value is written with the fewest digits that read back as the same float.
TEST(SamplePayload, ValueReadsBackAsTheLoggedFloat)
{
    for (const float v : {0.1f, 99.99f, 1e-7f, -1234.5678f, 3.4e38f}) {
        char line[LOG_LINE_LEN + 1] = {};
        encode_log_line(line, 7, 0, 1, std::bit_cast<uint32_t>(v));
        const t_log_record rec = decoded(std::string_view(line, LOG_LINE_LEN));
        slot_time_text times;
        const QJsonDocument doc = QJsonDocument::fromJson(samples_payload({}, {}, QDate(2024, 1, 1), &rec, 1, times));
        const double back = doc.object().value(u"samples").toArray()[0].toObject().value(u"value").toDouble();
        EXPECT_EQ(static_cast<float>(back), v);
    }
}

// Local time with the offset of that moment, also on the days the clocks
// change (the offset found for the day's start does not hold all day).
TEST(SamplePayload, TimeCarriesTheOffsetOfItsMoment)
{
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    if (QDateTime(QDate(2024, 7, 1), QTime(12, 0)).offsetFromUtc() != 7200) {
        GTEST_SKIP() << "no time-zone data for Europe/Berlin";
    }
    slot_time_text times;
    struct {
        QDate day;
        int slot;
        const char* text;
    } cases[] = {
        {QDate(2024, 3, 5), 9, "2024-03-05T00:00:01.800+01:00"},
        {QDate(2024, 3, 31), 5 * 3600 + 2, "2024-03-31T01:00:00.400+01:00"},
        // Spring forward at 02:00: 03:00:00 is summer time.
        {QDate(2024, 3, 31), 3 * 3600 * 5, "2024-03-31T03:00:00.000+02:00"},
        {QDate(2024, 7, 1), 431999, "2024-07-01T23:59:59.800+02:00"},
        {QDate(2024, 10, 27), 4 * 3600 * 5 + 1, "2024-10-27T04:00:00.200+01:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(times(c.day, c.slot).toStdString(), c.text);
    if (before)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(SamplePayload, StatusNamesStateAndNewestSample)
{
    const QByteArray with = device_status_payload(QStringLiteral("Dryer 1"), QStringLiteral("A1"),
                                                  QStringLiteral("port in use by another program"),
                                                  t_newest_sample{QDate(2024, 3, 5), 9});
    const QJsonObject o = QJsonDocument::fromJson(with).object();
    EXPECT_EQ(o.value(u"device").toString(), QStringLiteral("Dryer 1"));
    EXPECT_EQ(o.value(u"serial").toString(), QStringLiteral("A1"));
    EXPECT_EQ(o.value(u"state").toString(), QStringLiteral("port in use by another program"));
    EXPECT_EQ(o.value(u"newest_sample").toString().toStdString(), qt_time(QDate(2024, 3, 5), 9));
    const QJsonObject none = QJsonDocument::fromJson(device_status_payload({}, {}, QStringLiteral("connected"), {})).object();
    EXPECT_TRUE(none.contains(u"newest_sample"));
    EXPECT_TRUE(none.value(u"newest_sample").isNull());
    // The days until the log folder is full: a number, or null when the logs
    // do not grow.
    EXPECT_TRUE(o.contains(u"disk_days_left"));
    EXPECT_TRUE(o.value(u"disk_days_left").isNull());
    const QJsonObject days =
        QJsonDocument::fromJson(device_status_payload({}, {}, QStringLiteral("connected"), {}, 41)).object();
    EXPECT_EQ(days.value(u"disk_days_left").toInt(-1), 41);
}

// The topic level of a device, held to libmosquitto's own checks and to
// Qt's percent-decoding: every level is a topic the library publishes to,
// decodes back to the name, and names that differ give levels that differ.
TEST(SamplePayload, TopicLevelIsAnEscapeOfTheName)
{
    struct row {
        QString name;
        const char* level;
    };
    const QChar lone_high(0xD800);
    const row rows[] = {
        {QStringLiteral("A1234"), "A1234"},
        {QStringLiteral("Dryer 1"), "Dryer 1"},
        {QStringLiteral("Trockner Süd_2.b-c~"), "Trockner Süd_2.b-c~"},
        {QStringLiteral("A/B-1"), "A%2FB-1"},
        {QStringLiteral("A+B-1"), "A%2BB-1"},
        {QStringLiteral("A_B-1"), "A_B-1"},
        {QStringLiteral("Dryer/1"), "Dryer%2F1"},
        {QStringLiteral("Dryer#1"), "Dryer%231"},
        {QStringLiteral("Dryer%231"), "Dryer%25231"},
        {QStringLiteral("DEL\x7f"), "DEL%7F"},
        {QStringLiteral("tab\tnl\n"), "tab%09nl%0A"},
        {QString::fromUtf8("c1\xC2\x85"), "c1%C2%85"},
        {QString::fromUtf8("non\xEF\xBF\xBE"), "non%EF%BF%BE"},
        {QStringLiteral("lone") + lone_high, "lone%ED%A0%80"},
        {QString::fromUtf8("\xF0\x9F\x92\xA7"), "\xF0\x9F\x92\xA7"},   // a pair is one character
    };
    std::set<QString> levels;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        const QString level = device_topic_name(QStringLiteral("tag"), r.name);
        EXPECT_EQ(level, QString::fromUtf8(r.level));
        EXPECT_TRUE(levels.insert(level).second) << "two names share a level";
        const QByteArray topic = (QStringLiteral("plant/") + level + QStringLiteral("/samples")).toUtf8();
        EXPECT_EQ(mosquitto_validate_utf8(topic.constData(), int(topic.size())), MOSQ_ERR_SUCCESS);
        EXPECT_EQ(mosquitto_pub_topic_check2(topic.constData(), size_t(topic.size())), MOSQ_ERR_SUCCESS);
        if (!r.name.contains(lone_high)) {
            EXPECT_EQ(QByteArray::fromPercentEncoding(level.toUtf8()), r.name.toUtf8());
        }
    }
    // Without a serial number, the description.
    EXPECT_EQ(device_topic_name(QStringLiteral("Dryer/1"), QString()), QStringLiteral("Dryer%2F1"));
}

}
