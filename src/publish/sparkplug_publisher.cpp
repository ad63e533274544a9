#include "publish/sparkplug_publisher.h"

#include "files/atomic_write.h"
#include "files/log_file_name.h"
#include "publish/connection_journal.h"
#include "publish/day_log_outbox.h"
#include "publish/mqtt_session.h"
#include "publish/publish_cursor.h"
#include "publish/publish_stop.h"
#include "publish/sample_payload.h"
#include "publish/sparkplug_payload.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto READ_INTERVAL = 200ms;
// A message the broker refused is tried again after this pause.
constexpr auto REFUSED_RETRY = 30s;
constexpr int LOOP_MS = 100;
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

class sparkplug_publisher::worker {
public:
    worker(publish_mailbox& mailbox, const t_publish_settings& settings, const QString& settings_folder)
        : mailbox_(mailbox)
        , settings_(settings)
        , group_(settings.group_id.isEmpty() ? default_group_id() : settings.group_id)
        , node_(settings.edge_node_id.isEmpty() ? default_edge_node_id() : settings.edge_node_id)
        , journal_(settings)
        , cursors_(settings_folder, QStringLiteral("sparkplug"))
        , host_online_(settings.primary_host.isEmpty())
        , session_(mqtt_options(), handlers())
    {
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
        QString born_unit;   // the value's unit and decimals its DBIRTH told
        std::optional<int> born_decimals;
        QString sent_state;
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
        h.ended = [this](const QString& reason, bool was_connected) { ended(reason, was_connected); };
        h.acknowledged = [this](int mid, int reason) { acknowledged(mid, reason); };
        return h;
    }

    void report(bool problem, const QString& text) { mailbox_.report(problem, text); }
    const publish_report reporter_ = [this](bool problem, const QString& text) { report(problem, text); };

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
    uint64_t next_seq() { return std::exchange(seq_, uint8_t(seq_ + 1)); }

    QByteArray next_will();
    void apply_devices(const std::vector<t_publish_device>& devices);
    void connected();
    void ended(const QString& reason, bool was_connected);
    void acknowledged(int mid, int reason);
    void message(const std::string& topic, const QByteArray& payload);
    void hold();
    void birth_node();
    bool publish(t_channel* ch, const std::string& topic, const QByteArray& payload, int qos, int* mid = nullptr);
    void birth_device(t_channel& ch);
    void pump(clock::time_point now);
    void finish();

    publish_mailbox& mailbox_;
    t_publish_settings settings_;
    QString group_;
    QString node_;
    connection_journal journal_;
    publish_cursor_store cursors_;
    publish_channels<t_channel> channels_;
    uint64_t next_alias_base_ = 0;
    int64_t bd_seq_ = 0;
    uint8_t seq_ = 0;
    bool host_online_;
    bool node_born_ = false;
    bool just_connected_ = false;
    bool rebirth_asked_ = false;
    std::optional<bool> host_news_;   // the primary host's STATE, when it came in
    QString node_problem_;
    bool bdseq_save_failed_ = false;
    t_last_words death_;   // NDEATH at a clean stop
    mqtt_session session_;
};

QByteArray sparkplug_publisher::worker::next_will()
{
    // One bdSeq per connection, kept so a restart goes on counting.
    const QString path = cursors_.folder() + u'/' + QLatin1String(BDSEQ_FILE);
    QFile file(path);
    int64_t last = -1;
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int64_t v = file.read(16).trimmed().toLongLong(&ok);
        if (ok && v >= 0 && v <= 255)
            last = v;
    }
    bd_seq_ = (last + 1) % 256;
    QString message;
    if (!QDir().mkpath(cursors_.folder())
        || !write_file_atomically(path, QByteArray::number(bd_seq_) + '\n', &message)) {
        if (!bdseq_save_failed_)
            report(true, QStringLiteral("cannot save the Sparkplug bdSeq in %1 (%2); a restart may repeat it")
                             .arg(path, message));
        bdseq_save_failed_ = true;
    }
    return sparkplug_payload(now_ms(), std::nullopt, node_death_metrics(bd_seq_, now_ms()));
}

