#include "app/logger_events.h"

#include "comm/port_hold.h"
#include "comm/port_problem.h"
#include "files/log_file_name.h"
#include "files/log_files.h"
#include "model/register_map.h"
#include "model/shared_access.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Priorities of syslog(3) as the journal reads them from a line's start.
constexpr int PRIORITY_WARNING = 4;
constexpr int PRIORITY_INFO = 6;

bool journal_attached()
{
    static const bool attached = std::getenv("JOURNAL_STREAM") != nullptr;
    return attached;
}

}

QString event_line(const logger_event& event, bool for_journal)
{
    if (!for_journal)
        return event.text;
    const int priority = event.level == event_level::problem ? PRIORITY_WARNING : PRIORITY_INFO;
    return QStringLiteral("<%1>").arg(priority) + event.text;
}

void print_event(const logger_event& event)
{
    FILE* stream = event.level == event_level::problem ? stderr : stdout;
    const QByteArray line = event_line(event, journal_attached()).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fflush(stream);
}

QString device_name(int slot, const QString& tag)
{
    return QStringLiteral("device %1 \"%2\"").arg(slot + 1).arg(tag);
}

t_slot_watch watch_slot(int slot)
{
    const t_dev_conn& c = common_setup.dev_conn[slot];
    const t_dev_stat& d = m_stat.dev_stat[slot];
    t_slot_watch w;
    w.polled = shared_load(c.active) && shared_load(c.log_active);
    // The hold before the state: the service leaves the port-error state
    // before it ends the hold, so a hold found gone comes with a fresh state.
    w.held = port_hold(slot).held;
    w.state = shared_load(d.device_stat);
    w.append_failed = (shared_load(srv_stat.dev[slot].acq_flags) & ACQ_APPEND_FAILED) != 0;
    if (w.append_failed)
        w.append_problem = log_append_problem(slot);
    w.gap_cnt = shared_load(srv_stat.dev[slot].gap_cnt);
    // The status block is read on a reconnection, before the state turns OK.
    if (w.state == DEVSTAT_OK) {
        w.serial = serial_number_text(d.read_stat + STAT_SERNUM);
        w.status = shared_load(d.last_dev_data.status);
    }
    // The label resolves the port's link (four system calls): made only
    // when an event names the port.
    w.com_num = shared_load(c.com_num);
    w.bus_address = shared_load(c.addr) + 1;
    w.folder = log_folder(slot);
    if (w.held) {
        // "In use by ..." as the device panel says it, continued in a line.
        w.holder = port_hold_text(slot);
        if (!w.holder.isEmpty())
            w.holder[0] = w.holder[0].toLower();
    }
    return w;
}

void device_watcher::forget(int slot)
{
    seen[size_t(slot)] = t_seen{};
}

void device_watcher::rearrange(const std::array<int, DEV_COUNT>& match)
{
    std::array<t_seen, DEV_COUNT> was = seen;
    for (size_t j = 0; j < seen.size(); ++j)
        seen[j] = match[j] >= 0 ? was[size_t(match[j])] : t_seen{};
}

// The events of one device, each line starting with the device's name.
class device_watcher::named_events {
public:
    explicit named_events(QString name) : name_(std::move(name)) {}
    void info(const QString& text) { add(event_level::info, text); }
    void problem(const QString& text) { add(event_level::problem, text); }
    QList<logger_event> take() { return std::move(events_); }

private:
    void add(event_level level, const QString& text) { events_.append({level, name_ + QStringLiteral(": ") + text}); }

    QString name_;
    QList<logger_event> events_;
};

QList<logger_event> device_watcher::update(int slot, const QString& tag, const t_slot_watch& now)
{
    named_events events(device_name(slot, tag));
    t_seen& s = seen[size_t(slot)];
    if (now.polled)
        report_link(s, link_now(s, now), now, events);
    report_append(s, now, events);
    report_gaps(s, now, events);
    return events.take();
}

device_watcher::link device_watcher::link_now(const t_seen& s, const t_slot_watch& now)
{
    link state = s.last;
    switch (now.state) {
    case DEVSTAT_OK:
    case DEVSTAT_WAIT:
        state = link::up;
        break;
    case DEVSTAT_TOUT:
        state = link::no_answer;
        break;
    case DEVSTAT_COMERR:
        state = link::no_port;
        break;
    case DEVSTAT_NO_ADDRESS:
        state = link::no_address;
        break;
    case DEVSTAT_IDLE:
        break;   // not visited yet
    }
    if (now.held)
        state = link::held;   // not polled here: the holder polls it
    // A WAIT seen before the first OK says nothing yet.
    if (state == link::up && !s.ever_up && now.state != DEVSTAT_OK)
        state = s.last;
    return state;
}

void device_watcher::report_link(t_seen& s, link state, const t_slot_watch& now, named_events& events)
{
    if (state == s.last)
        return;
    const auto port = [&now] { return now.port.isEmpty() ? port_label(now.com_num) : now.port; };
    const QString lost = s.last == link::up ? QStringLiteral("connection lost: ") : QString();
    // The holder let the port go and this program opened it.
    if (s.last == link::held && state != link::no_port)
        events.info(QStringLiteral("took over port %1").arg(port()));
    switch (state) {
    case link::up:
        if (s.ever_up)
            events.info(QStringLiteral("connection back"));
        else if (now.serial.isEmpty())
            events.info(QStringLiteral("connected"));
        else
            events.info(QStringLiteral("connected, serial number %1").arg(now.serial));
        s.ever_up = true;
        break;
    case link::no_answer:
        events.problem(lost + QStringLiteral("no answer on %1").arg(port()));
        break;
    case link::no_port:
        events.problem(lost + QStringLiteral("port %1 cannot be opened").arg(port()));
        break;
    case link::no_address:
        events.problem(QStringLiteral("no address set (address %1): not polled; choose the device's Modbus "
                                      "address in the window's device settings, then reload the logger")
                           .arg(now.bus_address));
        break;
    case link::held:
        events.info(QStringLiteral("port %1 %2").arg(port(), now.holder));
        break;
    case link::unseen:
        break;
    }
    s.last = state;
}

void device_watcher::report_append(t_seen& s, const t_slot_watch& now, named_events& events)
{
    if (now.append_failed && !s.append_failed)
        events.problem(
            QStringLiteral("log folder %1 cannot be written (%2); the lines wait in memory and are tried again")
                .arg(now.folder, now.append_problem));
    else if (!now.append_failed && s.append_failed)
        events.info(QStringLiteral("log folder %1 written again").arg(now.folder));
    s.append_failed = now.append_failed;
}

void device_watcher::report_gaps(t_seen& s, const t_slot_watch& now, named_events& events)
{
    if (now.gap_cnt > s.gap_cnt)
        events.problem(QStringLiteral("samples missed: more than 6 s without an answer"));
    s.gap_cnt = now.gap_cnt;
}
