#include "publish/sparkplug_publisher.h"

#include "files/atomic_write.h"
#include "files/log_file_name.h"
#include "publish/connection_journal.h"
#include "publish/day_log_outbox.h"
#include "publish/message_size_limit.h"
#include "publish/mqtt_session.h"
#include "publish/publish_cursor.h"
#include "publish/publish_stop.h"
#include "publish/sample_payload.h"
#include "publish/sparkplug_payload.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <mqtt_protocol.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto READ_INTERVAL = 200ms;
// A message the broker refused is tried again after this pause.
constexpr auto REFUSED_RETRY = 30s;
constexpr int LOOP_MS = 100;
// A backlog is reported when more than this many samples wait.
constexpr int64_t BACKLOG_REPORTED = 25;
// A read check expires unread after this long (MQTT 5): nobody subscribes.
constexpr auto READ_CHECK_EXPIRY = 10s;
// After NBIRTH, data waits this long at most for the devices' births.
constexpr auto BIRTHS_SETTLE = 3s;
// A flight whose read check is not sent yet.
constexpr int UNCHECKED = -1;
// A DDATA waits for the answer to a probe of its size.
constexpr int PROBING = -3;
const char* const NAMESPACE = "spBv1.0";
const char* const BDSEQ_FILE = "bdSeq";

uint64_t now_ms()
{
    return uint64_t(QDateTime::currentMSecsSinceEpoch());
}

bool dead_state(const QString& state)
{
    return state == u"connection lost" || state == u"acquisition off";
}

bool after(QDate day, int32_t slot, const t_publish_cursor& c)
{
    return !c.day.isValid() || day > c.day || (day == c.day && slot > c.slot);
}

}

std::string sparkplug_topic(const QString& group, const QString& node, const char* type, const QString& device)
{
    QString t = QLatin1String(NAMESPACE) + u'/' + group + u'/' + QLatin1String(type) + u'/' + node;
    if (!device.isEmpty())
        t += u'/' + device;
    return t.toStdString();
}

std::string sparkplug_read_check_topic(const QString& group, const QString& node)
{
    return (QStringLiteral("quil-sparkplug/") + group + u'/' + node + QStringLiteral("/read-check")).toStdString();
}

class sparkplug_publisher::worker {
public:
    worker(publish_mailbox& mailbox, const t_publish_settings& settings, const QString& settings_folder)
        : mailbox_(mailbox)
        , settings_(settings)
        , group_(settings.group_id.isEmpty() ? default_group_id() : settings.group_id)
        , node_(settings.edge_node_id.isEmpty() ? default_edge_node_id() : settings.edge_node_id)
        , read_check_topic_(sparkplug_read_check_topic(group_, node_))
        , journal_(settings)
        , cursors_(settings_folder, QStringLiteral("sparkplug"))
        , host_online_(settings.primary_host.isEmpty())
        , session_(mqtt_options(), handlers())
    {
        load_bd_seq();
        session_.set_message_handler([this](const std::string& topic, const QByteArray& payload) { message(topic, payload); });
        session_.set_will_source([this] { return next_will(); });
    }

    void run();

private:
    struct t_channel : t_publish_channel {
        QString device_id;
        uint64_t alias_base = 0;
        t_publish_cursor live_from;   // the samples up to here are historical
        bool born = false;
        bool died = false;            // DDEATH sent for the loss under way
        std::optional<clock::time_point> dead_since;   // of the loss under way
        QString born_unit;   // the value's unit and decimals its DBIRTH told
        std::optional<int> born_decimals;
        QString sent_state;
        int batch = MAX_BATCH;   // samples per DDATA, fewer after the broker refused a size
        bool too_large_reported = false;
    };

    t_mqtt_options mqtt_options() const
    {
        t_mqtt_options o;
        o.broker = settings_;
        o.client_id = settings_.client_id.isEmpty() ? default_client_id() : settings_.client_id;
        o.will_topic = sparkplug_topic(group_, node_, "NDEATH");
        o.will_retain = false;
        return o;
    }