void sparkplug_publisher::worker::apply_devices(const std::vector<t_publish_device>& devices)
{
    publish_channels<t_channel> kept;
    for (const t_publish_device& dev : devices) {
        const QString stem = log_file_stem(dev.tag, dev.serial);
        if (kept.count(stem))
            continue;   // one transmitter configured twice: its first entry is published
        if (carry_over(channels_, kept, stem, dev, oldest()))
            continue;
        t_channel ch;
        ch.dev = dev;
        ch.stem = stem;
        ch.device_id = device_topic_name(dev.tag, dev.serial);
        ch.alias_base = (++next_alias_base_) * 100;
        ch.start(cursors_, today(), oldest(), reporter_);
        kept.emplace(stem, std::move(ch));
    }
    for (auto& [stem, ch] : channels_) {
        if (ch.born && session_.connected() && node_born_)
            publish(&ch, device_topic(ch, "DDEATH"), sparkplug_payload(now_ms(), next_seq(), {}), 0);
        ch.keep_position(cursors_);
    }
    channels_ = std::move(kept);
}

void sparkplug_publisher::worker::connected()
{
    journal_.clear();
    report(false, QStringLiteral("connected to MQTT broker %1").arg(journal_.broker()));
    session_.subscribe(sparkplug_topic(group_, node_, "NCMD"));
    if (!settings_.primary_host.isEmpty()) {
        // Its retained STATE tells at once whether it is online.
        host_online_ = false;
        session_.subscribe(state_topic());
        return;
    }
    birth_node();
}

void sparkplug_publisher::worker::hold()
{
    // What was in flight is read from the logs again, as historical.
    for (auto& [stem, ch] : channels_) {
        ch.lose_flights();
        ch.born = false;
    }
    node_born_ = false;
}

void sparkplug_publisher::worker::ended(const QString& reason, bool was_connected)
{
    hold();
    journal_.ended(reason, was_connected, reporter_);
}

void sparkplug_publisher::worker::acknowledged(int mid, int reason)
{
    if (death_.acknowledge(mid))
        return;
    const auto [ch, i] = find_flight(channels_, mid);
    if (!ch)
        return;
    if (reason < 0x80) {
        ch->acknowledge(i);
        return;
    }
    // Read again later, with the ones after it.
    ch->refuse(i);
    ch->next_read = clock::now() + REFUSED_RETRY;
    const QString why = mqtt_session::reason_text(reason);
    if (ch->publish_problem != why) {
        ch->publish_problem = why;
        report(true, QStringLiteral("%1: the broker refused a message of its samples (%2); "
                                    "they stay to be published, trying again every %3 s")
                         .arg(ch->dev.name, why)
                         .arg(std::chrono::seconds(REFUSED_RETRY).count()));
    }
}

void sparkplug_publisher::worker::message(const std::string& topic, const QByteArray& payload)
{
    if (topic == sparkplug_topic(group_, node_, "NCMD")) {
        if (sparkplug_rebirth_requested(payload))
            rebirth_asked_ = true;
        return;
    }
    if (!settings_.primary_host.isEmpty() && topic == state_topic()) {
        const QJsonDocument doc = QJsonDocument::fromJson(payload);
        host_news_ = doc.isObject() && doc.object().value(QStringLiteral("online")).toBool(false);
    }
}

bool sparkplug_publisher::worker::publish(t_channel* ch, const std::string& topic, const QByteArray& payload, int qos,
                                          int* mid)
{
    QString why;
    const int id = session_.publish(topic, payload, false, std::chrono::seconds::zero(), &why, qos);
    if (mid)
        *mid = id;
    if (id >= 0)
        return true;
    if (session_.connected()) {
        QString& reported = ch ? ch->publish_problem : node_problem_;
        if (why != reported) {
            reported = why;
            report(true, QStringLiteral("%1cannot publish to %2 (%3); trying again")
                             .arg(ch ? ch->dev.name + QStringLiteral(": ") : QString(), QString::fromStdString(topic), why));
        }
    }
    return false;
}

void sparkplug_publisher::worker::birth_node()
{
    // A rebirth sends everything not acknowledged again, after the births.
    hold();
    seq_ = 0;
    const uint64_t now = now_ms();
    if (!publish(nullptr, sparkplug_topic(group_, node_, "NBIRTH"),
                 sparkplug_payload(now, next_seq(), node_birth_metrics(bd_seq_, now)), 0))
        return;
    node_born_ = true;
}

void sparkplug_publisher::worker::birth_device(t_channel& ch)
{
    const uint64_t now = now_ms();
    if (!publish(&ch, device_topic(ch, "DBIRTH"),
                 sparkplug_payload(now, next_seq(),
                                   device_birth_metrics(ch.alias_base, ch.dev.state, ch.dev.unit, ch.dev.decimals, now)),
                 0))
        return;
    ch.born_unit = ch.dev.unit;
    ch.born_decimals = ch.dev.decimals;
    ch.sent_state = ch.dev.state;
    // Born again for a new description only: the stream goes on as it was.
    if (std::exchange(ch.born, true))
        return;
    const std::optional<t_outbox_position> newest = ch.outbox->newest_line(today(), oldest());
    ch.live_from = newest ? t_publish_cursor{newest->day, newest->last_slot} : t_publish_cursor{};
    ch.nothing_new = false;
    ch.next_read = {};
    ch.in_backlog = !ch.live_from.day.isValid() ? false : after(ch.live_from.day, ch.live_from.slot, ch.acked);
}

