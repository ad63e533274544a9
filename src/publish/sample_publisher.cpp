#include "publish/sample_publisher.h"

#include "files/log_file_name.h"
#include "files/log_gzip.h"
#include "files/log_line.h"
#include "publish/connection_journal.h"
#include "publish/day_log_outbox.h"
#include "publish/message_size_limit.h"
#include "publish/mqtt_session.h"
#include "publish/publish_cursor.h"
#include "publish/publish_stop.h"
#include "publish/sample_payload.h"

#include <QDate>
#include <QFileInfo>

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

// How often a device's log is looked at for new lines while nothing is new.
constexpr auto READ_INTERVAL = 200ms;
// How often the newest sample's time in a device's status is brought up to
// date, and the status published again though nothing changed.
constexpr auto STATUS_INTERVAL = 10s;
// A device's status expires this long after it was published (MQTT 5): a
// consumer never reads the state a logger that is gone last gave.
constexpr auto STATUS_EXPIRY = 30s;
// A message the broker refused for another reason than its size is tried
// again after this pause.
constexpr auto REFUSED_RETRY = 30s;
// The network is served in steps of this length.
constexpr int LOOP_MS = 100;
// Connections lost this many times in a row within seconds of being made
// are reported as one line.
constexpr int REPEATED_LOSSES = 3;
// A backlog is reported when more than this many samples wait.
constexpr int64_t BACKLOG_REPORTED = 25;

QString prefix_of(const t_publish_settings& s)
{
    QString prefix = s.topic_prefix.isEmpty() ? default_topic_prefix() : s.topic_prefix;
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    return prefix;
}

}

class sample_publisher::worker {
public:
    worker(publish_mailbox& mailbox, const t_publish_settings& settings, const QString& settings_folder,
           host_resolver resolve)
        : mailbox_(mailbox)
        , settings_(settings)
        , prefix_(prefix_of(settings))
        , journal_(settings)
        , cursors_(settings_folder)
        , session_(mqtt_options(std::move(resolve)), handlers())
    {
    }

    void run();

private:
    struct t_channel : t_publish_channel {
        std::string samples_topic;
        std::string status_topic;
        bool status_due = true;
        QString sent_state;
        std::optional<int> sent_days_left;
        std::optional<t_newest_sample> newest;
        clock::time_point status_at{};
        int batch = MAX_BATCH;      // samples per message at most, smaller when the broker refused a size
        QString refusal_reported;   // the broker's last refusal, reported once
    };

    t_mqtt_options mqtt_options(host_resolver resolve) const
    {
        t_mqtt_options o;
        o.resolve = std::move(resolve);
        o.broker = settings_;
        o.client_id = client_id();
        o.will_topic = status_topic();
        o.will_payload = PUBLISHER_OFFLINE;
        return o;
    }

    mqtt_session::t_handlers handlers()
    {
        // Nothing is published from inside a callback: the library holds
        // its locks there. The loop acts on the news when it returns.
        return {[this] { just_connected_ = true; },
                [this](const QString& reason, bool was_connected) { ended(reason, was_connected); },
                [this](int mid, int reason) { acknowledged(mid, reason); },
                {}};
    }

    QString client_id() const { return settings_.client_id.isEmpty() ? default_client_id() : settings_.client_id; }

    std::string status_topic() const { return (prefix_ + QStringLiteral("/status")).toStdString(); }

    void report(bool problem, const QString& text) { mailbox_.report(problem, text); }
    const publish_report reporter_ = [this](bool problem, const QString& text) { report(problem, text); };

    QDate today() const { return QDate::currentDate(); }
    QDate oldest() const { return today().addDays(-settings_.backlog_days); }

    void apply_devices(const std::vector<t_publish_device>& devices);
    void start_channel(t_channel& ch);
    void publish_refused(t_channel* ch, const std::string& topic, const QString& why);
    void connected();
    void ended(const QString& reason, bool was_connected);
    void acknowledged(int mid, int reason);
    void refused(t_channel& ch, size_t flight, int reason);
    void pump(clock::time_point now);
    void publish_status(t_channel& ch, clock::time_point now);
    int64_t backlog_of(const t_channel& ch) const;
    void finish();

