#pragma once
// One connection to an MQTT broker through libmosquitto, driven by its
// owner's thread (loop()), so every callback runs on that thread. It
// connects, and after a failed attempt or a lost connection connects again
// after a pause that doubles from 1 s up to 5 s while the broker cannot be
// reached, up to a minute when it answers with a refusal or keeps ending
// the connection soon after it was made. Each attempt starts
// with a fresh client: the library keeps no messages of its own across a
// connection, and what was not acknowledged is the owner's to send again.
//
// An attempt tries every address of the host in the resolver's order, each
// for up to CONNECT_TIMEOUT until the broker's answer. It speaks MQTT 5, so
// the broker tells its largest packet, why it refuses a message and why it
// ended a session; a broker that speaks only 3.1.1 is spoken to in 3.1.1.

#include "publish/broker_probe.h"
#include "publish/publish_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct mosquitto;
typedef struct mqtt5__property mosquitto_property;

struct t_mqtt_options {
    t_publish_settings broker;  // host, port, login, TLS, largest message
    QString client_id;
    std::string will_topic;     // at QoS 1 when the connection breaks
    QByteArray will_payload;
    bool will_retain = true;
    int keepalive_s = 30;
    host_resolver resolve;      // empty: the system's resolver
};

class mqtt_session {
public:
    using clock = std::chrono::steady_clock;

    struct t_handlers {
        std::function<void()> connected;
        // A connection ended, or an attempt failed; `was_connected` tells which.
        std::function<void(const QString& reason, bool was_connected)> ended;
        // The broker's answer to a message: `reason` is an MQTT 5 reason
        // code, 0x80 and above a refusal (always 0 under MQTT 3.1.1, where a
        // broker cannot refuse).
        std::function<void(int message_id, int reason)> acknowledged;
        // The broker answered a CONNECT, accepting it or not: that CONNECT,
        // with the will asked of the will source for it, was sent.
        std::function<void()> answered;
    };
    using message_handler = std::function<void(const std::string& topic, const QByteArray& payload)>;

    static constexpr std::chrono::seconds FIRST_RETRY{1};
    static constexpr std::chrono::seconds LAST_RETRY{60};
    // The longest pause while the broker cannot be reached at all (no
    // answer, connection refused, host not found).
    static constexpr std::chrono::seconds UNREACHABLE_LAST_RETRY{5};
    // From dialling an address to the broker's answer.
    static constexpr std::chrono::seconds CONNECT_TIMEOUT{10};
    // A connection lost sooner than this after it was made counts as a
    // failed attempt for the pause before the next.
    static constexpr std::chrono::seconds QUICK_LOSS{10};
    // publish(): the message is larger than the broker takes.
    static constexpr int TOO_LARGE = -2;

    mqtt_session(t_mqtt_options options, t_handlers handlers);
    ~mqtt_session();
    mqtt_session(const mqtt_session&) = delete;
    mqtt_session& operator=(const mqtt_session&) = delete;

    // Connects when an attempt is due, then sends and receives for up to
    // `timeout_ms` (returns earlier when something came in). Without a
    // connection or attempt under way it returns at once.
    void loop(int timeout_ms);
    // loop() in steps of `step_ms` until `done()` says so, the connection
    // ends or `give_up` comes; done() is asked before each step.
    void loop_until(clock::time_point give_up, int step_ms, const std::function<bool()>& done);
    // How long there is nothing to serve, at most `most`: none while
    // connected, else until the next attempt.
    clock::duration idle_time(clock::duration most) const;

