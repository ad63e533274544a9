#pragma once
// A subscriber with a persistent session (clean session off, QoS 1),
// written with libmosquitto, that collects every message on its topics: the
// independent reader of what a test's broker (support/test_broker.h) got.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

struct t_mqtt_message {
    std::string topic;
    QByteArray payload;
    bool retained = false;
    int expiry_s = -1;   // MQTT 5: the message expiry left (-1: none, or MQTT 3.1.1)
};

class mqtt_subscriber {
public:
    // Connects with client id `id` (clean session off) and subscribes to
    // `topics` at QoS 1; it reconnects by itself when the broker comes back.
    // With `ca_file`, over TLS, trusting the authority of that file. With
    // `mqtt5`, in MQTT 5 (its session then ends with the connection).
    mqtt_subscriber(int port, const std::string& id, const std::vector<std::string>& topics,
                    const QString& ca_file = {}, bool mqtt5 = false);
    ~mqtt_subscriber();
    mqtt_subscriber(const mqtt_subscriber&) = delete;
    mqtt_subscriber& operator=(const mqtt_subscriber&) = delete;

    // True once the subscription was acknowledged (within `limit`).
    bool wait_subscribed(std::chrono::milliseconds limit);

    std::vector<t_mqtt_message> messages() const;
    // Waits until `done` holds for the messages received (checked each 100 ms).
    bool wait_for(const std::function<bool(const std::vector<t_mqtt_message>&)>& done,
                  std::chrono::milliseconds limit) const;

private:
    static void on_connect(mosquitto*, void* self, int rc);
    static void on_subscribe(mosquitto*, void* self, int, int, const int*);
    static void on_message(mosquitto*, void* self, const struct mosquitto_message* message,
                           const struct mqtt5__property* props);

    mosquitto* client_ = nullptr;
    std::vector<std::string> topics_;
    mutable std::mutex mutex_;
    std::vector<t_mqtt_message> messages_;
    bool subscribed_ = false;
};
