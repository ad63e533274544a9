#include "publish/sample_publisher.h"

#include "files/log_file_name.h"
#include "files/log_gzip.h"
#include "files/log_line.h"
#include "publish/day_log_outbox.h"
#include "publish/mqtt_session.h"
#include "publish/publish_cursor.h"
#include "publish/sample_payload.h"

#include <QDate>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a device's log is looked at for new lines while nothing is new.
constexpr auto READ_INTERVAL = 200ms;
// How often a moved cursor is saved (and once more at the stop).
constexpr auto SAVE_INTERVAL = 1s;
// How often the newest sample's time in a device's status is brought up to date.
constexpr auto STATUS_INTERVAL = 10s;
// The network is served in steps of this length.
constexpr int LOOP_MS = 100;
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

QString device_topic_name(const QString& tag, const QString& serial)
{
    QString name = serial.isEmpty() ? tag : serial;
    for (QChar& c : name) {
        if (c == u'/' || c == u'+' || c == u'#' || c.unicode() < 32)
            c = u'_';
    }
    return name.isEmpty() ? QStringLiteral("_") : name;
}

class sample_publisher::worker {
public:
    worker(sample_publisher& owner, const t_publish_settings& settings, const QString& settings_folder)
        : owner_(owner)
        , settings_(settings)
        , prefix_(prefix_of(settings))
        , broker_(QStringLiteral("%1:%2").arg(settings.host).arg(settings.port))
        , cursors_(settings_folder)
        , session_(mqtt_options(), handlers())
    {
    }

    void run();

private:
    struct t_flight {
        int mid;
        t_outbox_position after;   // the outbox after this message's samples
        t_publish_cursor last;     // its newest sample
        bool acked = false;
    };

    struct t_channel {
        t_publish_device dev;
        QString stem;
        std::string samples_topic;
        std::string status_topic;
        std::unique_ptr<day_log_outbox> outbox;
        std::deque<t_flight> flights;
        t_outbox_position acked_pos;
        t_publish_cursor acked;
        t_publish_cursor saved;
        bool nothing_new = false;
        clock::time_point next_read{};
        bool status_due = true;
        QString sent_state;
        std::optional<int> sent_days_left;
        std::optional<t_newest_sample> newest;
        std::optional<t_newest_sample> sent_newest;
        clock::time_point status_at{};
        bool in_backlog = false;
        int64_t bad_reported = 0;
        bool save_failed = false;
    };

    t_mqtt_options mqtt_options() const
    {
        t_mqtt_options o;
        o.broker = settings_;
        o.client_id = settings_.client_id.isEmpty() ? default_client_id() : settings_.client_id;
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
                [this](int mid) { acknowledged(mid); }};
    }

    std::string status_topic() const { return (prefix_ + QStringLiteral("/status")).toStdString(); }

    void report(bool problem, const QString& text)
    {
        const std::lock_guard lock(owner_.mutex_);
        owner_.events_.push_back({problem, text});
    }

    QDate today() const { return QDate::currentDate(); }
    QDate oldest() const { return today().addDays(-settings_.backlog_days); }

    void apply_devices(const std::vector<t_publish_device>& devices);
    void connected();
    void ended(const QString& reason, bool was_connected);
    void acknowledged(int mid);
    void pump(clock::time_point now);
    void publish_status(t_channel& ch, clock::time_point now);
    void save_cursors(clock::time_point now, bool all);
    int64_t backlog_of(const t_channel& ch) const;
    void finish();

    sample_publisher& owner_;
    t_publish_settings settings_;
    QString prefix_;
    QString broker_;
    publish_cursor_store cursors_;
    mqtt_session session_;
    std::map<QString, t_channel> channels_;   // by log file stem
    QString last_failure_;
    clock::time_point saved_at_{};
    bool just_connected_ = false;
    int offline_mid_ = -1;
    bool offline_acked_ = false;
};

