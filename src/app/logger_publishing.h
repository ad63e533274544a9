#pragma once
// The logger's publishing to an MQTT broker: reads the publishing settings
// (at start and on reload), runs a sample_publisher while they say so, and
// tells it once a second which devices there are, where they log and in
// which state they are. Publishing reads the day logs, so it goes on while
// another program holds a device's port and writes its log.

#include "app/logger_events.h"
#include "publish/publish_settings.h"
#include "publish/sample_publisher.h"
#include "publish/sparkplug_publisher.h"

#include <array>
#include <functional>
#include <memory>

class logger_publishing {
public:
    using event_sink = std::function<void(const logger_event&)>;

    explicit logger_publishing(event_sink sink);
    ~logger_publishing();
    logger_publishing(const logger_publishing&) = delete;
    logger_publishing& operator=(const logger_publishing&) = delete;

    // The serial numbers of the device slots as they stand; call while the
    // service thread does not run (start-up, reload).
    void take_serial_numbers();

    // Reads the publishing settings of the settings folder and starts,
    // restarts or stops publishing as they say. Settings that cannot be
    // used are reported and leave publishing as it was.
    void read_settings();

    // The devices as watched (watch_slot of each slot) to the publisher,
    // its lines to the sink. Once a second.
    void watch(const std::array<t_slot_watch, DEV_COUNT>& watches);

    // Stops publishing in order ("offline", what is in flight acknowledged
    // within a few seconds).
    void stop();

private:
    void report(event_level level, const QString& text);
    void pass_events();

    event_sink sink;
    t_publish_settings settings;
    // One of the two runs, as the settings' format says.
    std::unique_ptr<sample_publisher> publisher;
    std::unique_ptr<sparkplug_publisher> sparkplug;
    std::array<QString, DEV_COUNT> serials;
    std::array<QString, DEV_COUNT> states;
    std::array<std::optional<uint16_t>, DEV_COUNT> status_words;
};
