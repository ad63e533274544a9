#pragma once
// One connection to an MQTT broker through libmosquitto, driven by its
// owner's thread (loop()), so every callback runs on that thread. It
// connects, and after a failed attempt or a lost connection connects again
// after a pause that doubles from 1 s up to a minute. Each attempt starts
// with a fresh client: the library keeps no messages of its own across a
// connection, and what was not acknowledged is the owner's to send again.

#include "publish/publish_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <string>

struct mosquitto;

struct t_mqtt_options {
    t_publish_settings broker;  // host, port, login and TLS
    QString client_id;
    std::string will_topic;     // at QoS 1 when the connection breaks
    QByteArray will_payload;
    bool will_retain = true;
    int keepalive_s = 30;
};

class mqtt_session {
public:
    using clock = std::chrono::steady_clock;

    struct t_handlers {
        std::function<void()> connected;
        // A connection ended, or an attempt failed; `was_connected` tells which.
        std::function<void(const QString& reason, bool was_connected)> ended;
        std::function<void(int message_id)> acknowledged;
    };
    using message_handler = std::function<void(const std::string& topic, const QByteArray& payload)>;

    static constexpr std::chrono::seconds FIRST_RETRY{1};
    static constexpr std::chrono::seconds LAST_RETRY{60};

    mqtt_session(t_mqtt_options options, t_handlers handlers);
    ~mqtt_session();
    mqtt_session(const mqtt_session&) = delete;
    mqtt_session& operator=(const mqtt_session&) = delete;

    // Connects when an attempt is due, then sends and receives for up to
    // `timeout_ms` (returns earlier when something came in). Without a
    // connection or attempt under way it returns at once.
    void loop(int timeout_ms);

    bool connected() const { return state_ == state::connected; }
    // When the next attempt is due (while not connected).
    clock::time_point next_attempt() const { return next_attempt_; }

    // Publishes at QoS 1; the message id, or -1 when not connected or the
    // library refused it (then `refusal` receives the library's words).
    int publish(const std::string& topic, const QByteArray& payload, bool retain, QString* refusal = nullptr);
    // The same at QoS `qos` (0: no acknowledgement; `acknowledged` is told
    // once it is sent).
    int publish(const std::string& topic, const QByteArray& payload, bool retain, int qos, QString* refusal);
    // Messages on subscribed topics go to `handler`. Call before loop().
    void set_message_handler(message_handler handler) { on_message_ = std::move(handler); }
    // The will of each attempt is asked of `source` before it (else the
    // options' will_payload). Call before loop().
    void set_will_source(std::function<QByteArray()> source) { will_source_ = std::move(source); }
    // Subscribes at QoS 1 on the connection under way; false when not connected.
    bool subscribe(const std::string& topic);

    // Ends the connection cleanly (the will is not sent) and sends no more.
    void disconnect();

private:
    enum class state { idle, connecting, connected, closing };

    void attempt();
    void end(const QString& reason);
    void drop_client();

    static void on_connect(mosquitto*, void* self, int rc);
    static void on_disconnect(mosquitto*, void* self, int rc);
    static void on_publish(mosquitto*, void* self, int mid);
    static void on_message(mosquitto*, void* self, const struct mosquitto_message* message);
    static void on_log(mosquitto*, void* self, int level, const char* text);
    // The words for library error `rc` of a failed attempt or a lost connection.
    QString failure_text(int rc) const;

    t_mqtt_options options_;
    t_handlers handlers_;
    message_handler on_message_;
    std::function<QByteArray()> will_source_;
    mosquitto* client_ = nullptr;
    state state_ = state::idle;
    bool stopped_ = false;
    QString refusal_;   // the broker's answer to the last CONNECT, when it refused
    QStringList attempt_errors_;   // the library's error lines while connecting (the TLS library's reasons)
    std::chrono::seconds retry_{FIRST_RETRY};
    clock::time_point next_attempt_{};
};