    mqtt_session::t_handlers handlers()
    {
        // Nothing is published from inside a callback; the loop acts on the
        // news when it returns.
        mqtt_session::t_handlers h;
        h.connected = [this] { just_connected_ = true; };
        h.answered = [this] { connect_answered(); };
        h.ended = [this](const QString& reason, bool was_connected) { ended(reason, was_connected); };
        h.acknowledged = [this](int mid, int reason) { acknowledged(mid, reason); };
        return h;
    }

    void report(bool problem, const QString& text) { mailbox_.report(problem, text); }
    const publish_report reporter_ = [this](bool problem, const QString& text) { report(problem, text); };
    // Said once while the publisher runs: `key` names what.
    void report_once(const QString& key, bool problem, const QString& text)
    {
        if (reported_once_.insert(key).second)
            report(problem, text);
    }

    QDate today() const { return QDate::currentDate(); }
    QDate oldest() const { return today().addDays(-settings_.backlog_days); }
    std::string device_topic(const t_channel& ch, const char* type) const
    {
        return sparkplug_topic(group_, node_, type, ch.device_id);
    }
    std::string state_topic() const
    {
        return (QLatin1String(NAMESPACE) + QStringLiteral("/STATE/") + settings_.primary_host).toStdString();
    }
    QString bd_seq_path() const { return cursors_.folder() + u'/' + QLatin1String(BDSEQ_FILE); }

    void load_bd_seq();
    QByteArray next_will();
    void connect_answered();
    void apply_devices(const std::vector<t_publish_device>& devices);
    void connected();
    void ended(const QString& reason, bool was_connected);
    void acknowledged(int mid, int reason);
    void read_check_refused_for_size(int mid, int bytes);
    void message(const std::string& topic, const QByteArray& payload);
    void command(const std::string& topic, const QByteArray& payload);
    void host_state(const QByteArray& payload);
    void node_birth_seen(const QByteArray& payload);
    void host_news(bool online);
    void lose_births();
    void birth_node();
    int publish(t_channel* ch, const std::string& topic, const std::vector<t_sparkplug_metric>& metrics, int qos,
                int* bytes = nullptr);
    // `payload` made with the next seq.
    int publish_payload(t_channel* ch, const std::string& topic, const QByteArray& payload, int qos);
    bool wants_birth(t_channel& ch, QDate day) const;
    bool birth_device(t_channel& ch);
    void send_samples(t_channel& ch, clock::time_point now, QDate day);
    void send_read_check();
    // Whether a DDATA of `bytes` may go now; else a probe of that size is
    // sent (or awaited) first.
    bool size_proven(int bytes);
    void pump(clock::time_point now);
    void finish();

    publish_mailbox& mailbox_;
    t_publish_settings settings_;
    QString group_;
    QString node_;
    std::string read_check_topic_;
    connection_journal journal_;
    publish_cursor_store cursors_;
    publish_channels<t_channel> channels_;
    uint64_t next_alias_base_ = 0;
    int64_t bd_seq_ = 0;       // of the connection under way
    int64_t bd_pending_ = 0;   // for the next CONNECT
    uint8_t seq_ = 0;
    bool host_online_;
    std::optional<uint64_t> host_state_time_;   // the newest STATE's timestamp
    bool node_born_ = false;
    clock::time_point born_at_{};
    bool just_connected_ = false;
    bool reconnect_quietly_ = false;
    bool rebirth_asked_ = false;
    std::optional<bool> host_news_;   // the primary host's newest STATE, when it came in
    QByteArray sent_nbirth_;          // this connection's NBIRTH, to tell another node's
    std::map<int, int> read_checks_;  // in flight: message id -> payload bytes
    // A DDATA larger than the broker has taken on this connection is sent
    // only after a read check of its size was answered: mosquitto ends the
    // connection on a QoS 0 message larger than it takes, where a QoS 1
    // message gets its refusal (0x95). While it is out, nothing else is sent
    // (mqtt_session::trying_size).
    int probe_mid_ = -1;
    int probe_bytes_ = 0;
    message_size_limit size_limit_;
    QString node_problem_;
    std::set<QString> reported_once_;
    t_last_words death_;   // NDEATH at a clean stop
    mqtt_session session_;
};