    bool connected() const { return state_ == state::connected; }
    // When the next attempt is due (while not connected).
    clock::time_point next_attempt() const { return next_attempt_; }
    // Whether the connection speaks MQTT 5.
    bool mqtt5() const { return !v311_; }
    // The last connection ended because another client connected with its
    // id (a broker of MQTT 5 that says why).
    bool taken_over() const { return taken_over_; }
    // How many connections in a row ended within QUICK_LOSS of being made:
    // what a broker that says nothing does to two clients with one id.
    int quick_losses() const { return quick_losses_; }
    // The last connection ended after the broker refused a message for its
    // size (mosquitto closes the connection then): connected again at once.
    bool closed_for_size() const { return closed_for_size_; }
    // A message larger than any the broker took on this connection awaits
    // its answer. mosquitto answers one over its limit with a refusal and
    // closes the connection; if more was sent after it, the close is a reset
    // that can overtake the refusal, and the connection then seems lost for
    // no reason. Sending nothing more until the answer comes keeps it.
    bool trying_size() const { return trial_mid_ != 0; }
    // The largest payload the broker took at QoS 1 on this connection.
    int largest_taken() const { return largest_taken_; }
    // The largest payload a message on `topic` may have: the settings'
    // largest message, and under MQTT 5 the broker's largest packet.
    int max_payload(const std::string& topic) const;

    // Publishes at QoS `qos` (1 unless told; at 0 `acknowledged` is told once
    // it is sent), under MQTT 5 with `expiry` (none when zero); the message
    // id, TOO_LARGE, or -1 when not connected or the library refused it (then
    // `refusal` receives the library's words).
    int publish(const std::string& topic, const QByteArray& payload, bool retain,
                std::chrono::seconds expiry = std::chrono::seconds::zero(), QString* refusal = nullptr, int qos = 1);
    // Messages on subscribed topics go to `handler`. Call before loop().
    void set_message_handler(message_handler handler) { on_message_ = std::move(handler); }
    // The will of each attempt is asked of `source` before it (else the
    // options' will_payload). Call before loop().
    void set_will_source(std::function<QByteArray()> source) { will_source_ = std::move(source); }
    // Subscribes at QoS 1 on the connection under way; false when not connected.
    bool subscribe(const std::string& topic);

    // Ends the connection cleanly and sends no more. The broker drops the
    // will, unless `with_will` and the connection speaks MQTT 5 (reason 0x04,
    // disconnect with will message).
    void disconnect(bool with_will = false);
    // Ends the connection cleanly (the will is not sent) and connects again
    // at once.
    void reconnect();

    // The words for an MQTT 5 reason code of the broker.
    static QString reason_text(int reason);

private:
    enum class state { idle, connecting, connected, closing };

    void attempt();
    // An address failed before the broker accepted: the next one, or the end.
    void address_failed(const QString& reason, bool telling);
    void end(const QString& reason);
    void drop_client();

    static void on_connect(mosquitto*, void* self, int rc, int flags, const mosquitto_property* props);
    static void on_disconnect(mosquitto*, void* self, int rc, const mosquitto_property* props);
    static void on_publish(mosquitto*, void* self, int mid, int reason, const mosquitto_property* props);
    static void on_message(mosquitto*, void* self, const struct mosquitto_message* message,
                           const mosquitto_property* props);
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
    bool v311_ = false;        // the broker does not speak MQTT 5
    int max_packet_ = 0;       // the broker's largest packet (0: not said)
    bool taken_over_ = false;  // the broker ended the session for another client with the id
    int quick_losses_ = 0;
    bool size_refused_ = false;     // on this connection
    int largest_taken_ = 0;         // payload, on this connection
    int trial_mid_ = 0;             // the message larger than that, awaiting its answer
    int trial_size_ = 0;
    bool closed_for_size_ = false;
    clock::time_point connected_at_{};
    QString refusal_;   // the broker's answer to the last CONNECT, when it refused
    QStringList attempt_errors_;   // the library's error lines while connecting (the TLS library's reasons)
    std::vector<std::string> addresses_;   // of the host, for this attempt
    size_t next_address_ = 0;
    QString told_;      // the most telling failure of this attempt's addresses
    bool told_telling_ = false;
    clock::time_point address_deadline_{};
    std::chrono::seconds retry_{FIRST_RETRY};
    clock::time_point next_attempt_{};
};