void sparkplug_publisher::worker::pump(clock::time_point now)
{
    const QDate day = today();
    slot_epoch_ms epoch;
    std::vector<t_sparkplug_metric> metrics;
    for (auto& [stem, ch] : channels_) {
        ch.follow_clock(day, oldest(), reporter_);
        if (!session_.connected() || !node_born_)
            break;
        const QString& state = ch.dev.state;
        if (!ch.born) {
            if (state.isEmpty())
                continue;
            if (dead_state(state)) {
                // A lost device is born only to send what its logs still hold.
                const t_outbox_position before = ch.outbox->position();
                const bool waiting = !ch.outbox->read(1, day).records.empty();
                ch.outbox->rewind(before);
                if (!waiting)
                    continue;
            }
            birth_device(ch);
            if (!ch.born)
                continue;
        } else if (ch.dev.unit != ch.born_unit || ch.dev.decimals != ch.born_decimals) {
            // Another unit or number of decimals (another product, or the
            // first status read): its metrics are described anew.
            birth_device(ch);
        }
        while (int(ch.flights.size()) < MAX_IN_FLIGHT && now >= ch.next_read) {
            const t_outbox_position before = ch.outbox->position();
            const t_outbox_batch batch = ch.outbox->read(MAX_BATCH, day);
            if (batch.records.empty()) {
                ch.nothing_new = true;
                ch.next_read = now + READ_INTERVAL;
                break;
            }
            ch.nothing_new = false;
            metrics.clear();
            for (const t_log_record& rec : batch.records)
                append_sample_metrics(metrics, ch.alias_base, rec, epoch(batch.day, int32_t(rec.index)),
                                      !after(batch.day, int32_t(rec.index), ch.live_from));
            int mid = -1;
            if (!publish(&ch, device_topic(ch, "DDATA"), sparkplug_payload(now_ms(), next_seq(), metrics), 1, &mid)) {
                ch.outbox->rewind(before);
                ch.next_read = now + READ_INTERVAL;
                break;
            }
            ch.flights.push_back(
                {mid, ch.outbox->position(), {batch.day, int32_t(batch.records.back().index)}, false, before});
        }
        ch.report_bad_lines(reporter_);
        if (dead_state(state) && ch.nothing_new && ch.flights.empty()) {
            // Everything it logged is with the broker: it leaves.
            if (publish(&ch, device_topic(ch, "DDEATH"), sparkplug_payload(now_ms(), next_seq(), {}), 0)) {
                ch.born = false;
                ch.sent_state = state;
            }
            continue;
        }
        if (state != ch.sent_state && !state.isEmpty()
            && publish(&ch, device_topic(ch, "DDATA"),
                       sparkplug_payload(now_ms(), next_seq(), {device_state_metric(ch.alias_base, state, now_ms())}), 0))
            ch.sent_state = state;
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
    if (session_.connected() && node_born_) {
        for (auto& [stem, ch] : channels_)
            if (ch.born)
                publish(&ch, device_topic(ch, "DDEATH"), sparkplug_payload(now_ms(), next_seq(), {}), 0);
        // The node's death as its will would have told it.
        publish(nullptr, sparkplug_topic(group_, node_, "NDEATH"),
                sparkplug_payload(now_ms(), std::nullopt, node_death_metrics(bd_seq_, now_ms())), 1, &death_.mid);
    }
    close_publishing(session_, channels_, cursors_, reporter_, death_, give_up, LOOP_MS / 2);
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
        if (const std::optional<bool> news = std::exchange(host_news_, std::nullopt); news && session_.connected()) {
            if (*news && !host_online_) {
                report(false, QStringLiteral("primary host %1 online; publishing").arg(settings_.primary_host));
                host_online_ = true;
                birth_node();
            } else if (!*news && host_online_) {
                report(true, QStringLiteral("primary host %1 went offline; holding the samples until it is back")
                                 .arg(settings_.primary_host));
                host_online_ = false;
                hold();
            } else if (!*news && !node_born_) {
                report(true, QStringLiteral("primary host %1 is offline; waiting for it to publish")
                                 .arg(settings_.primary_host));
            }
        }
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