void sparkplug_publisher::worker::load_bd_seq()
{
    // The last bdSeq used, so a restart goes on counting.
    QFile file(bd_seq_path());
    int64_t last = -1;
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int64_t v = file.read(16).trimmed().toLongLong(&ok);
        if (ok && v >= 0 && v <= 255)
            last = v;
        else
            report(true, QStringLiteral("the Sparkplug bdSeq in %1 cannot be read; counting from 0").arg(bd_seq_path()));
    }
    bd_pending_ = (last + 1) % 256;
}

QByteArray sparkplug_publisher::worker::next_will()
{
    // Asked before each attempt; the bdSeq counts only once a CONNECT was
    // answered (connect_answered), so attempts that never reached a broker
    // use none.
    return sparkplug_payload(now_ms(), std::nullopt, node_death_metrics(bd_pending_, now_ms()));
}

void sparkplug_publisher::worker::connect_answered()
{
    bd_seq_ = bd_pending_;
    bd_pending_ = (bd_seq_ + 1) % 256;
    QString problem;
    if (!QDir().mkpath(cursors_.folder())
        || !write_file_atomically(bd_seq_path(), QByteArray::number(bd_seq_) + '\n', &problem))
        report_once(QStringLiteral("bdSeq"), true,
                    QStringLiteral("cannot save the Sparkplug bdSeq in %1 (%2); a restart may repeat it")
                        .arg(bd_seq_path(), problem));
}

void sparkplug_publisher::worker::apply_devices(const std::vector<t_publish_device>& devices)
{
    publish_channels<t_channel> kept;
    std::set<QString> device_ids;
    for (const t_publish_device& dev : devices) {
        const QString stem = log_file_stem(dev.tag, dev.serial);
        if (kept.count(stem))
            continue;   // one transmitter configured twice: its first entry is published
        // One Sparkplug device per id: the id is the serial number, so one
        // transmitter under two descriptions is published once too.
        const QString device_id = device_topic_name(dev.tag, dev.serial);
        if (!device_ids.insert(device_id).second) {
            report_once(QStringLiteral("device id ") + device_id, true,
                        QStringLiteral("%1: Sparkplug device %2 is published for another device entry already (the "
                                       "same transmitter configured twice?); its samples are not published again")
                            .arg(dev.name, device_id));
            continue;
        }
        if (carry_over(channels_, kept, stem, dev, oldest()))
            continue;
        t_channel ch;
        ch.dev = dev;
        ch.stem = stem;
        ch.device_id = device_id;
        ch.alias_base = (++next_alias_base_) * 100;
        ch.start(cursors_, today(), oldest(), reporter_);
        kept.emplace(stem, std::move(ch));
    }
    for (auto& [stem, ch] : channels_) {
        if (ch.born && session_.connected() && node_born_)
            publish(&ch, device_topic(ch, "DDEATH"), {}, 0);
        ch.keep_position(cursors_);
    }
    channels_ = std::move(kept);
}

void sparkplug_publisher::worker::connected()
{
    journal_.clear();
    if (!std::exchange(reconnect_quietly_, false)) {
        report(false, QStringLiteral("connected to MQTT broker %1 (MQTT %2)")
                          .arg(journal_.broker(), session_.mqtt5() ? QStringLiteral("5") : QStringLiteral("3.1.1")));
        for (auto& [stem, ch] : channels_) {
            const int64_t waiting = ch.waiting_samples(today());
            ch.in_backlog = waiting > BACKLOG_REPORTED;
            if (ch.in_backlog)
                report(false, QStringLiteral("%1: backlog of %2 samples to publish").arg(ch.dev.name).arg(waiting));
        }
    }
    // Commands, and another node's births under this node's name, are
    // asked for before this node's own birth.
    session_.subscribe(sparkplug_topic(group_, node_, "NCMD"));
    session_.subscribe(sparkplug_topic(group_, node_, "NBIRTH"));
    if (!settings_.primary_host.isEmpty()) {
        // Its retained STATE tells at once whether it is online.
        host_online_ = false;
        session_.subscribe(state_topic());
        return;
    }
    birth_node();
}