void sample_publisher::worker::apply_devices(const std::vector<t_publish_device>& devices)
{
    std::map<QString, t_channel> kept;
    for (const t_publish_device& dev : devices) {
        const QString stem = log_file_stem(dev.tag, dev.serial);
        if (kept.count(stem))
            continue;
        auto it = channels_.find(stem);
        if (it != channels_.end()) {
            t_channel ch = std::move(it->second);
            channels_.erase(it);
            if (ch.dev.folder != dev.folder) {
                // Another log folder: the same position there.
                ch.outbox = std::make_unique<day_log_outbox>(dev.folder, stem);
                ch.outbox->start_after(ch.acked.day, ch.acked.slot, oldest());
                ch.flights.clear();
                ch.acked_pos = ch.outbox->position();
            }
            ch.dev = dev;
            kept.emplace(stem, std::move(ch));
            continue;
        }
        t_channel ch;
        ch.dev = dev;
        ch.stem = stem;
        const QString base = prefix_ + u'/' + device_topic_name(dev.tag, dev.serial);
        ch.samples_topic = (base + QStringLiteral("/samples")).toStdString();
        ch.status_topic = (base + QStringLiteral("/status")).toStdString();
        ch.outbox = std::make_unique<day_log_outbox>(dev.folder, stem);
        const std::optional<t_publish_cursor> cursor = cursors_.load(stem);
        if (cursor)
            ch.outbox->start_after(cursor->day, cursor->slot, oldest());
        else
            ch.outbox->start_after(QDate(), -1, oldest());
        ch.acked_pos = ch.outbox->position();
        ch.acked = cursor.value_or(t_publish_cursor{ch.acked_pos.day, ch.acked_pos.last_slot});
        ch.saved = ch.acked;
        if (cursor)
            ch.newest = t_newest_sample{cursor->day, cursor->slot};
        if (session_.connected()) {
            const int64_t waiting = backlog_of(ch);
            if (waiting > BACKLOG_REPORTED) {
                ch.in_backlog = true;
                report(false, QStringLiteral("%1: backlog of %2 samples to publish").arg(dev.name).arg(waiting));
            }
        }
        kept.emplace(stem, std::move(ch));
    }
    // Devices no longer published keep the position reached.
    for (auto& [stem, ch] : channels_)
        if (ch.acked != ch.saved)
            cursors_.save(stem, ch.acked);
    channels_ = std::move(kept);
}

int64_t sample_publisher::worker::backlog_of(const t_channel& ch) const
{
    const t_outbox_position& pos = ch.outbox->position();
    int64_t bytes = 0;
    const QDate last = today();
    for (QDate d = pos.day; d.isValid() && d <= last; d = d.addDays(1)) {
        const int64_t size = log_text_size(day_log_path(ch.dev.folder, ch.stem, d));
        if (size >= 0)
            bytes += size - (d == pos.day ? pos.offset : 0);
    }
    return std::max<int64_t>(0, bytes / LOG_LINE_STRIDE);
}

void sample_publisher::worker::connected()
{
    last_failure_.clear();
    report(false, QStringLiteral("connected to MQTT broker %1").arg(broker_));
    session_.publish(status_topic(), PUBLISHER_ONLINE, true);
    for (auto& [stem, ch] : channels_) {
        ch.status_due = true;
        const int64_t waiting = backlog_of(ch);
        ch.in_backlog = waiting > BACKLOG_REPORTED;
        if (ch.in_backlog)
            report(false, QStringLiteral("%1: backlog of %2 samples to publish").arg(ch.dev.name).arg(waiting));
    }
}

void sample_publisher::worker::ended(const QString& reason, bool was_connected)
{
    // What was in flight is read from the logs again.
    for (auto& [stem, ch] : channels_) {
        ch.flights.clear();
        ch.outbox->rewind(ch.acked_pos);
        ch.next_read = {};
    }
    if (was_connected) {
        report(true, QStringLiteral("connection to MQTT broker %1 lost (%2)").arg(broker_, reason));
        last_failure_.clear();
        return;
    }
    if (reason != last_failure_)
        report(true, QStringLiteral("cannot connect to MQTT broker %1 (%2); trying again").arg(broker_, reason));
    last_failure_ = reason;
}

