#include "app/logger_publishing.h"

#include "files/cfg_text_file.h"
#include "files/log_file_name.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/register_map.h"
#include "model/text_table.h"

#include <vector>

namespace {

// How long the messages in flight may take to be acknowledged at a stop.
constexpr std::chrono::milliseconds FLUSH_LIMIT{3000};

// The device's state as its status topic says it; empty while not known.
QString publish_state(const t_slot_watch& w, bool log_active, const QString& before)
{
    if (!log_active)
        return QStringLiteral("acquisition off");
    if (w.held)
        return QStringLiteral("port in use by another program");
    switch (w.state) {
    case DEVSTAT_OK:
        return QStringLiteral("connected");
    case DEVSTAT_TOUT:
    case DEVSTAT_COMERR:
        return QStringLiteral("connection lost");
    case DEVSTAT_NO_ADDRESS:
        return QStringLiteral("no address set");
    default:
        return before;   // not visited yet, or one missed poll
    }
}

}

logger_publishing::logger_publishing(event_sink event_out)
    : sink(std::move(event_out))
{
}

logger_publishing::~logger_publishing()
{
    stop();
}

void logger_publishing::report(event_level level, const QString& text)
{
    sink({level, text});
}

void logger_publishing::take_serial_numbers()
{
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        serials[size_t(slot)] = serial_number_text(m_stat.dev_stat[slot].read_stat + STAT_SERNUM);
        states[size_t(slot)].clear();
    }
}

namespace {

// The units of the status word as the built-in texts name them (the
// window's unit list; the logger loads no language pack).
const QStringList& unit_names()
{
    static const QStringList names = [] {
        for (const t_text_row& row : text_tab)
            if (row.kind == TXT_CAPTION && row.ref_no == FORM_MAIN && std::string_view(row.key) == "cmb_unit")
                return QString::fromUtf16(row.text).split(u'|');
        return QStringList();
    }();
    return names;
}

}

void logger_publishing::read_settings()
{
    const t_publish_settings_read read = read_publish_settings(settings_folder());
    if (read.status != publish_settings_status::ok) {
        report(event_level::problem, QStringLiteral("publishing settings not used: %1").arg(read.problem));
        return;
    }
    if ((publisher || sparkplug) && read.settings == settings)
        return;
    stop();
    settings = read.settings;
    if (!settings.enabled)
        return;
    // It learns the devices at the next watch.
    if (settings.format == publish_format::sparkplug)
        sparkplug = std::make_unique<sparkplug_publisher>(settings, settings_folder());
    else
        publisher = std::make_unique<sample_publisher>(settings, settings_folder());
}

void logger_publishing::watch(const std::array<t_slot_watch, DEV_COUNT>& watches)
{
    if (!publisher && !sparkplug)
        return;
    std::vector<t_publish_device> devices;
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const t_dev_conn& c = common_setup.dev_conn[slot];
        if (!c.active)
            continue;
        const t_slot_watch& w = watches[size_t(slot)];
        if (!w.serial.isEmpty())
            serials[size_t(slot)] = w.serial;
        QString& state = states[size_t(slot)];
        state = publish_state(w, c.log_active, state);
        QString serial = serials[size_t(slot)];
        // Not polled here yet (another program holds the port) and not in
        // the settings file: the log is the one that program writes, named
        // with the serial number it read from the device.
        if (serial.isEmpty())
            serial = logged_serial_part(w.folder, c.tag, clock_today());
        // The last status word read stays while the device is away: its logs
        // still hold samples of that unit.
        if (w.status)
            status_words[size_t(slot)] = w.status;
        t_publish_device dev{device_name(slot, c.tag), c.tag, serial, w.folder, state, w.disk_days_left, {}, {}};
        if (const std::optional<uint16_t> word = status_words[size_t(slot)]) {
            const status_word sw{*word};
            dev.unit = unit_names().value(sw.unit());
            dev.decimals = sw.decimals();
        }
        devices.push_back(dev);
    }
    if (sparkplug)
        sparkplug->set_devices(devices);
    else
        publisher->set_devices(devices);
    pass_events();
}

void logger_publishing::pass_events()
{
    const std::vector<t_publish_event> events = sparkplug ? sparkplug->take_events()
                                                : publisher ? publisher->take_events()
                                                            : std::vector<t_publish_event>{};
    for (const t_publish_event& e : events)
        report(e.problem ? event_level::problem : event_level::info, e.text);
}

void logger_publishing::stop()
{
    if (publisher)
        publisher->stop(FLUSH_LIMIT);
    if (sparkplug)
        sparkplug->stop(FLUSH_LIMIT);
    pass_events();
    publisher.reset();
    sparkplug.reset();
}