void sparkplug_publisher::worker::lose_births()
{
    // What was sent and not confirmed is read from the logs again, as
    // historical, after the next births.
    for (auto& [stem, ch] : channels_) {
        ch.lose_flights();
        ch.born = false;
        ch.died = false;
    }
    read_checks_.clear();
    probe_mid_ = -1;
    node_born_ = false;
}

void sparkplug_publisher::worker::ended(const QString& reason, bool was_connected)
{
    lose_births();
    sent_nbirth_.clear();
    // The broker's answer to a message too large: its refusal was the news.
    if (was_connected && session_.closed_for_size()) {
        reconnect_quietly_ = true;
        return;
    }
    journal_.ended(reason, was_connected, reporter_);
}

void sparkplug_publisher::worker::acknowledged(int mid, int reason)
{
    if (death_.acknowledge(mid))
        return;
    if (mid == probe_mid_) {
        probe_mid_ = -1;
        if (reason == MQTT_RC_PACKET_TOO_LARGE)
            size_limit_.refused(probe_bytes_, reporter_);
        return;
    }
    const auto check = read_checks_.find(mid);
    if (check == read_checks_.end())
        return;   // a QoS 0 message written out
    const int bytes = check->second;
    read_checks_.erase(check);
    if (reason == MQTT_RC_PACKET_TOO_LARGE) {
        read_check_refused_for_size(mid, bytes);
        return;
    }
    if (reason >= 0x80)
        report_once(QStringLiteral("read check refused"), false,
                    QStringLiteral("the broker refuses the read checks on %1 (%2); its answer still shows that it "
                                   "has read the samples sent before them")
                        .arg(QString::fromStdString(read_check_topic_), mqtt_session::reason_text(reason)));
    // Every DDATA sent before the check has been read by the broker.
    for (auto& [stem, ch] : channels_) {
        std::optional<size_t> first;
        for (size_t i = 0; i < ch.flights.size(); ++i)
            if (ch.flights[i].mid == mid) {
                ch.flights[i].acked = true;
                if (!first)
                    first = i;
            }
        if (first)
            ch.acknowledge(*first);
        if (first && ch.too_large_reported) {
            ch.too_large_reported = false;
            report(false, QStringLiteral("%1: the broker takes its messages again").arg(ch.dev.name));
        }
    }
}

void sparkplug_publisher::worker::read_check_refused_for_size(int mid, int bytes)
{
    // The DDATA it checked may have been dropped as well (QoS 0 is refused
    // without a word): they are sent again, in smaller messages.
    size_limit_.refused(bytes, reporter_);
    for (auto& [stem, ch] : channels_) {
        const int i = ch.flight_of(mid);
        if (i < 0)
            continue;
        const t_publish_flight f = ch.refuse(size_t(i));
        ch.batch = std::max(1, std::min(ch.batch, f.samples / 2));
        ch.next_read = {};
    }
}

void sparkplug_publisher::worker::message(const std::string& topic, const QByteArray& payload)
{
    if (topic == sparkplug_topic(group_, node_, "NCMD"))
        command(topic, payload);
    else if (topic == sparkplug_topic(group_, node_, "NBIRTH"))
        node_birth_seen(payload);
    else if (!settings_.primary_host.isEmpty() && topic == state_topic())
        host_state(payload);
}

void sparkplug_publisher::worker::command(const std::string& topic, const QByteArray& payload)
{
    const sparkplug_command c = read_sparkplug_command(payload);
    if (c == sparkplug_command::rebirth) {
        rebirth_asked_ = true;
        return;
    }
    report_once(QStringLiteral("command %1").arg(int(c)), c != sparkplug_command::other,
                QStringLiteral("ignored %1 on %2 (said once)").arg(sparkplug_command_text(c), QString::fromStdString(topic)));
}

