/*
 * Reads samples from the JSON payloads of captured MQTT messages and checks them. received_samples
 * turns every message on one topic into samples. without_repeats keeps the first sample of each
 * day/slot key and reports keys that go backwards. repeats_beyond_flights re-reads each topic
 * message on its own to learn which message first carried each key. It then reports repeats whose
 * first carrier lies in no loss window.
 */
#include "support/published_samples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QSet>

#include <algorithm>

#include <cmath>
#include <limits>

std::vector<t_received_sample> received_samples(const std::vector<t_mqtt_message>& messages,
                                                const std::string& topic, QStringList* bad)
{
    std::vector<t_received_sample> out;
    for (const t_mqtt_message& m : messages) {
        if (m.topic != topic)
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(m.payload, &error);
        // A payload that does not parse, or has no samples array, is skipped; when bad is given,
        // the first 200 bytes of that payload are recorded in it.
        if (doc.isNull() || !doc.object().value(u"samples").isArray()) {
            if (bad)
                *bad << QString::fromUtf8(m.payload.left(200));
            continue;
        }
        for (const QJsonValue& v : doc.object().value(u"samples").toArray()) {
            const QJsonObject o = v.toObject();
            t_received_sample s;
            s.day = o.value(u"day").toString();
            // Missing fields fall back to their defaults: slot and raw become -1, and temperature
            // becomes 0.
            s.slot = o.value(u"slot").toInteger(-1);
            s.time = o.value(u"time").toString();
            // Only an explicit JSON null becomes NaN. A missing value field reads as 0.
            s.value = o.value(u"value").isNull() ? std::numeric_limits<double>::quiet_NaN() : o.value(u"value").toDouble();
            s.raw = o.value(u"raw").toInteger(-1);
            s.temperature = o.value(u"temperature").toDouble();
            for (const QJsonValue& i : o.value(u"inputs").toArray())
                s.inputs.push_back(i.toBool());
            out.push_back(s);
        }
    }
    return out;
}

std::vector<t_received_sample> without_repeats(const std::vector<t_received_sample>& samples, QStringList* order)
{
    std::vector<t_received_sample> out;
    QSet<QString> seen;
    for (const t_received_sample& s : samples) {
        if (seen.contains(s.key()))
            continue;
        seen.insert(s.key());
        if (order && !out.empty()) {
            const t_received_sample& p = out.back();
            // Days compare as strings, which for the yyyy-MM-dd form matches date order.
            if (s.day < p.day || (s.day == p.day && s.slot <= p.slot))
                *order << QStringLiteral("%1 after %2").arg(s.key(), p.key());
        }
        out.push_back(s);
    }
    return out;
}

QStringList repeats_beyond_flights(const std::vector<t_mqtt_message>& messages, const std::string& topic,
                                   const std::vector<t_flight_loss>& losses, size_t in_flight)
{
    // Number on the topic of each message; the first message on the topic at
    // or after each mark.
    std::vector<size_t> on_topic;   // indices into `messages`
    // on_topic is built in message order, so it is ascending, which the lower_bound in topic_index
    // requires.
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i].topic == topic)
            on_topic.push_back(i);
    // Turns a count of all messages into the topic number of the first topic message at or after
    // that mark. For example, with on_topic {1,4,6}, the mark 5 gives 2.
    const auto topic_index = [&](size_t all_count) {
        return size_t(std::lower_bound(on_topic.begin(), on_topic.end(), all_count) - on_topic.begin());
    };
    const auto may_have_flown = [&](size_t n) {
        for (const t_flight_loss& loss : losses) {
            const size_t lost = topic_index(loss.lost_at);
            const size_t back = topic_index(loss.back_at);
            // Example: with in_flight 3 and unsaved 0, a loss whose lost mark is topic number 10
            // allows repeats of keys first carried by messages 7 to 9. A back mark of 20 allows
            // messages 20 to 22.
            if ((n < lost && n + in_flight + loss.unsaved >= lost) || (n >= back && n < back + in_flight))
                return true;
        }
        return false;
    };
    QStringList problems;
    QHash<QString, size_t> first_in;   // sample key -> number on the topic of its first message
    int beyond = 0;
    for (size_t n = 0; n < on_topic.size(); ++n) {
        // Each message is parsed on its own so that its keys are tied to its number n. A bad
        // payload adds nothing.
        for (const t_received_sample& s : received_samples({messages[on_topic[n]]}, topic)) {
            const auto seen = first_in.constFind(s.key());
            if (seen == first_in.constEnd()) {
                first_in.insert(s.key(), n);
                continue;
            }
            // Only the message that first carried the key is tested against the windows, not the
            // one that repeats it.
            if (may_have_flown(*seen))
                continue;
            // Only the first ten repeats get their own line; a total is added after the loop.
            if (++beyond <= 10)
                problems << QStringLiteral("%1 again in message %2, first in message %3, never in flight at a loss")
                                .arg(s.key()).arg(n).arg(*seen);
        }
    }
    if (beyond > 10)
        problems << QStringLiteral("%1 samples repeated in all").arg(beyond);
    return problems;
}