void sample_publisher::worker::acknowledged(int mid)
{
    if (mid == offline_mid_) {
        offline_acked_ = true;
        return;
    }
    for (auto& [stem, ch] : channels_) {
        for (t_flight& f : ch.flights) {
            if (f.mid != mid)
                continue;
            f.acked = true;
            // The cursor moves over acknowledged messages in order only.
            while (!ch.flights.empty() && ch.flights.front().acked) {
                ch.acked_pos = ch.flights.front().after;
                ch.acked = ch.flights.front().last;
                ch.flights.pop_front();
            }
            return;
        }
    }
}

void sample_publisher::worker::publish_status(t_channel& ch, clock::time_point now)
{
    if (ch.dev.state.isEmpty())
        return;
    const bool changed = ch.status_due || ch.dev.state != ch.sent_state || ch.dev.disk_days_left != ch.sent_days_left;
    const bool newer = ch.newest.has_value()
                       && (!ch.sent_newest || ch.sent_newest->slot != ch.newest->slot
                           || ch.sent_newest->day != ch.newest->day);
    if (!changed && !(newer && now - ch.status_at >= STATUS_INTERVAL))
        return;
    const QByteArray payload =
        device_status_payload(ch.dev.tag, ch.dev.serial, ch.dev.state, ch.newest, ch.dev.disk_days_left);
    if (session_.publish(ch.status_topic, payload, true) < 0)
        return;
    ch.status_due = false;
    ch.sent_state = ch.dev.state;
    ch.sent_days_left = ch.dev.disk_days_left;
    ch.sent_newest = ch.newest;
    ch.status_at = now;
}

void sample_publisher::worker::pump(clock::time_point now)
{
    slot_time_text times;
    const QDate day = today();
    for (auto& [stem, ch] : channels_) {
        while (session_.connected() && int(ch.flights.size()) < MAX_IN_FLIGHT && now >= ch.next_read) {
            const t_outbox_position before = ch.outbox->position();
            const t_outbox_batch batch = ch.outbox->read(MAX_BATCH, day);
            if (batch.records.empty()) {
                ch.nothing_new = true;
                ch.next_read = now + READ_INTERVAL;
                break;
            }
            ch.nothing_new = false;
            const QByteArray payload = samples_payload(ch.dev.tag, ch.dev.serial, batch.day, batch.records.data(),
                                                       batch.records.size(), times);
            const int mid = session_.publish(ch.samples_topic, payload, false);
            if (mid < 0) {
                ch.outbox->rewind(before);
                break;
            }
            const t_publish_cursor last{batch.day, int32_t(batch.records.back().index)};
            ch.flights.push_back({mid, ch.outbox->position(), last});
            ch.newest = t_newest_sample{last.day, last.slot};
        }
        if (ch.outbox->bad_lines() > ch.bad_reported) {
            report(true, QStringLiteral("%1: %2 bad lines in its day log skipped")
                             .arg(ch.dev.name)
                             .arg(ch.outbox->bad_lines() - ch.bad_reported));
            ch.bad_reported = ch.outbox->bad_lines();
        }
        if (session_.connected())
            publish_status(ch, now);
        if (ch.in_backlog && ch.nothing_new && ch.flights.empty()) {
            ch.in_backlog = false;
            report(false, QStringLiteral("%1: caught up, publishing live").arg(ch.dev.name));
        }
    }
}

void sample_publisher::worker::save_cursors(clock::time_point now, bool all)
{
    if (!all && now - saved_at_ < SAVE_INTERVAL)
        return;
    saved_at_ = now;
    for (auto& [stem, ch] : channels_) {
        if (ch.acked == ch.saved || !ch.acked.day.isValid())
            continue;
        QString message;
        if (cursors_.save(stem, ch.acked, &message)) {
            ch.saved = ch.acked;
            ch.save_failed = false;
        } else if (!ch.save_failed) {
            ch.save_failed = true;
            report(true, QStringLiteral("%1: cannot save the publishing position: %2").arg(ch.dev.name, message));
        }
    }
}