void sparkplug_publisher::worker::host_state(const QByteArray& payload)
{
    const std::optional<t_host_state> state = read_host_state(payload);
    if (!state) {
        report_once(QStringLiteral("state"), true,
                    QStringLiteral("primary host %1: ignored a STATE on %2 that is not {\"online\": true or false, "
                                   "\"timestamp\": ms} as Sparkplug 3.0 has it (said once)")
                        .arg(settings_.primary_host, QString::fromStdString(state_topic())));
        return;
    }
    if (host_state_time_ && state->timestamp < *host_state_time_) {
        // A stale retained message, or a host's late will.
        report_once(QStringLiteral("old state"), false,
                    QStringLiteral("primary host %1: ignored a STATE (%2) older than the one before it (said once)")
                        .arg(settings_.primary_host,
                             state->online ? QStringLiteral("online") : QStringLiteral("offline")));
        return;
    }
    host_state_time_ = state->timestamp;
    host_news_ = state->online;
}

void sparkplug_publisher::worker::node_birth_seen(const QByteArray& payload)
{
    // This node's own NBIRTH comes back; any other is another session's.
    if (payload == sent_nbirth_)
        return;
    report_once(QStringLiteral("other node"), true,
                QStringLiteral("another edge node publishes as %1/%2 (an NBIRTH this logger did not send); give each "
                               "logger an edge_node_id of its own in publishing.conf")
                    .arg(group_, node_));
}

void sparkplug_publisher::worker::host_news(bool online)
{
    if (online && !host_online_) {
        report(false, QStringLiteral("primary host %1 online; publishing").arg(settings_.primary_host));
        host_online_ = true;
        birth_node();
    } else if (!online && host_online_) {
        host_online_ = false;
        if (!node_born_)
            return;
        report(true, QStringLiteral("primary host %1 went offline; holding the samples until it is back "
                                    "(NDEATH sent, connecting again)")
                         .arg(settings_.primary_host));
        // The node dies, and starts over on a new connection with the next bdSeq.
        session_.publish(sparkplug_topic(group_, node_, "NDEATH"),
                         sparkplug_payload(now_ms(), std::nullopt, node_death_metrics(bd_seq_, now_ms())), false,
                         std::chrono::seconds::zero(), nullptr, 1);
        lose_births();
        reconnect_quietly_ = true;
        session_.reconnect();
    } else if (!online && !node_born_) {
        report_once(QStringLiteral("host offline"), true,
                    QStringLiteral("primary host %1 is offline; waiting for it to publish").arg(settings_.primary_host));
    }
}

int sparkplug_publisher::worker::publish(t_channel* ch, const std::string& topic,
                                         const std::vector<t_sparkplug_metric>& metrics, int qos, int* bytes)
{
    const QByteArray payload = sparkplug_payload(now_ms(), seq_, metrics);
    if (bytes)
        *bytes = int(payload.size());
    return publish_payload(ch, topic, payload, qos);
}

int sparkplug_publisher::worker::publish_payload(t_channel* ch, const std::string& topic, const QByteArray& payload,
                                                 int qos)
{
    // A message that is not published takes no seq (its payload has the
    // next one): a host answers a gap with a rebirth request.
    if (payload.size() > size_limit_.bytes())
        return mqtt_session::TOO_LARGE;
    QString why;
    const int id = session_.publish(topic, payload, false, std::chrono::seconds::zero(), &why, qos);
    if (id >= 0) {
        seq_ = uint8_t(seq_ + 1);
        return id;
    }
    // Too large is the caller's to mend or say; an empty reason is a
    // connection that broke, which the session reports.
    if (session_.connected() && id != mqtt_session::TOO_LARGE) {
        QString& reported = ch ? ch->publish_problem : node_problem_;
        if (!why.isEmpty() && why != reported) {
            reported = why;
            report(true, QStringLiteral("%1cannot publish to %2 (%3); trying again")
                             .arg(ch ? ch->dev.name + QStringLiteral(": ") : QString(), QString::fromStdString(topic), why));
        }
    }
    return id;
}

