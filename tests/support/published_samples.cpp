#include "support/published_samples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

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
        if (doc.isNull() || !doc.object().value(u"samples").isArray()) {
            if (bad)
                *bad << QString::fromUtf8(m.payload.left(200));
            continue;
        }
        for (const QJsonValue& v : doc.object().value(u"samples").toArray()) {
            const QJsonObject o = v.toObject();
            t_received_sample s;
            s.day = o.value(u"day").toString();
            s.slot = o.value(u"slot").toInteger(-1);
            s.time = o.value(u"time").toString();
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
            if (s.day < p.day || (s.day == p.day && s.slot <= p.slot))
                *order << QStringLiteral("%1 after %2").arg(s.key(), p.key());
        }
        out.push_back(s);
    }
    return out;
}
