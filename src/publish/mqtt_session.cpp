#include "publish/mqtt_session.h"

#include "publish/broker_probe.h"

#include <mosquitto.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

QString error_text(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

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

void mqtt_session::drop_client()
{
    if (client_) {
        mosquitto_destroy(client_);
        client_ = nullptr;
    }
}

void mqtt_session::attempt()
{
    drop_client();
    refusal_.clear();
    attempt_errors_.clear();
    const QByteArray id = bytes_of(options_.client_id);
    client_ = mosquitto_new(id.constData(), true, this);
    if (!client_) {
        end(QStringLiteral("cannot make an MQTT client: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    mosquitto_connect_callback_set(client_, &mqtt_session::on_connect);
    mosquitto_disconnect_callback_set(client_, &mqtt_session::on_disconnect);
    mosquitto_publish_callback_set(client_, &mqtt_session::on_publish);
    mosquitto_log_callback_set(client_, &mqtt_session::on_log);
    mosquitto_message_callback_set(client_, &mqtt_session::on_message);
    // The owner limits what is in flight; the library sends it all at once.
    mosquitto_max_inflight_messages_set(client_, 0);
    if (will_source_)
        options_.will_payload = will_source_();
    if (!options_.will_topic.empty())
        mosquitto_will_set(client_, options_.will_topic.c_str(), int(options_.will_payload.size()),
                           options_.will_payload.constData(), 1, options_.will_retain);
    // The same login and TLS settings as the window's "Test connection".
    QString problem;
    if (!apply_client_settings(client_, options_.broker, &problem)) {
        end(QStringLiteral("TLS or login settings not usable: %1").arg(problem));
        return;
    }
    const QByteArray host = bytes_of(options_.broker.host);
    state_ = state::connecting;
    const int rc = mosquitto_connect_async(client_, host.constData(), options_.broker.port, options_.keepalive_s);
    if (rc != MOSQ_ERR_SUCCESS)
        end(failure_text(rc));
}

void mqtt_session::end(const QString& reason)
{
    const bool was_connected = state_ == state::connected;
    const bool closing = state_ == state::closing;
    state_ = state::idle;
    if (was_connected)
        retry_ = FIRST_RETRY;
    next_attempt_ = clock::now() + retry_;
    if (!was_connected)
        retry_ = std::min(retry_ * 2, LAST_RETRY);
    if (!closing && handlers_.ended)
        handlers_.ended(reason, was_connected);
}

void mqtt_session::loop(int timeout_ms)
{
    if (stopped_)
        return;
    if (state_ == state::idle) {
        if (clock::now() < next_attempt_)
            return;
        attempt();
        if (state_ == state::idle)
            return;
    }
    const int rc = mosquitto_loop(client_, timeout_ms, 1);
    if (rc != MOSQ_ERR_SUCCESS && (state_ == state::connecting || state_ == state::connected)) {
        // The callbacks did not end it: the network did.
        end(!refusal_.isEmpty() ? refusal_ : failure_text(rc));
    }
    if (state_ == state::idle)
        drop_client();
}

int mqtt_session::publish(const std::string& topic, const QByteArray& payload, bool retain, QString* refusal)
{
    return publish(topic, payload, retain, 1, refusal);
}

bool mqtt_session::subscribe(const std::string& topic)
{
    return state_ == state::connected && mosquitto_subscribe(client_, nullptr, topic.c_str(), 1) == MOSQ_ERR_SUCCESS;
}

int mqtt_session::publish(const std::string& topic, const QByteArray& payload, bool retain, int qos, QString* refusal)
{
    if (state_ != state::connected)
        return -1;
    int mid = 0;
    const int rc =
        mosquitto_publish(client_, &mid, topic.c_str(), int(payload.size()), payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS && refusal)
        *refusal = QString::fromUtf8(mosquitto_strerror(rc));
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

void mqtt_session::disconnect()
{
    if (client_ && state_ == state::connected) {
        state_ = state::closing;
        mosquitto_disconnect(client_);
        // Sends the DISCONNECT packet.
        mosquitto_loop(client_, 100, 1);
    }
    state_ = state::idle;
    stopped_ = true;
    drop_client();
}

void mqtt_session::on_connect(mosquitto*, void* self, int rc)
{
    auto* s = static_cast<mqtt_session*>(self);
    if (rc == 0) {
        s->state_ = state::connected;
        s->retry_ = FIRST_RETRY;
        if (s->handlers_.connected)
            s->handlers_.connected();
        return;
    }
    s->refusal_ = QStringLiteral("refused: %1").arg(connack_text(rc));
}

void mqtt_session::on_disconnect(mosquitto*, void* self, int rc)
{
    auto* s = static_cast<mqtt_session*>(self);
    if (s->state_ != state::connecting && s->state_ != state::connected)
        return;
    s->end(!s->refusal_.isEmpty() ? s->refusal_ : rc == 0 ? QStringLiteral("closed") : s->failure_text(rc));
}

void mqtt_session::on_publish(mosquitto*, void* self, int mid)
{
    auto* s = static_cast<mqtt_session*>(self);
    if (s->handlers_.acknowledged)
        s->handlers_.acknowledged(mid);
}

void mqtt_session::on_message(mosquitto*, void* self, const struct mosquitto_message* message)
{
    auto* s = static_cast<mqtt_session*>(self);
    if (s->on_message_ && message && message->topic)
        s->on_message_(message->topic,
                             QByteArray(static_cast<const char*>(message->payload), message->payloadlen));
}

void mqtt_session::on_log(mosquitto*, void* self, int level, const char* text)
{
    auto* s = static_cast<mqtt_session*>(self);
    if (s->state_ == state::connecting && (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)))
        s->attempt_errors_ << QString::fromUtf8(text);
}

QString mqtt_session::failure_text(int rc) const
{
    if (rc != MOSQ_ERR_TLS && rc != MOSQ_ERR_TLS_HANDSHAKE)
        return error_text(rc);
    const t_tls_failure failure = tls_failure(rc, attempt_errors_);
    return failure.not_trusted ? QStringLiteral("certificate not trusted: ") + failure.reasons : failure.reasons;
}