void sparkplug_publisher::worker::birth_node()
{
    // A rebirth sends everything not confirmed again, after the births.
    lose_births();
    seq_ = 0;
    const uint64_t now = now_ms();
    const QByteArray payload = sparkplug_payload(now, seq_, node_birth_metrics(bd_seq_, now));
    QString why;
    if (session_.publish(sparkplug_topic(group_, node_, "NBIRTH"), payload, false, std::chrono::seconds::zero(), &why,
                         0)
        < 0) {
        if (session_.connected() && why != node_problem_) {
            node_problem_ = why;
            report(true, QStringLiteral("cannot publish the NBIRTH (%1); trying again at the next connection")
                             .arg(why.isEmpty() ? QStringLiteral("larger than the broker takes") : why));
        }
        return;
    }
    seq_ = 1;
    sent_nbirth_ = payload;
    node_born_ = true;
    born_at_ = clock::now();
}

bool sparkplug_publisher::worker::wants_birth(t_channel& ch, QDate day) const
{
    if (ch.born)
        return ch.dev.unit != ch.born_unit || ch.dev.decimals != ch.born_decimals;
    const QString& state = ch.dev.state;
    if (state.isEmpty())
        return false;
    if (!dead_state(state))
        return true;
    if (ch.died)
        return false;   // born again when it is back
    // A lost device is born only to send what its logs still hold.
    const t_outbox_position before = ch.outbox->position();
    const bool waiting = !ch.outbox->read(1, day).records.empty();
    ch.outbox->rewind(before);
    return waiting;
}

bool sparkplug_publisher::worker::birth_device(t_channel& ch)
{
    const uint64_t now = now_ms();
    t_log_record newest_rec{};
    const std::optional<t_outbox_position> newest = ch.outbox->newest_line(today(), oldest(), &newest_rec);
    slot_epoch_ms epoch;
    const std::vector<t_sparkplug_metric> metrics =
        device_birth_metrics(ch.alias_base, ch.dev.state, ch.dev.unit, ch.dev.decimals, now,
                             newest ? &newest_rec : nullptr, newest ? epoch(newest->day, newest->last_slot) : 0);
    int bytes = 0;
    if (const int mid = publish(&ch, device_topic(ch, "DBIRTH"), metrics, 0, &bytes); mid < 0) {
        if (mid == mqtt_session::TOO_LARGE)
            report_once(QStringLiteral("DBIRTH too large"), true,
                        QStringLiteral("%1: its DBIRTH of %2 bytes is larger than the broker or max_message_size "
                                       "allows; nothing of the node's devices is sent until it fits")
                            .arg(ch.dev.name)
                            .arg(bytes));
        return false;
    }
    ch.born_unit = ch.dev.unit;
    ch.born_decimals = ch.dev.decimals;
    ch.sent_state = ch.dev.state;
    // Born again for a new description only: the stream goes on as it was.
    if (std::exchange(ch.born, true))
        return true;
    ch.live_from = newest ? t_publish_cursor{newest->day, newest->last_slot} : t_publish_cursor{};
    ch.nothing_new = false;
    ch.next_read = {};
    ch.in_backlog = !ch.live_from.day.isValid() ? false : after(ch.live_from.day, ch.live_from.slot, ch.acked);
    return true;
}

