#pragma once
// Publishes every sample of the day logs to an MQTT broker, each device in
// order, at QoS 1, on a thread of its own. The day logs are the outbox:
// publishing reads them from the position the broker last acknowledged
// (publish_cursor), so samples logged while the broker was away, or while
// the publisher did not run, follow oldest first (at most backlog_days
// back), and nothing but the messages in flight is held in memory.
//
// Topics, under the settings' prefix:
//   <prefix>/status           "online"; "offline" at a clean stop and as the
//                             will when the connection breaks (retained)
//   <prefix>/<serial>/samples the device's samples (sample_payload.h)
//   <prefix>/<serial>/status  the device's state and newest sample (retained,
//                             published every 10 s; under MQTT 5 it expires
//                             30 s after, so it vanishes when the logger is gone)
//
// Messages are kept under the broker's largest (MQTT 5) and the settings'
// largest message; one the broker refuses for its size is sent again in
// smaller ones, one refused for another reason keeps the position, is
// reported once and is tried again later.
// A device without a serial number uses its description instead, escaped
// (device_topic_name). Two devices that would share a topic (one
// transmitter configured twice) are reported and only the first is
// published.

#include "publish/broker_probe.h"
#include "publish/publish_channel.h"
#include "publish/publish_mailbox.h"
#include "publish/publish_settings.h"

#include <QString>

class sample_publisher : public publisher_base {
public:
    // Samples per message at most (a live second holds 5).
    static constexpr int MAX_BATCH = 500;
    // Messages per device in flight at once.
    static constexpr int MAX_IN_FLIGHT = 4;

    // Publishes with `settings` (enabled, host given); the cursors are kept
    // beside the publishing settings in `settings_folder`. The host's
    // addresses come from `resolve` (empty: the system's resolver).
    // stop() ends in order: "offline" is published, the messages in flight
    // are given the time allowed to be acknowledged, the cursors are saved,
    // the connection is closed.
    sample_publisher(const t_publish_settings& settings, const QString& settings_folder,
                     host_resolver resolve = {});

private:
    class worker;
};
