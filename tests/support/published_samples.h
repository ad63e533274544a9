#pragma once
// The samples a subscriber received, read from the JSON of the samples
// messages with Qt's own JSON reader, and the checks the tests share.

#include "support/mqtt_subscriber.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct t_received_sample {
    QString day;       // "yyyy-MM-dd"
    int64_t slot = -1;
    QString time;
    double value = 0;  // NaN for null
    int64_t raw = -1;
    double temperature = 0;
    std::vector<bool> inputs;

    QString key() const { return day + u'/' + QString::number(slot); }
};

// Every sample of the messages on `topic`, in the order received. A message
// that is not the JSON of a samples message gives `bad` a line.
std::vector<t_received_sample> received_samples(const std::vector<t_mqtt_message>& messages,
                                                const std::string& topic, QStringList* bad = nullptr);

// The samples with repeats dropped (by day and slot, as a consumer does).
// `order` receives a line for every first-seen sample whose key is not after
// the one before it.
std::vector<t_received_sample> without_repeats(const std::vector<t_received_sample>& samples,
                                               QStringList* order = nullptr);

// A time the publisher may have lost what it had in flight: the broker went
// away, or the publisher was killed. Counts of all messages the subscriber
// had received: when it happened, and when the broker was back.
struct t_flight_loss {
    size_t lost_at = 0;
    size_t back_at = 0;
    // Messages acknowledged but perhaps not yet saved as the position when
    // the publisher was killed at this loss: the README's bound of what a
    // crash repeats (0 when the publisher lived on).
    size_t unsaved = 0;
};

// The samples on `topic` that arrived more than once. A repeat is allowed
// only of a sample that may have been in flight at a loss: first carried by
// one of the `in_flight` (and at a kill `unsaved` more) messages on the topic
// before `lost_at`, or by one of
// the first `in_flight` after `back_at` (kept by the broker for the
// subscriber). So without a loss no sample may arrive twice. Returns a line
// for each repeat that is not allowed.
QStringList repeats_beyond_flights(const std::vector<t_mqtt_message>& messages, const std::string& topic,
                                   const std::vector<t_flight_loss>& losses, size_t in_flight);