void sparkplug_publisher::worker::send_samples(t_channel& ch, clock::time_point now, QDate day)
{
    slot_epoch_ms epoch;
    std::vector<t_sparkplug_metric> metrics;
    while (int(ch.flights.size()) < MAX_IN_FLIGHT && now >= ch.next_read) {
        const t_outbox_position before = ch.outbox->position();
        t_outbox_batch batch = ch.outbox->read(ch.batch, day);
        if (batch.records.empty()) {
            ch.nothing_new = true;
            ch.next_read = now + READ_INTERVAL;
            return;
        }
        ch.nothing_new = false;
        const std::string topic = device_topic(ch, "DDATA");
        const auto send = [&](int* bytes) {
            metrics.clear();
            for (const t_log_record& rec : batch.records)
                append_sample_metrics(metrics, ch.alias_base, rec, epoch(batch.day, int32_t(rec.index)),
                                      !after(batch.day, int32_t(rec.index), ch.live_from));
            const QByteArray payload = sparkplug_payload(now_ms(), seq_, metrics);
            *bytes = int(payload.size());
            // A size the broker has not taken on this connection is proven first.
            if (*bytes <= std::min(session_.max_payload(topic), size_limit_.bytes()) && !size_proven(*bytes))
                return PROBING;
            return publish_payload(&ch, topic, payload, 0);
        };
        int bytes = 0;
        int mid = send(&bytes);
        // Larger than the broker or the settings allow: fewer samples a message.
        while (mid == mqtt_session::TOO_LARGE && batch.records.size() > 1) {
            const int limit = std::min(session_.max_payload(topic), size_limit_.bytes());
            const auto fewer = int(int64_t(batch.records.size()) * limit / std::max(bytes, 1));
            ch.batch = std::clamp(fewer - 1, 1, int(batch.records.size()) - 1);
            ch.outbox->rewind(before);
            batch = ch.outbox->read(ch.batch, day);
            mid = send(&bytes);
        }
        if (mid < 0) {
            ch.outbox->rewind(before);
            if (mid == PROBING)
                return;   // read at the next turn, once the probe is answered
            if (mid == mqtt_session::TOO_LARGE) {
                if (!std::exchange(ch.too_large_reported, true))
                    report(true, QStringLiteral("%1: the broker takes no message of %2 bytes, not even one sample; "
                                                "raise its largest message (or max_message_size)")
                                     .arg(ch.dev.name)
                                     .arg(bytes));
                ch.next_read = now + REFUSED_RETRY;
            } else {
                ch.next_read = now + READ_INTERVAL;
            }
            return;
        }
        ch.flights.push_back({UNCHECKED, ch.outbox->position(), {batch.day, int32_t(batch.records.back().index)},
                              false, before, int(batch.records.size()), bytes});
    }
}

bool sparkplug_publisher::worker::size_proven(int bytes)
{
    if (bytes <= session_.largest_taken())
        return true;
    if (session_.trying_size())
        return false;
    const int size = std::min(bytes, session_.max_payload(read_check_topic_));
    const QByteArray payload = QByteArrayLiteral("size check").leftJustified(size, ' ');
    const int mid = session_.publish(read_check_topic_, payload, false,
                                     std::chrono::duration_cast<std::chrono::seconds>(READ_CHECK_EXPIRY), nullptr, 1);
    if (mid >= 0) {
        probe_mid_ = mid;
        probe_bytes_ = int(payload.size());
    }
    return false;
}

void sparkplug_publisher::worker::send_read_check()
{
    int bytes = 0;
    bool unchecked = false;
    for (const auto& [stem, ch] : channels_)
        for (const t_publish_flight& f : ch.flights)
            if (f.mid == UNCHECKED) {
                unchecked = true;
                bytes = std::max(bytes, f.bytes);
            }
    if (!unchecked)
        return;
    // As large as the largest DDATA it checks, so that a size the broker
    // refuses is refused here too, where the broker says so.
    bytes = std::min(bytes, session_.max_payload(read_check_topic_));
    const QByteArray payload = QByteArrayLiteral("read check").leftJustified(bytes, ' ');
    QString why;
    const int mid = session_.publish(read_check_topic_, payload, false,
                                     std::chrono::duration_cast<std::chrono::seconds>(READ_CHECK_EXPIRY), &why, 1);
    if (mid < 0) {
        if (session_.connected() && !why.isEmpty())
            report_once(QStringLiteral("read check ") + why, true,
                        QStringLiteral("cannot publish the read check on %1 (%2); the samples sent are sent again "
                                       "until one is answered")
                            .arg(QString::fromStdString(read_check_topic_), why));
        return;
    }
    read_checks_[mid] = int(payload.size());
    for (auto& [stem, ch] : channels_)
        for (t_publish_flight& f : ch.flights)
            if (f.mid == UNCHECKED)
                f.mid = mid;
}

