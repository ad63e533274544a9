/*
 * Keeps one connection to the broker without a thread of its own: the owner calls loop() again and
 * again, and idle_time() says how long it may sleep in between. While idle and due, attempt()
 * makes a fresh mosquitto client for the next address of the host and connects it asynchronously.
 * The static callbacks get the session back from the client's user pointer and move state_ on. A
 * failed address goes through address_failed(), which tries the next address or hands the round to
 * end(); end() sets the wait before the next round and tells handlers_.ended. publish() keeps
 * payloads under the broker's announced packet size.
 */
#include "publish/mqtt_session.h"

#include "publish/broker_probe.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>

namespace {

// MOSQ_ERR_ERRNO means a system call failed inside the library, so the text comes from errno as it
// stands right after that call, before anything else can change it.
QString error_text(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// MQTT 3.1.1 CONNACK return codes 1 to 5 get the publisher's own words; any other code gets the
// library's text.
QString connack_text(int rc)
{
    switch (rc) {
    case 1: return QStringLiteral("protocol version not accepted");
    case 2: return QStringLiteral("client id rejected");
    case 3: return QStringLiteral("broker unavailable");
    case 4: return QStringLiteral("bad user name or password");
    case 5: return QStringLiteral("not authorised, check the user name and password");
    default: return QString::fromUtf8(mosquitto_connack_string(rc));
    }
}

QByteArray bytes_of(const QString& text)
{
    return text.toUtf8();
}

}

// next_attempt_ starts at now, so the first loop() call tries at once; the library is set up
// before any client exists.
mqtt_session::mqtt_session(t_mqtt_options options, t_handlers handlers)
    : options_(std::move(options))
    , handlers_(std::move(handlers))
    , next_attempt_(clock::now())
{
    init_client_library();
}

mqtt_session::~mqtt_session()
{
    drop_client();
}

// Nulling the pointer lets attempt(), loop(), disconnect() and the destructor all call this
// without destroying a client twice.
void mqtt_session::drop_client()
{
    if (client_) {
        mosquitto_destroy(client_);
        client_ = nullptr;
    }
}

// Each attempt starts from a new client, so the refusal, the logged errors and the packet limit of
// the attempt before cannot leak into this one.
void mqtt_session::attempt()
{
    drop_client();
    refusal_.clear();
    attempt_errors_.clear();
    max_packet_ = 0;
    if (next_address_ >= addresses_.size()) {
        // A new round over the host's addresses, as the resolver gives them now.
        const t_host_addresses found = options_.resolve ? options_.resolve(options_.broker.host, options_.broker.port)
                                                        : resolve_host(options_.broker.host, options_.broker.port);
        addresses_ = found.addresses;
        next_address_ = 0;
        told_.clear();
        told_telling_ = false;
        // An empty list with no error code still gets a resolver message, through EAI_NONAME.
        if (found.error != 0 || addresses_.empty()) {
            addresses_.clear();
            end(QStringLiteral("host not found: %1").arg(QString::fromUtf8(gai_strerror(found.error ? found.error : EAI_NONAME))));
            return;
        }
    }
    // The index moves past the address being tried; on_connect steps it back to try the same
    // address again in MQTT 3.1.1.
    const std::string address = addresses_[next_address_++];
    const QByteArray id = bytes_of(options_.client_id);
    // The session is the user pointer every callback casts back to, so the client must be gone
    // before the session is; the destructor sees to that.
    client_ = mosquitto_new(id.constData(), true, this);
    if (!client_) {
        end(QStringLiteral("cannot make an MQTT client: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // v311_ is set by on_connect after a broker refused MQTT 5, so the next client speaks 3.1.1.
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, v311_ ? MQTT_PROTOCOL_V311 : MQTT_PROTOCOL_V5);
    // A burst ends in a message whose answer the owner waits for (the
    // Sparkplug read check): with Nagle's algorithm its last part waits for
    // the broker's delayed acknowledgement, up to 40 ms a burst.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(client_, &mqtt_session::on_connect);
    mosquitto_disconnect_v5_callback_set(client_, &mqtt_session::on_disconnect);
    mosquitto_publish_v5_callback_set(client_, &mqtt_session::on_publish);
    mosquitto_log_callback_set(client_, &mqtt_session::on_log);
    mosquitto_message_v5_callback_set(client_, &mqtt_session::on_message);
    // The owner limits what is in flight; the library sends it all at once.
    mosquitto_max_inflight_messages_set(client_, 0);
    // The will payload is fetched anew for each client, so every connection leaves the will as it
    // stood when that connection was made.
    if (will_source_)
        options_.will_payload = will_source_();
    if (!options_.will_topic.empty()) {
        // Without its will a connection would leave the broker's clients
        // believing the publisher alive after it died: none is made.
        const int rc = mosquitto_will_set(client_, options_.will_topic.c_str(), int(options_.will_payload.size()),
                                          options_.will_payload.constData(), 1, options_.will_retain);
        if (rc != MOSQ_ERR_SUCCESS) {
            // The failure belongs to the settings, not to the address, so the round ends rather
            // than trying the next address.
            next_address_ = addresses_.size();
            end(QStringLiteral("the will (last message) on %1 cannot be set: %2")
                    .arg(QString::fromStdString(options_.will_topic), error_text(rc)));
            return;
        }
    }
    // The same login and TLS settings as the window's "Test connection".
    QString problem;
    if (!apply_client_settings(client_, options_.broker, &problem)) {
        next_address_ = addresses_.size();
        end(QStringLiteral("TLS or login settings not usable: %1").arg(problem));
        return;
    }
    state_ = state::connecting;
    // Each address gets its own CONNECT_TIMEOUT; loop() checks it while the state is still
    // connecting.
    address_deadline_ = clock::now() + CONNECT_TIMEOUT;
    // The call returns at once and the outcome comes from the callbacks run inside mosquitto_loop;
    // a failure here (e.g. no socket) counts as an address failure that tells nothing.
    const int rc = mosquitto_connect_async(client_, address.c_str(), options_.broker.port, options_.keepalive_s);
    if (rc != MOSQ_ERR_SUCCESS)
        address_failed(failure_text(rc), false);
}

void mqtt_session::address_failed(const QString& reason, bool telling)
{
    // A refusal or a TLS failure says more than an address where nothing
    // listens (the broker may listen on another).
    if (told_.isEmpty() || (telling && !told_telling_)) {
        told_ = reason;
        told_telling_ = telling;
    }
    if (next_address_ < addresses_.size()) {
        state_ = state::idle;
        next_attempt_ = clock::now();
        return;
    }
    end(told_);
}

// Sets the wait before the next round. With retry_ at r, a failed attempt waits r and the next one
// 2r, up to the cap. A connection that lasted waits FIRST_RETRY and keeps it. A quick loss doubles
// like a failure. A close for an oversized message reconnects at once.
void mqtt_session::end(const QString& reason)
{
    const bool was_connected = state_ == state::connected;
    const bool closing = state_ == state::closing;
    state_ = state::idle;
    // Moving past the last address makes the next attempt resolve the host again.
    next_address_ = addresses_.size();
    // Two clients with one id throw each other off: each waits longer, as
    // after a failed attempt.
    closed_for_size_ = was_connected && size_refused_;
    const bool quick = was_connected && !closed_for_size_ && (taken_over_ || clock::now() - connected_at_ < QUICK_LOSS);
    if (was_connected)
        quick_losses_ = quick ? quick_losses_ + 1 : 0;
    if (was_connected && !quick)
        retry_ = FIRST_RETRY;
    next_attempt_ = closed_for_size_ ? clock::now() : clock::now() + retry_;
    // A broker that cannot be reached costs nothing to try again, and is
    // seen back within seconds; one that answered with a refusal, or keeps
    // throwing the client off, is not pressed more than once a minute.
    const bool unreachable = !was_connected && !told_telling_;
    if (!was_connected || quick)
        retry_ = std::min(retry_ * 2, unreachable ? UNREACHABLE_LAST_RETRY : LAST_RETRY);
    // A close that disconnect() asked for is not reported to the owner.
    if (!closing && handlers_.ended)
        handlers_.ended(reason, was_connected);
}

// Returns at once when not connected; otherwise steps the loop until `done`, the deadline or a
// lost connection.
void mqtt_session::loop_until(clock::time_point give_up, int step_ms, const std::function<bool()>& done)
{
    while (connected() && clock::now() < give_up && !done())
        loop(step_ms);
}

// While connected the owner must keep calling loop(), so it gets no sleep; otherwise it gets the
// time to the next attempt, clamped between zero and `most`.
mqtt_session::clock::duration mqtt_session::idle_time(clock::duration most) const
{
    if (connected())
        return clock::duration::zero();
    return std::clamp<clock::duration>(next_attempt_ - clock::now(), clock::duration::zero(), most);
}

void mqtt_session::loop(int timeout_ms)
{
    // After disconnect() nothing happens until reconnect().
    if (stopped_)
        return;
    if (state_ == state::idle) {
        if (clock::now() < next_attempt_)
            return;
        attempt();
        if (state_ == state::idle)
            return;
    }
    // Callbacks run in here and may already have moved state_ on, so only a failure that left the
    // state as it was is handled below.
    const int rc = mosquitto_loop(client_, timeout_ms, 1);
    if (rc != MOSQ_ERR_SUCCESS && (state_ == state::connecting || state_ == state::connected)) {
        // The callbacks did not end it: the network did.
        const QString reason = !refusal_.isEmpty() ? refusal_ : failure_text(rc);
        if (state_ == state::connecting)
            address_failed(reason, !refusal_.isEmpty() || rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE);
        else
            end(reason);
    }
    if (state_ == state::connecting) {
        if (const int refused = connection_error(client_))
            address_failed(qt_error_string(refused), false);
    }
    if (state_ == state::connecting && clock::now() >= address_deadline_) {
        // A broker that took the connection and never answered has hung, or
        // is no MQTT broker.
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        // getpeername succeeds only once the TCP connection stands, which tells a silent broker
        // from a connection that never got through.
        const bool taken = ::getpeername(mosquitto_socket(client_), reinterpret_cast<sockaddr*>(&peer), &size) == 0;
        if (taken)
            address_failed(QStringLiteral("the broker took the connection but sent no MQTT answer within %1 s")
                               .arg(CONNECT_TIMEOUT.count()),
                           true);
        else
            address_failed(qt_error_string(ETIMEDOUT), false);
    }
    // An idle session keeps no client, so no socket stays open between attempts.
    if (state_ == state::idle)
        drop_client();
}

// With the broker's maximum packet at 1000 and a 20-byte topic, the overhead is 39 and the payload
// is held to 961 or the settings' limit, whichever is smaller; never below 0.
int mqtt_session::max_payload(const std::string& topic) const
{
    int limit = options_.broker.max_message_size;
    if (max_packet_ > 0) {
        // Fixed header, topic, message id and the properties.
        const int overhead = 5 + 2 + int(topic.size()) + 2 + 10;
        limit = std::min(limit, max_packet_ - overhead);
    }
    return std::max(limit, 0);
}

bool mqtt_session::subscribe(const std::string& topic)
{
    return state_ == state::connected && mosquitto_subscribe(client_, nullptr, topic.c_str(), 1) == MOSQ_ERR_SUCCESS;
}

// Returns the message id, TOO_LARGE when the payload is over the limit, or -1 when not connected
// or the library failed.
int mqtt_session::publish(const std::string& topic, const QByteArray& payload, bool retain, std::chrono::seconds expiry,
                          QString* refusal, int qos)
{
    if (state_ != state::connected)
        return -1;
    if (payload.size() > max_payload(topic))
        return TOO_LARGE;
    mosquitto_property* properties = nullptr;
    // Message expiry exists only in MQTT 5, so it is left out on 3.1.1.
    if (!v311_ && expiry.count() > 0)
        mosquitto_property_add_int32(&properties, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, uint32_t(expiry.count()));
    int mid = 0;
    const int rc = mosquitto_publish_v5(client_, &mid, topic.c_str(), int(payload.size()), payload.constData(), qos,
                                        retain, properties);
    mosquitto_property_free_all(&properties);
    if (rc == MOSQ_ERR_OVERSIZE_PACKET)
        return TOO_LARGE;
    // One acknowledged message at a time, larger than any taken so far, is followed; on_publish
    // records its size once the broker takes it.
    if (rc == MOSQ_ERR_SUCCESS && qos > 0 && trial_mid_ == 0 && payload.size() > largest_taken_) {
        trial_mid_ = mid;
        trial_size_ = int(payload.size());
    }
    // A connection that broke meanwhile is not a refusal of the message:
    // the session notices it and connects again.
    const bool connection_error = rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO;
    if (rc != MOSQ_ERR_SUCCESS && !connection_error && refusal)
        *refusal = QString::fromUtf8(mosquitto_strerror(rc));
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

// With state_ at closing, on_disconnect ignores the close, so the owner is not told of it.
void mqtt_session::disconnect(bool with_will)
{
    if (client_ && state_ == state::connected) {
        state_ = state::closing;
        mosquitto_disconnect_v5(client_, with_will && !v311_ ? MQTT_RC_DISCONNECT_WITH_WILL_MSG : MQTT_RC_NORMAL_DISCONNECTION,
                                nullptr);
        // Sends the DISCONNECT packet.
        mosquitto_loop(client_, 100, 1);
    }
    state_ = state::idle;
    stopped_ = true;
    drop_client();
}

// The next loop() call resolves the host afresh and tries at once, with the shortest wait behind
// it.
void mqtt_session::reconnect()
{
    disconnect(false);
    stopped_ = false;
    next_address_ = addresses_.size();
    retry_ = FIRST_RETRY;
    next_attempt_ = clock::now();
}

// The reason goes in two hexadecimal digits: 5 reads "(0x05)", 0x95 reads "(0x95)".
QString mqtt_session::reason_text(int reason)
{
    return QStringLiteral("%1 (0x%2)")
        .arg(QString::fromUtf8(mosquitto_reason_string(reason)))
        .arg(reason, 2, 16, QLatin1Char('0'));
}

// `answered` is called for every CONNACK, accepted or not; an accepted one resets the
// per-connection state and takes the broker's maximum packet size, capped at
// PUBLISH_MAX_MAX_MESSAGE.
void mqtt_session::on_connect(mosquitto*, void* self, int rc, int, const mosquitto_property* props)
{
    auto* s = static_cast<mqtt_session*>(self);
    if (s->handlers_.answered)
        s->handlers_.answered();
    if (rc == 0) {
        s->state_ = state::connected;
        s->taken_over_ = false;
        s->size_refused_ = false;
        s->largest_taken_ = 0;
        s->trial_mid_ = 0;
        s->connected_at_ = clock::now();
        uint32_t max_packet = 0;
        if (mosquitto_property_read_int32(props, MQTT_PROP_MAXIMUM_PACKET_SIZE, &max_packet, false))
            s->max_packet_ = int(std::min<uint32_t>(max_packet, PUBLISH_MAX_MAX_MESSAGE));
        if (s->handlers_.connected)
            s->handlers_.connected();
        return;
    }
    // A 3.1.1 broker answers an MQTT 5 CONNECT with its own code 1.
    if (!s->v311_ && (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == 1)) {
        // A broker of MQTT 3.1.1 only: the same address again in its version.
        s->v311_ = true;
        --s->next_address_;
        s->state_ = state::idle;
        s->next_attempt_ = clock::now();
        return;
    }
    // The refusal is only kept here; the close that follows (on_disconnect or a loop() error)
    // reports it.
    s->refusal_ = QStringLiteral("refused: %1").arg(s->v311_ ? connack_text(rc) : reason_text(rc));
}

void mqtt_session::on_disconnect(mosquitto*, void* self, int rc, const mosquitto_property*)
{
    auto* s = static_cast<mqtt_session*>(self);
    // A close while idle or closing was asked for or already handled.
    if (s->state_ != state::connecting && s->state_ != state::connected)
        return;
    // The library's own errors are small numbers; the broker's reasons for
    // a DISCONNECT (MQTT 5) are 0x80 and above.
    QString reason;
    if (!s->refusal_.isEmpty())
        reason = s->refusal_;
    else if (rc == MQTT_RC_SESSION_TAKEN_OVER)
        reason = QStringLiteral("the broker ended the session because another client connected with the same "
                                "client id \"%1\"; give each logger a client id of its own")
                     .arg(s->options_.client_id);
    else if (rc >= 0x80)
        reason = QStringLiteral("the broker ended the session: %1").arg(reason_text(rc));
    else
        reason = rc == 0 ? QStringLiteral("closed") : s->failure_text(rc);
    if (s->state_ == state::connecting) {
        s->address_failed(reason, !s->refusal_.isEmpty() || rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE);
        return;
    }
    // A takeover makes end() count the loss as quick, so two clients with one id back off.
    s->taken_over_ = rc == MQTT_RC_SESSION_TAKEN_OVER;
    s->end(reason);
}

void mqtt_session::on_publish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*)
{
    auto* s = static_cast<mqtt_session*>(self);
    // On 3.1.1 the broker sends no reason codes, so neither the size refusal nor the reason passed
    // on applies there.
    if (reason == MQTT_RC_PACKET_TOO_LARGE && !s->v311_)
        s->size_refused_ = true;
    if (mid == s->trial_mid_) {
        if (reason < 0x80)
            s->largest_taken_ = s->trial_size_;
        s->trial_mid_ = 0;
    }
    if (s->handlers_.acknowledged)
        s->handlers_.acknowledged(mid, s->v311_ ? 0 : reason);
}

void mqtt_session::on_message(mosquitto*, void* self, const struct mosquitto_message* message,
                              const mosquitto_property*)
{
    auto* s = static_cast<mqtt_session*>(self);
    if (s->on_message_ && message && message->topic)
        s->on_message_(message->topic,
                             QByteArray(static_cast<const char*>(message->payload), message->payloadlen));
}

// Only errors and warnings during a connection attempt are kept; failure_text passes them to
// tls_failure.
void mqtt_session::on_log(mosquitto*, void* self, int level, const char* text)
{
    auto* s = static_cast<mqtt_session*>(self);
    if (s->state_ == state::connecting && (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)))
        s->attempt_errors_ << QString::fromUtf8(text);
}

QString mqtt_session::failure_text(int rc) const
{
    if (rc == MOSQ_ERR_KEEPALIVE)
        return QStringLiteral("the broker stopped answering (nothing within the keepalive time)");
    if (rc != MOSQ_ERR_TLS && rc != MOSQ_ERR_TLS_HANDSHAKE)
        return error_text(rc);
    const t_tls_failure failure = tls_failure(rc, attempt_errors_);
    return failure.not_trusted ? QStringLiteral("certificate not trusted: ") + failure.reasons : failure.reasons;
}