void sample_publisher::worker::finish()
{
    std::chrono::milliseconds limit;
    {
        const std::lock_guard lock(owner_.mutex_);
        limit = owner_.flush_limit_;
    }
    const auto give_up = clock::now() + limit;
    const auto in_flight = [this] {
        int n = 0;
        for (const auto& [stem, ch] : channels_)
            n += int(ch.flights.size());
        return n;
    };
    const auto all_read = [this] {
        for (const auto& [stem, ch] : channels_)
            if (!ch.nothing_new)
                return false;
        return true;
    };
    // The lines written as the logging stopped go out too, as far as time allows.
    for (auto& [stem, ch] : channels_) {
        ch.next_read = {};
        ch.nothing_new = false;
    }
    while (session_.connected() && clock::now() < give_up) {
        pump(clock::now());
        if (all_read() && in_flight() == 0)
            break;
        session_.loop(LOOP_MS / 2);
    }
    if (session_.connected()) {
        // The statuses with the newest sample sent.
        for (auto& [stem, ch] : channels_)
            ch.status_due = true;
        pump(clock::now());
        offline_mid_ = session_.publish(status_topic(), PUBLISHER_OFFLINE, true);
    }
    while (session_.connected() && (in_flight() > 0 || (offline_mid_ >= 0 && !offline_acked_))
           && clock::now() < give_up)
        session_.loop(LOOP_MS / 2);
    const int left = in_flight();
    session_.disconnect();
    save_cursors(clock::now(), true);
    report(false, left == 0 ? QStringLiteral("publishing stopped")
                            : QStringLiteral("publishing stopped; %1 messages not acknowledged will be sent again")
                                  .arg(left));
}

void sample_publisher::worker::run()
{
    report(false, QStringLiteral("publishing to MQTT broker %1 under %2/").arg(broker_, prefix_));
    for (;;) {
        std::vector<t_publish_device> devices;
        bool changed = false;
        {
            std::unique_lock lock(owner_.mutex_);
            if (!session_.connected()) {
                // Nothing to serve until the next attempt. (A wait on the
                // system clock: libstdc++ waits on the steady one with
                // pthread_cond_clockwait, which ThreadSanitizer does not see
                // release the lock; the wait is short either way.)
                const auto pause = std::clamp<clock::duration>(session_.next_attempt() - clock::now(), clock::duration::zero(),
                                                               std::chrono::milliseconds(LOOP_MS));
                owner_.wake_.wait_until(lock, std::chrono::system_clock::now() + pause,
                                        [this] { return owner_.stop_requested_ || owner_.devices_changed_; });
            }
            if (owner_.stop_requested_)
                break;
            if (owner_.devices_changed_) {
                devices = owner_.devices_;
                owner_.devices_changed_ = false;
                changed = true;
            }
        }
        if (changed)
            apply_devices(devices);
        session_.loop(LOOP_MS);
        if (std::exchange(just_connected_, false) && session_.connected())
            connected();
        const clock::time_point now = clock::now();
        pump(now);
        save_cursors(now, false);
    }
    finish();
}

sample_publisher::sample_publisher(const t_publish_settings& settings, const QString& settings_folder)
    : worker_(std::make_unique<worker>(*this, settings, settings_folder))
{
    thread_ = std::thread([this] { worker_->run(); });
}

sample_publisher::~sample_publisher()
{
    stop();
}

void sample_publisher::set_devices(const std::vector<t_publish_device>& devices)
{
    {
        const std::lock_guard lock(mutex_);
        if (devices == devices_)
            return;
        devices_ = devices;
        devices_changed_ = true;
    }
    wake_.notify_all();
}

std::vector<t_publish_event> sample_publisher::take_events()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
}

void sample_publisher::stop(std::chrono::milliseconds flush_limit)
{
    {
        const std::lock_guard lock(mutex_);
        if (stop_requested_)
            return;
        stop_requested_ = true;
        flush_limit_ = flush_limit;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}