void sparkplug_publisher::worker::pump(clock::time_point now)
{
    const QDate day = today();
    for (auto& [stem, ch] : channels_) {
        ch.follow_clock(day, oldest(), reporter_);
        if (!dead_state(ch.dev.state)) {
            ch.dead_since.reset();
            ch.died = false;
        } else if (!ch.dead_since) {
            ch.dead_since = now;
        }
    }
    if (!session_.connected() || !node_born_)
        return;
    // Every birth due goes before any data, and the data of a connection
    // waits until each device's state is known (so its birth is due), or
    // for BIRTHS_SETTLE at most.
    for (auto& [stem, ch] : channels_)
        if (wants_birth(ch, day) && !birth_device(ch))
            return;
    if (now - born_at_ < BIRTHS_SETTLE
        && std::ranges::any_of(channels_, [](const auto& c) { return c.second.dev.state.isEmpty(); }))
        return;
    // While a size is tried, nothing follows it: mosquitto closes the
    // connection after refusing it, and what was sent after the refusal
    // would make the close overtake it.
    if (!session_.trying_size()) {
        for (auto& [stem, ch] : channels_)
            if (ch.born)
                send_samples(ch, now, day);
        send_read_check();
    }
    for (auto& [stem, ch] : channels_) {
        ch.report_bad_lines(reporter_);
        if (!ch.born)
            continue;
        const QString& state = ch.dev.state;
        if (state != ch.sent_state && !state.isEmpty()
            && publish(&ch, device_topic(ch, "DDATA"), {device_state_metric(ch.alias_base, state, now_ms())}, 0) >= 0)
            ch.sent_state = state;
        if (dead_state(state) && ch.nothing_new && ch.flights.empty() && ch.dead_since
            && now - *ch.dead_since >= DEATH_GRACE) {
            // Everything it logged is with the broker: it leaves.
            if (publish(&ch, device_topic(ch, "DDEATH"), {}, 0) >= 0) {
                ch.born = false;
                ch.died = true;
            }
            continue;
        }
        ch.report_caught_up(reporter_);
    }
}

void sparkplug_publisher::worker::finish()
{
    const auto give_up = clock::now() + mailbox_.flush_limit();
    read_all_now(channels_);
    // Nothing is sent while the node is not born (the primary host offline).
    session_.loop_until(give_up, LOOP_MS / 2, [this] {
        if (!node_born_)
            return true;
        pump(clock::now());
        return messages_in_flight(channels_) == 0
               && std::ranges::none_of(channels_, [](const auto& c) { return c.second.born && !c.second.nothing_new; });
    });
    const bool born = session_.connected() && node_born_;
    if (born) {
        for (auto& [stem, ch] : channels_)
            if (ch.born)
                publish(&ch, device_topic(ch, "DDEATH"), {}, 0);
        // The node's death as its will would have told it.
        death_.mid = session_.publish(sparkplug_topic(group_, node_, "NDEATH"),
                                      sparkplug_payload(now_ms(), std::nullopt, node_death_metrics(bd_seq_, now_ms())),
                                      false, std::chrono::seconds::zero(), nullptr, 1);
    }
    close_publishing(session_, channels_, cursors_, reporter_, death_, give_up, LOOP_MS / 2, born);
}

void sparkplug_publisher::worker::run()
{
    report(false, QStringLiteral("publishing to MQTT broker %1 as Sparkplug B edge node %2/%3%4")
                      .arg(journal_.broker(), group_, node_,
                           settings_.primary_host.isEmpty()
                               ? QString()
                               : QStringLiteral(" while primary host %1 is online").arg(settings_.primary_host)));
    for (;;) {
        std::optional<std::vector<t_publish_device>> devices;
        if (!mailbox_.wait(session_.idle_time(std::chrono::milliseconds(LOOP_MS)), devices))
            break;
        if (devices)
            apply_devices(*devices);
        session_.loop(LOOP_MS);
        if (std::exchange(just_connected_, false) && session_.connected())
            connected();
        if (const std::optional<bool> news = std::exchange(host_news_, std::nullopt); news && session_.connected())
            host_news(*news);
        if (std::exchange(rebirth_asked_, false) && session_.connected() && host_online_) {
            report(false, QStringLiteral("rebirth requested"));
            birth_node();
        }
        const clock::time_point now = clock::now();
        pump(now);
        save_positions(channels_, cursors_, now, false, reporter_);
    }
    finish();
}

sparkplug_publisher::sparkplug_publisher(const t_publish_settings& settings, const QString& settings_folder)
{
    start(std::make_shared<worker>(mailbox_, settings, settings_folder));
}
