/*
 * Builds the JSON payloads and the topic level for one device. samples_payload writes a day's
 * records as a "samples" array, each entry giving the slot, the local ISO time with its UTC
 * offset, the calibrated value, the raw count, the temperature and four input flags.
 * device_status_payload writes a state, the newest sample's time and the disk days left.
 * slot_time_text caches one day's date text and UTC offset, so the slots of a day share them.
 * device_topic_name turns the serial, or the tag, into one topic level by percent-encoding what a
 * level cannot hold.
 */
#include "publish/sample_payload.h"

#include "model/common_data.h"
#include "model/register_map.h"
#include "publish/publish_settings.h"

#include <QDateTime>
#include <QTime>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Slot 18000 starts at 18000 × 200 = 3,600,000 ms, which is 01:00:00.000.
constexpr int32_t SLOT_MS = 200;

void append_json_string(std::string& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    out += '"';
}

void append_int(std::string& out, int64_t value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// Expects 0..99 and always writes two digits, so 7 becomes "07".
void append_2(std::string& out, int value)
{
    out += char('0' + value / 10);
    out += char('0' + value % 10);
}

// The temperature field in tenths as a decimal number ("-12.5", "0.0").
void append_tenths(std::string& out, int32_t tenths)
{
    // The sign is written first and the digits come from the absolute value, so -5 becomes "-0.5"
    // rather than "0.-5".
    if (tenths < 0) {
        out += '-';
        tenths = -tenths;
    }
    append_int(out, tenths / 10);
    out += '.';
    out += char('0' + tenths % 10);
}

void append_device(std::string& out, const QString& tag, const QString& serial)
{
    out += "{\"device\":";
    append_json_string(out, tag);
    out += ",\"serial\":";
    append_json_string(out, serial);
}

// Appends "%XX" for each byte of the UTF-8 form of `c` (a surrogate too).
void append_percent_encoded(QString& out, char32_t c)
{
    unsigned char bytes[4];
    int n = 0;
    // U+00E9 gives the bytes C3 A9 and is written as "%C3%A9".
    if (c < 0x80) {
        bytes[n++] = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        bytes[n++] = static_cast<unsigned char>(0xC0 | c >> 6);
        bytes[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[n++] = static_cast<unsigned char>(0xE0 | c >> 12);
        bytes[n++] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        bytes[n++] = static_cast<unsigned char>(0xF0 | c >> 18);
        bytes[n++] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    for (int i = 0; i < n; ++i)
        out += QString::asprintf("%%%02X", unsigned(bytes[i]));
}

int offset_at(QDate day, int32_t ms)
{
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(ms)).offsetFromUtc();
}

}

int slot_time_text::offset_seconds(QDate day, int32_t slot)
{
    // When the day changes, the date text and the offset at midnight are recomputed. If the last
    // slot has the same offset, every slot reuses it; otherwise each slot is looked up.
    if (day != day_) {
        day_ = day;
        date_text_ = day.toString(Qt::ISODate).toStdString();
        offset_ = offset_at(day, 0);
        one_offset_ = offset_ == offset_at(day, (SLOTS_PER_DAY - 1) * SLOT_MS);
    }
    return one_offset_ ? offset_ : offset_at(day, slot * SLOT_MS);
}

void slot_time_text::append(std::string& out, QDate day, int32_t slot)
{
    // Must come first: it refreshes date_text_ for `day`.
    const int offset = offset_seconds(day, slot);
    out += date_text_;
    // Slot 4507 is 901,400 ms, which gives "T00:15:01.400".
    int32_t ms = slot * SLOT_MS;
    out += 'T';
    append_2(out, ms / 3'600'000);
    out += ':';
    append_2(out, ms / 60'000 % 60);
    out += ':';
    append_2(out, ms / 1000 % 60);
    out += '.';
    ms %= 1000;
    out += char('0' + ms / 100);
    append_2(out, ms % 100);
    out += offset < 0 ? '-' : '+';
    // The offset is in seconds; -16200 gives 270 minutes, written as "-04:30".
    const int minutes = std::abs(offset) / 60;
    append_2(out, minutes / 60);
    out += ':';
    append_2(out, minutes % 60);
}

QByteArray slot_time_text::operator()(QDate day, int32_t slot)
{
    std::string out;
    append(out, day, slot);
    return QByteArray::fromStdString(out);
}

QByteArray samples_payload(const QString& tag, const QString& serial, QDate day, const t_log_record* records,
                           size_t count, slot_time_text& times)
{
    std::string out;
    out.reserve(96 + count * 150);
    append_device(out, tag, serial);
    out += ",\"samples\":[";
    const std::string day_text = day.toString(Qt::ISODate).toStdString();
    for (size_t i = 0; i < count; ++i) {
        const t_log_record& rec = records[i];
        out += i == 0 ? "{\"day\":\"" : ",{\"day\":\"";
        out += day_text;
        out += "\",\"slot\":";
        append_int(out, rec.index);
        out += ",\"time\":\"";
        times.append(out, day, int32_t(rec.index));
        out += "\",\"value\":";
        // The calibrated value is stored as float bits. NaN and infinities become null because
        // JSON has no such numbers.
        const float value = std::bit_cast<float>(rec.cal_bits);
        if (std::isfinite(value)) {
            char buf[32];
            const auto r = std::to_chars(buf, buf + sizeof buf, value);
            out.append(buf, r.ptr);
        } else {
            out += "null";
        }
        const raw_word raw{rec.raw};
        out += ",\"raw\":";
        if (raw.count() == EMPTY_RAW)
            out += "null";
        else
            append_int(out, raw.count());
        out += ",\"temperature\":";
        // The field is read as signed 16-bit, so 0xFF83 is -125 and is written as "-12.5".
        append_tenths(out, static_cast<int16_t>(rec.temp));
        out += ",\"inputs\":[";
        for (int n = 1; n <= 4; ++n) {
            if (n > 1)
                out += ',';
            out += raw.din(n) ? "true" : "false";
        }
        out += "]}";
    }
    out += "]}";
    return QByteArray::fromStdString(out);
}

QByteArray device_status_payload(const QString& tag, const QString& serial, const QString& state,
                                 std::optional<t_newest_sample> newest, std::optional<int> disk_days_left)
{
    std::string out;
    append_device(out, tag, serial);
    out += ",\"state\":";
    append_json_string(out, state);
    out += ",\"newest_sample\":";
    // The time is written only for a valid day and a non-negative slot. A fresh cache is used
    // because only one time is needed.
    if (newest && newest->day.isValid() && newest->slot >= 0) {
        slot_time_text times;
        out += '"';
        times.append(out, newest->day, newest->slot);
        out += '"';
    } else {
        out += "null";
    }
    out += ",\"disk_days_left\":";
    out += disk_days_left ? std::to_string(*disk_days_left) : std::string("null");
    out += '}';
    return QByteArray::fromStdString(out);
}

QString device_topic_name(const QString& tag, const QString& serial)
{
    // An empty serial falls back to the tag.
    const QString& name = serial.isEmpty() ? tag : serial;
    QString level;
    level.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        qsizetype units = 1;
        // A valid surrogate pair is combined into one code point. A lone surrogate stays as it is
        // and gets percent-encoded, because mqtt_topic_char_ok refuses surrogates.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            units = 2;
        }
        // "%" is encoded too, so encoded and literal text cannot be confused: "a/b%" becomes
        // "a%2Fb%25".
        if (c == u'/' || c == u'+' || c == u'#' || c == u'%' || !mqtt_topic_char_ok(c))
            append_percent_encoded(level, c);
        else
            level += name.mid(i, units);
        // Skips the low half of a pair that was already consumed.
        i += units - 1;
    }
    return level;
}
