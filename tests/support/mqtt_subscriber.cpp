/*
 * Collects messages from a broker through a libmosquitto client whose network thread calls back
 * into this object. The callbacks append under a mutex, and the test's thread reads a copy or
 * polls a predicate. Options set before connecting choose MQTT 5 and TLS with a CA file. Each
 * message keeps its expiry interval when it has one.
 */
#include "support/mqtt_subscriber.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <QFile>

#include <thread>

namespace {

using namespace std::chrono_literals;

void init_library()
{
    static const int once = mosquitto_lib_init();
    (void)once;
}

}

mqtt_subscriber::mqtt_subscriber(int port, const std::string& id, const std::vector<std::string>& topics,
                                 const QString& ca_file, bool mqtt5)
    : topics_(topics)
{
    init_library();
    client_ = mosquitto_new(id.c_str(), false, this);
    // The protocol version and TLS are set before connect_async below.
    if (mqtt5)
        mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (!ca_file.isEmpty())
        mosquitto_tls_set(client_, QFile::encodeName(ca_file).constData(), nullptr, nullptr, nullptr, nullptr);
    mosquitto_connect_callback_set(client_, &mqtt_subscriber::on_connect);
    mosquitto_subscribe_callback_set(client_, &mqtt_subscriber::on_subscribe);
    mosquitto_message_v5_callback_set(client_, &mqtt_subscriber::on_message);
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    mosquitto_connect_async(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
}

mqtt_subscriber::~mqtt_subscriber()
{
    // The network thread ends by itself after the disconnect; cancelling it
    // (force) could leave one of the library's mutexes locked.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
}

void mqtt_subscriber::on_connect(mosquitto* m, void* self, int rc)
{
    auto* s = static_cast<mqtt_subscriber*>(self);
    if (rc != 0)
        return;
    // Subscribes again on each successful connect, so a reconnect restores the topics.
    for (const std::string& t : s->topics_)
        mosquitto_subscribe(m, nullptr, t.c_str(), 1);
}

void mqtt_subscriber::on_subscribe(mosquitto*, void* self, int, int, const int*)
{
    auto* s = static_cast<mqtt_subscriber*>(self);
    const std::lock_guard lock(s->mutex_);
    s->subscribed_ = true;
}

void mqtt_subscriber::on_message(mosquitto*, void* self, const mosquitto_message* m, const mosquitto_property* props)
{
    auto* s = static_cast<mqtt_subscriber*>(self);
    uint32_t expiry = 0;
    // A message without the expiry property gets -1, as do messages over MQTT 3.1.1, which carry
    // no properties. The property is read before the lock is taken.
    const bool has_expiry = mosquitto_property_read_int32(props, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, &expiry, false);
    const std::lock_guard lock(s->mutex_);
    s->messages_.push_back({m->topic, QByteArray(static_cast<const char*>(m->payload), m->payloadlen), m->retain,
                            has_expiry ? int(expiry) : -1});
}

bool mqtt_subscriber::wait_subscribed(std::chrono::milliseconds limit)
{
    // subscribed_ is read inside wait_for, under the same mutex the callback takes to set it.
    return wait_for([this](const std::vector<t_mqtt_message>&) { return subscribed_; }, limit);
}

std::vector<t_mqtt_message> mqtt_subscriber::messages() const
{
    const std::lock_guard lock(mutex_);
    return messages_;
}

bool mqtt_subscriber::wait_for(const std::function<bool(const std::vector<t_mqtt_message>&)>& done,
                               std::chrono::milliseconds limit) const
{
    // Checks under the lock first and the deadline after, so a zero limit still gives one check.
    // Polling is every 100 ms.
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (done(messages_))
                return true;
        }
        if (std::chrono::steady_clock::now() >= give_up)
            return false;
        std::this_thread::sleep_for(100ms);
    }
}