    publish_mailbox& mailbox_;
    t_publish_settings settings_;
    QString prefix_;
    connection_journal journal_;
    publish_cursor_store cursors_;
    mqtt_session session_;
    publish_channels<t_channel> channels_;
    QString own_status_problem_;        // the last refusal of <prefix>/status reported
    std::set<QString> clashes_reported_;  // devices not published for a clash, with the other's name
    bool taken_over_reported_ = false;
    bool reconnect_quietly_ = false;
    message_size_limit size_limit_;
    bool just_connected_ = false;
    t_last_words offline_;   // "offline" at a clean stop
};

void sample_publisher::worker::apply_devices(const std::vector<t_publish_device>& devices)
{
    publish_channels<t_channel> kept;
    std::map<std::string, QString> topic_of;   // samples topic -> the device publishing there
    // A device that would publish to another one's topic, or read another
    // one's day logs, is left out and reported once: mixing two devices
    // under one key would make a consumer throw samples away.
    const auto clash = [&](const t_publish_device& dev, const QString& other, const QString& what) {
        if (clashes_reported_.insert(dev.name + u'\n' + other).second)
            report(true, QStringLiteral("%1 is not published: %2 as %3 does; is one transmitter configured twice?")
                             .arg(dev.name, what, other));
    };
    for (const t_publish_device& dev : devices) {
        const QString stem = log_file_stem(dev.tag, dev.serial);
        auto it = channels_.find(stem);
        const QString base = prefix_ + u'/' + device_topic_name(dev.tag, dev.serial);
        const std::string samples_topic =
            it != channels_.end() ? it->second.samples_topic : (base + QStringLiteral("/samples")).toStdString();
        if (const auto k = kept.find(stem); k != kept.end()) {
            clash(dev, k->second.dev.name, QStringLiteral("its day logs are %1_yyyymmdd.qlog").arg(stem));
            continue;
        }
        if (const auto t = topic_of.find(samples_topic); t != topic_of.end()) {
            clash(dev, t->second, QStringLiteral("it would publish to %1").arg(QString::fromStdString(samples_topic)));
            continue;
        }
        topic_of.emplace(samples_topic, dev.name);
        if (carry_over(channels_, kept, stem, dev, oldest()))
            continue;
        t_channel ch;
        ch.dev = dev;
        ch.stem = stem;
        ch.samples_topic = samples_topic;
        ch.status_topic = (base + QStringLiteral("/status")).toStdString();
        start_channel(ch);
        kept.emplace(stem, std::move(ch));
    }
    for (auto& [stem, ch] : channels_)
        ch.keep_position(cursors_);
    channels_ = std::move(kept);
}

void sample_publisher::worker::start_channel(t_channel& ch)
{
    const std::optional<t_publish_cursor> cursor = ch.start(cursors_, today(), oldest(), reporter_);
    if (cursor)
        ch.newest = t_newest_sample{cursor->day, cursor->slot};
    if (session_.connected()) {
        const int64_t waiting = backlog_of(ch);
        if (waiting > BACKLOG_REPORTED) {
            ch.in_backlog = true;
            report(false, QStringLiteral("%1: backlog of %2 samples to publish").arg(ch.dev.name, QString::number(waiting)));
        }
    }
}

void sample_publisher::worker::publish_refused(t_channel* ch, const std::string& topic, const QString& why)
{
    if (why.isEmpty())
        return;   // not refused: the connection broke, and the session says so
    // Once per reason: the publish is tried again at every turn.
    QString& reported = ch ? ch->publish_problem : own_status_problem_;
    if (why == reported)
        return;
    reported = why;
    report(true, QStringLiteral("%1cannot publish to %2 (%3); trying again")
                     .arg(ch ? ch->dev.name + QStringLiteral(": ") : QString(), QString::fromStdString(topic), why));
}

int64_t sample_publisher::worker::backlog_of(const t_channel& ch) const
{
    return ch.waiting_samples(today());
}

void sample_publisher::worker::connected()
{
    journal_.clear();
    // While two clients with one id throw each other off, or after the
    // broker closed the connection on a message too large, once is enough.
    const bool quiet = taken_over_reported_ || std::exchange(reconnect_quietly_, false);
    if (!quiet)
        report(false, QStringLiteral("connected to MQTT broker %1 (MQTT %2)")
                          .arg(journal_.broker(), session_.mqtt5() ? QStringLiteral("5") : QStringLiteral("3.1.1")));
    QString why;
    if (session_.publish(status_topic(), PUBLISHER_ONLINE, true, std::chrono::seconds::zero(), &why) < 0
        && session_.connected())
        publish_refused(nullptr, status_topic(), why);
    for (auto& [stem, ch] : channels_) {
        ch.status_due = true;
        const int64_t waiting = backlog_of(ch);
        const bool was_in_backlog = ch.in_backlog;
        ch.in_backlog = waiting > BACKLOG_REPORTED;
        if (ch.in_backlog && !(quiet && was_in_backlog))
            report(false, QStringLiteral("%1: backlog of %2 samples to publish").arg(ch.dev.name).arg(waiting));
    }
}

