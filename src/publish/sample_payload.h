#pragma once
// The JSON texts published for a device: its new samples and its status.
//
// Samples (topic <prefix>/<serial>/samples), one message per run of samples
// of one day:
//   {"device":"Dryer 1","serial":"A1234","samples":[
//     {"day":"2024-03-05","slot":9,"time":"2024-03-05T00:00:01.800+01:00",
//      "value":12.5,"raw":1000,"temperature":-12.5,"inputs":[false,false,false,false]}]}
// "day" and "slot" (the 200 ms slot of the day, 0..431999) are the sample's
// key: a consumer drops a sample whose key it has seen. "time" is the slot's
// start in local time with the UTC offset; "value" is the scaled value (null
// for a slot without one), "raw" the raw count, "temperature" in degrees
// Celsius, "inputs" the digital inputs 1 to 4. The values are the log line's
// fields as the log readers decode them.
//
// Status (topic <prefix>/<serial>/status, retained):
//   {"device":"Dryer 1","serial":"A1234","state":"connected",
//    "newest_sample":"2024-03-05T10:15:02.400+01:00","disk_days_left":41}
// "disk_days_left" is the whole days until the device's log folder is full
// at the rate its logs grow (null when they do not grow or it is not known).

#include "files/log_line.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// The local time at which slot `slot` of `day` begins, ISO 8601 with
// milliseconds and the UTC offset ("2024-03-05T00:00:01.800+01:00").
// Remembers the offsets of the last day asked for, so a day's samples cost
// no time-zone look-up each.
class slot_time_text {
public:
    QByteArray operator()(QDate day, int32_t slot);
    // Appends the text to `out`.
    void append(std::string& out, QDate day, int32_t slot);

private:
    int offset_seconds(QDate day, int32_t slot);

    QDate day_;
    std::string date_text_;   // "2024-03-05"
    bool one_offset_ = true;  // no change of the UTC offset during the day
    int offset_ = 0;
};

// The samples message of `count` records of `day`.
QByteArray samples_payload(const QString& tag, const QString& serial, QDate day, const t_log_record* records,
                           size_t count, slot_time_text& times);

// The device's status message. `state` is one of "connected", "connection
// lost", "port in use by another program", "acquisition off"; the newest
// sample is null when none was read yet.
struct t_newest_sample {
    QDate day;
    int32_t slot = -1;
};
QByteArray device_status_payload(const QString& tag, const QString& serial, const QString& state,
                                 std::optional<t_newest_sample> newest,
                                 std::optional<int> disk_days_left = std::nullopt);

// The topic level that names a device: its serial number, or its
// description when it has none, with every character that MQTT gives a
// meaning in topics or refuses percent-encoded as the bytes of its UTF-8
// form ("%2F" for "/"): "/", "+", "#", "%" itself, control characters,
// non-characters and surrogates without their pair (as the three bytes
// their UTF-8 form would have). Every other character stays as it is, so
// two different names never give one level and a plain name ("A1234",
// "Dryer 1") is its own level.
QString device_topic_name(const QString& tag, const QString& serial);

// Texts of the program's own status topic <prefix>/status (retained).
inline constexpr const char* PUBLISHER_ONLINE = "online";
inline constexpr const char* PUBLISHER_OFFLINE = "offline";
