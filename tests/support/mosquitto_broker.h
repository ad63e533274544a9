#pragma once
// Debian's mosquitto broker for a test: on a free port of 127.0.0.1, with a
// configuration of its own in a temporary folder, persistence on (so queued
// messages of persistent sessions survive a restart), anonymous clients
// allowed or a password file made with mosquitto_passwd. It can be stopped
// and started again on the same port.
//
// And a subscriber with a persistent session (clean session off, QoS 1),
// written with libmosquitto, that collects every message on its topics.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

struct mosquitto;

class mosquitto_broker {
public:
    // `user`/`password` empty: anonymous clients allowed.
    explicit mosquitto_broker(const QString& user = {}, const QString& password = {});
    ~mosquitto_broker();
    mosquitto_broker(const mosquitto_broker&) = delete;
    mosquitto_broker& operator=(const mosquitto_broker&) = delete;

    // Starts it and waits until it takes connections; false with error().
    bool start();
    // SIGTERM (it saves its persistence file) and waits for its end.
    void stop();
    bool running() const { return pid_ > 0; }

    int port() const { return port_; }
    const QString& error() const { return error_; }
    QString log() const;

    static bool available();

private:
    QTemporaryDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    QString error_;
};

struct t_mqtt_message {
    std::string topic;
    QByteArray payload;
    bool retained = false;
};

class mqtt_subscriber {
public:
    // Connects with client id `id` (clean session off) and subscribes to
    // `topics` at QoS 1; it reconnects by itself when the broker comes back.
    mqtt_subscriber(int port, const std::string& id, const std::vector<std::string>& topics);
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
    static void on_message(mosquitto*, void* self, const struct mosquitto_message* message);

    mosquitto* client_ = nullptr;
    std::vector<std::string> topics_;
    mutable std::mutex mutex_;
    std::vector<t_mqtt_message> messages_;
    bool subscribed_ = false;
};