void sample_publisher::worker::ended(const QString& reason, bool was_connected)
{
    // What was in flight is read from the logs again.
    for (auto& [stem, ch] : channels_)
        ch.lose_flights();
    // The broker's answer to a message too large: its refusal was the news.
    if (was_connected && session_.closed_for_size()) {
        reconnect_quietly_ = true;
        return;
    }
    if (was_connected) {
        // Two clients with one id throw each other off, again and again:
        // said once. A broker of MQTT 5 names it; another only closes the
        // connection, soon after each connection.
        const bool repeated = session_.quick_losses() >= REPEATED_LOSSES;
        if (session_.taken_over() || repeated) {
            if (std::exchange(taken_over_reported_, true))
                return;
            if (repeated && !session_.taken_over()) {
                report(true, QStringLiteral("connection to MQTT broker %1 lost %2 times within seconds of connecting (%3); "
                                            "is another client connected with the same client id \"%4\"? "
                                            "Give each logger a client id of its own")
                                 .arg(journal_.broker())
                                 .arg(session_.quick_losses())
                                 .arg(reason, client_id()));
                journal_.clear();
                return;
            }
        } else {
            taken_over_reported_ = false;
        }
    }
    journal_.ended(reason, was_connected, reporter_);
}

void sample_publisher::worker::acknowledged(int mid, int reason)
{
    if (offline_.acknowledge(mid))
        return;
    const auto [ch, i] = find_flight(channels_, mid);
    if (!ch)
        return;
    if (reason >= 0x80) {
        refused(*ch, i, reason);
        return;
    }
    if (!ch->refusal_reported.isEmpty()) {
        ch->refusal_reported.clear();
        report(false, QStringLiteral("%1: the broker takes its messages again").arg(ch->dev.name));
    }
    ch->acknowledge(i);
}

void sample_publisher::worker::refused(t_channel& ch, size_t flight, int reason)
{
    const t_publish_flight f = ch.refuse(flight);
    if (reason == MQTT_RC_PACKET_TOO_LARGE && f.samples > 1) {
        // Sent again in smaller messages at once.
        size_limit_.refused(f.bytes, reporter_);
        ch.batch = std::max(1, f.samples / 2);
        ch.next_read = {};
        return;
    }
    const QString why = mqtt_session::reason_text(reason);
    if (ch.refusal_reported != why) {
        ch.refusal_reported = why;
        report(true, QStringLiteral("%1: the broker refused a message of %2 samples (%3); "
                                    "its samples stay to be published, trying again every %4 s")
                         .arg(ch.dev.name)
                         .arg(f.samples)
                         .arg(why)
                         .arg(std::chrono::seconds(REFUSED_RETRY).count()));
    }
    ch.next_read = clock::now() + REFUSED_RETRY;
}

void sample_publisher::worker::publish_status(t_channel& ch, clock::time_point now)
{
    if (ch.dev.state.isEmpty() || session_.trying_size())
        return;
    const bool changed = ch.status_due || ch.dev.state != ch.sent_state || ch.dev.disk_days_left != ch.sent_days_left;
    // Published again before it expires, though nothing changed.
    if (!changed && now - ch.status_at < STATUS_INTERVAL)
        return;
    const QByteArray payload =
        device_status_payload(ch.dev.tag, ch.dev.serial, ch.dev.state, ch.newest, ch.dev.disk_days_left);
    QString why;
    if (session_.publish(ch.status_topic, payload, true, STATUS_EXPIRY, &why) < 0) {
        if (session_.connected())
            publish_refused(&ch, ch.status_topic, why);
        return;
    }
    ch.status_due = false;
    ch.sent_state = ch.dev.state;
    ch.sent_days_left = ch.dev.disk_days_left;
    ch.status_at = now;
}

