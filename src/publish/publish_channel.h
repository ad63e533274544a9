#pragma once
// One device as a publisher serves it, whatever the format: its day logs as
// the outbox, the messages in flight, and the positions reached,
// acknowledged and saved. The position moves over acknowledged messages in
// order only, so a message lost with a connection, or refused, is read from
// the logs again with everything after it; it is saved when cursor_save_due
// says so (publish_cursor.h). sample_publisher and sparkplug_publisher keep
// their devices in channels made from this one.

#include "publish/day_log_outbox.h"
#include "publish/publish_cursor.h"

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// A device whose day logs are published, as its owner sees it now.
struct t_publish_device {
    QString name;     // how the journal lines name it: device 1 "Dryer A"
    QString tag;      // description
    QString serial;   // serial number text; empty when none
    QString folder;   // its log folder on disk
    QString state;    // "connected", "connection lost", "no address set", "port in
                      // use by another program", "acquisition off"; empty: not known yet
    std::optional<int> disk_days_left;  // days until its log folder is full
    QString unit;                 // of its scaled value ("%M", ...); empty: not known yet
    std::optional<int> decimals;  // the decimals it shows the scaled value with

    bool operator==(const t_publish_device&) const = default;
};

// A line for the journal.
struct t_publish_event {
    bool problem = false;
    QString text;
};

// How a channel tells the journal: problem or not, and the line.
using publish_report = std::function<void(bool problem, const QString& text)>;

// A message in flight.
struct t_publish_flight {
    int mid;
    t_outbox_position after;   // the outbox after this message's samples
    t_publish_cursor last;     // its newest sample
    bool acked = false;
    t_outbox_position before;  // the outbox before them
    int samples = 0;
    int bytes = 0;             // the payload's
};

struct t_publish_channel {
    using clock = std::chrono::steady_clock;

    t_publish_device dev;
    QString stem;   // of its day logs' names (log_file_stem)
    std::unique_ptr<day_log_outbox> outbox;
    std::deque<t_publish_flight> flights;
    t_outbox_position acked_pos;
    t_publish_cursor acked;
    t_publish_cursor saved;
    clock::time_point saved_at = clock::now();   // or when it was loaded
    bool nothing_new = false;
    clock::time_point next_read{};
    bool in_backlog = false;
    int64_t bad_reported = 0;   // the most bad lines reported (a rewind reads some again)
    bool save_failed = false;
    QString publish_problem;    // the last refusal of a publish reported

    // Opens the logs of `dev` at the position `cursors` holds for `stem`.
    // A position that cannot be read, or lies after the newest day log (the
    // clock was put back), is reported and publishing starts again at
    // `oldest`, which loses nothing. The position used, when there is one.
    std::optional<t_publish_cursor> start(const publish_cursor_store& cursors, QDate today, QDate oldest,
                                          const publish_report& report);
    // The device as its owner sees it now; from another log folder, the
    // same position there.
    void update(const t_publish_device& device, QDate oldest);
    // No longer published: the position reached is kept for when it is again.
    void keep_position(const publish_cursor_store& cursors);
    // The flight of message `mid`; -1 when none of this channel's.
    int flight_of(int mid) const;
    // Flight `i` acknowledged: the position moves over the acknowledged
    // flights at the front.
    void acknowledge(size_t i);
    // Flight `i` refused: it and the ones after it are read again. Returns it.
    t_publish_flight refuse(size_t i);
    // The connection ended: what was in flight is read from the logs again.
    void lose_flights();
    // When the clock was put back past midnight (the samples logged from
    // now on are dated before the position reached): reported, and
    // publishing starts again at `oldest`.
    void follow_clock(QDate today, QDate oldest, const publish_report& report);
    // Reports the bad lines of its logs passed since the last report.
    void report_bad_lines(const publish_report& report);
    // Saves the acknowledged position when cursor_save_due says so, or
    // whenever it moved with `all`; a failure is reported once.
    void save_position(const publish_cursor_store& cursors, clock::time_point now, bool all,
                       const publish_report& report);
    // Once the backlog is read and acknowledged: reported, and live from here.
    void report_caught_up(const publish_report& report);
    // Read at the next turn, though nothing was new at the last.
    void read_now();
    // The samples its logs hold after the position reached, up to `today`
    // (from the logs' sizes, without reading them).
    int64_t waiting_samples(QDate today) const;

private:
    // The same position in another log folder.
    void move_to(const QString& folder, QDate oldest);
    bool lies_ahead(const t_publish_cursor& cursor, QDate today, QDate oldest) const;
};

// A publisher's devices, by the stem of their day logs; `Channel` is
// t_publish_channel with what the format adds. What follows serves them all
// alike, whatever the format.
template <class Channel>
using publish_channels = std::map<QString, Channel>;

// The messages in flight, of all devices.
template <class Channel>
int messages_in_flight(const publish_channels<Channel>& channels)
{
    int n = 0;
    for (const auto& [stem, ch] : channels)
        n += int(ch.flights.size());
    return n;
}

// When the devices to publish change: the device of `stem`, published so
// far (in `from`), goes on from where it is (into `to`) as `dev` says it is
// now. False when it was not published so far.
template <class Channel>
bool carry_over(publish_channels<Channel>& from, publish_channels<Channel>& to, const QString& stem,
                const t_publish_device& dev, QDate oldest)
{
    const auto it = from.find(stem);
    if (it == from.end())
        return false;
    it->second.update(dev, oldest);
    to.insert(from.extract(it));
    return true;
}

// The device with message `mid` in flight, and which flight it is; none
// (nullptr) when no device has it.
template <class Channel>
std::pair<Channel*, size_t> find_flight(publish_channels<Channel>& channels, int mid)
{
    for (auto& [stem, ch] : channels)
        if (const int i = ch.flight_of(mid); i >= 0)
            return {&ch, size_t(i)};
    return {nullptr, 0};
}

// Every device's position saved as save_position does.
template <class Channel>
void save_positions(publish_channels<Channel>& channels, const publish_cursor_store& cursors,
                    t_publish_channel::clock::time_point now, bool all, const publish_report& report)
{
    for (auto& [stem, ch] : channels)
        ch.save_position(cursors, now, all, report);
}

// Every device read at the next turn: at a stop, the lines written as the
// logging stopped go out too, as far as time allows.
template <class Channel>
void read_all_now(publish_channels<Channel>& channels)
{
    for (auto& [stem, ch] : channels)
        ch.read_now();
}
