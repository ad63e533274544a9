#pragma once
// What quil-logger reports while it runs, one line per event: a device
// connected, lost or back, its port held by another program or taken over
// from it, a log folder that fails or works again, samples
// missed, and the start, reload and stop of the logger. Information goes to
// standard output, problems to standard error. Under systemd (JOURNAL_STREAM
// set) each line starts with the priority mark the journal reads ("<6>"
// information, "<4>" problem), so `journalctl -p warning` shows the problems.

#include "model/common_data.h"

#include <QList>
#include <QString>

#include <optional>

#include <array>
#include <cstdint>

enum class event_level { info, problem };

struct logger_event {
    event_level level = event_level::info;
    QString text;

    bool operator==(const logger_event&) const = default;
};

// The text written for an event, without the line end.
QString event_line(const logger_event& event, bool for_journal);

// Writes the event's line and flushes it (the journal sees it at once).
void print_event(const logger_event& event);

// "device 2 \"Dryer B\"": how the lines name the device of a slot.
QString device_name(int slot, const QString& tag);

// What the logger watches of one device slot, taken once a second.
struct t_slot_watch {
    bool polled = false;             // active and acquisition on
    device_stat_t state = DEVSTAT_IDLE;
    bool append_failed = false;      // ACQ_APPEND_FAILED of acq_flags
    QString append_problem;          // the file and the system's message when it failed
    int32_t gap_cnt = 0;
    QString serial;                  // serial number text; empty when none
    int32_t com_num = 0;             // the port's number
    QString port;                    // "COMn (path)"; left empty by watch_slot,
                                     // made from com_num when an event needs it
    int bus_address = 0;             // the Modbus address the device is polled at
    QString folder;                  // log folder on disk
    bool held = false;               // another program holds the port (port_hold)
    QString holder;                  // "in use by <program> (process <pid>)" when held
    std::optional<int> disk_days_left;  // days until its log folder is full (disk_forecast.h)
    std::optional<uint16_t> status;  // the device's status word (unit, decimals) while connected
};

// The watch of `slot` from the shared state, read on the logger's own thread.
t_slot_watch watch_slot(int slot);

// Turns successive watches of the device slots into events. A single missed
// poll (DEVSTAT_WAIT) is no event; a device is lost when the service reports
// a timeout or a port that cannot be opened. A port held by another program
// is reported once (the other program polls the device meanwhile), and so is
// the take-over when the holder lets it go.
class device_watcher {
public:
    // Forgets what was seen of `slot` (a new device there): its next
    // connection is reported as "connected", not "back".
    void forget(int slot);

    // After the device list changed: slot j continues what was seen of slot
    // match[j]; a slot with -1 (a new device, or none) starts unseen.
    void rearrange(const std::array<int, DEV_COUNT>& match);

    // The events between the previous watch of `slot` and `now`.
    QList<logger_event> update(int slot, const QString& tag, const t_slot_watch& now);

private:
    enum class link { unseen, up, no_answer, no_port, no_address, held };
    struct t_seen {
        link last = link::unseen;
        bool ever_up = false;
        bool append_failed = false;
        int32_t gap_cnt = 0;
    };
    std::array<t_seen, DEV_COUNT> seen{};

    class named_events;
    static link link_now(const t_seen& s, const t_slot_watch& now);
    static void report_link(t_seen& s, link state, const t_slot_watch& now, named_events& events);
    static void report_append(t_seen& s, const t_slot_watch& now, named_events& events);
    static void report_gaps(t_seen& s, const t_slot_watch& now, named_events& events);
};