void sample_publisher::worker::pump(clock::time_point now)
{
    slot_time_text times;
    const QDate day = today();
    for (auto& [stem, ch] : channels_) {
        ch.follow_clock(day, oldest(), reporter_);
        while (session_.connected() && !session_.trying_size() && int(ch.flights.size()) < MAX_IN_FLIGHT
               && now >= ch.next_read) {
            const t_outbox_position before = ch.outbox->position();
            t_outbox_batch batch = ch.outbox->read(ch.batch, day);
            if (batch.records.empty()) {
                ch.nothing_new = true;
                ch.next_read = now + READ_INTERVAL;
                break;
            }
            ch.nothing_new = false;
            QByteArray payload = samples_payload(ch.dev.tag, ch.dev.serial, batch.day, batch.records.data(),
                                                 batch.records.size(), times);
            QString why;
            // Named here: a lambda may not capture a structured binding (C++20).
            const std::string& topic = ch.samples_topic;
            const auto send = [&] {
                return payload.size() > size_limit_.bytes()
                           ? mqtt_session::TOO_LARGE
                           : session_.publish(topic, payload, false, std::chrono::seconds::zero(), &why);
            };
            int mid = send();
            // Larger than the broker takes: fewer samples, in proportion.
            while (mid == mqtt_session::TOO_LARGE && batch.records.size() > 1) {
                const int limit = std::min(session_.max_payload(ch.samples_topic), size_limit_.bytes());
                const auto fewer = int(int64_t(batch.records.size()) * limit / std::max<qsizetype>(payload.size(), 1));
                ch.batch = std::clamp(fewer - 1, 1, int(batch.records.size()) - 1);
                ch.outbox->rewind(before);
                batch = ch.outbox->read(ch.batch, day);
                payload = samples_payload(ch.dev.tag, ch.dev.serial, batch.day, batch.records.data(),
                                          batch.records.size(), times);
                mid = send();
            }
            if (mid < 0) {
                ch.outbox->rewind(before);
                if (mid == mqtt_session::TOO_LARGE && ch.refusal_reported.isEmpty()) {
                    ch.refusal_reported = QStringLiteral("too large");
                    report(true, QStringLiteral("%1: the broker takes no message of %2 bytes, not even one sample; "
                                                "raise its largest message")
                                     .arg(ch.dev.name)
                                     .arg(payload.size()));
                }
                if (mid == mqtt_session::TOO_LARGE) {
                    ch.next_read = now + REFUSED_RETRY;
                } else {
                    ch.next_read = now + READ_INTERVAL;
                    if (session_.connected())
                        publish_refused(&ch, ch.samples_topic, why);
                }
                break;
            }
            const t_publish_cursor last{batch.day, int32_t(batch.records.back().index)};
            ch.flights.push_back(
                {mid, ch.outbox->position(), last, false, before, int(batch.records.size()), int(payload.size())});
            ch.newest = t_newest_sample{last.day, last.slot};
        }
        ch.report_bad_lines(reporter_);
        if (session_.connected())
            publish_status(ch, now);
        ch.report_caught_up(reporter_);
    }
}

void sample_publisher::worker::finish()
{
    const auto give_up = clock::now() + mailbox_.flush_limit();
    read_all_now(channels_);
    session_.loop_until(give_up, LOOP_MS / 2, [this] {
        pump(clock::now());
        return messages_in_flight(channels_) == 0
               && std::ranges::all_of(channels_, [](const auto& c) { return c.second.nothing_new; });
    });
    if (session_.connected()) {
        // The statuses with the newest sample sent.
        for (auto& [stem, ch] : channels_)
            ch.status_due = true;
        pump(clock::now());
        offline_.mid = session_.publish(status_topic(), PUBLISHER_OFFLINE, true);
    }
    close_publishing(session_, channels_, cursors_, reporter_, offline_, give_up, LOOP_MS / 2);
}

void sample_publisher::worker::run()
{
    report(false, QStringLiteral("publishing to MQTT broker %1 under %2/").arg(journal_.broker(), prefix_));
    for (;;) {
        std::optional<std::vector<t_publish_device>> devices;
        if (!mailbox_.wait(session_.idle_time(std::chrono::milliseconds(LOOP_MS)), devices))
            break;
        if (devices)
            apply_devices(*devices);
        session_.loop(LOOP_MS);
        if (std::exchange(just_connected_, false) && session_.connected())
            connected();
        const clock::time_point now = clock::now();
        pump(now);
        save_positions(channels_, cursors_, now, false, reporter_);
    }
    finish();
}

sample_publisher::sample_publisher(const t_publish_settings& settings, const QString& settings_folder,
                                   host_resolver resolve)
{
    start(std::make_shared<worker>(mailbox_, settings, settings_folder, std::move(resolve)));
}
