// The real quil-logger publishing to Debian's mosquitto while it logs
// quil-sim's transmitters, read back by a subscriber with a persistent
// session. The truth is the simulator's record of every sample it made
// (--dump) and the day logs, read as the format describes them: every line
// of a device's log arrives once (after dropping repeats by day and slot)
// and in order, with the line's values, and a sample comes twice only when
// it was in flight as the broker went away; through a broker outage, a
// logger killed while the broker is
// down, a hand-over of the port from another logger that logged it and to
// the window and back, a reload with a new topic prefix, and over TLS.
// Refused credentials and a broker certificate that is not trusted leave
// the logging alone (every sample polled up to the stop is logged); they are
// reported once and tried again.

#include "files/log_file_name.h"
#include "files/log_line.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/register_map.h"
#include "model/regional_separators.h"
#include "publish/publish_cursor.h"
#include "publish/publish_settings.h"
#include "publish/sample_publisher.h"
#include "support/logged_devices.h"
#include "support/logger_broker_test.h"
#include "support/logger_process.h"
#include "support/program_process.h"
#include "support/test_broker.h"
#include "support/published_samples.h"
#include "support/sim_process.h"
#include "support/sim_record.h"

#include <gtest/gtest.h>

#include <iostream>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr int COM = 1;

struct t_device {
    const char* tag;
    int address;
    int com = COM;
    const char* serial = nullptr;   // the device's serial number; nullptr: "LOG-<address>"
    const char* level = nullptr;    // its topic level; nullptr: the serial number

    QString serial_text() const
    {
        return serial ? QString::fromUtf8(serial) : QStringLiteral("LOG-%1").arg(address);
    }
    QString topic_level() const { return level ? QString::fromUtf8(level) : serial_text(); }
};
constexpr t_device A{"Dryer A", 1};
constexpr t_device B{"Dryer B", 2};
constexpr t_device C{"Dryer C", 3};

struct dumped_sample {
    uint32_t raw;
    uint32_t cal_bits;
};

std::map<int, std::vector<dumped_sample>> read_dump(const QString& path)
{
    std::map<int, std::vector<dumped_sample>> dump;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return dump;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(u' ', Qt::SkipEmptyParts);
        if (w.size() == 6)
            dump[w[0].toInt()].push_back({w[3].toUInt(nullptr, 16), w[4].toUInt(nullptr, 16)});
    }
    return dump;
}

class LoggerPublishing : public logger_broker_test {
protected:
    QString dump_path() const { return start.filePath(QStringLiteral("dump.txt")); }

    // quil-sim with device A on the port, its record of every sample made
    // in dump_path(), and the settings that log A.
    std::unique_ptr<sim_process> start_device_a(int seed)
    {
        auto sim = std::make_unique<sim_process>(
            port_link(COM), std::vector<std::string>{"--addr", "1", "--serial", "LOG", "--seed",
                                                     std::to_string(seed), "--dump", dump_path().toStdString()});
        if (sim->ready())
            write_settings({A}, cfg());
        return sim;
    }

    // The settings file as the window saves it, in the settings folder
    // `folder`; without `serials`, as it is before the window has polled the
    // devices.
    void write_settings(const std::vector<t_device>& devices, const QString& folder, bool serials = true)
    {
        std::vector<t_logged_device> logged;
        for (const t_device& d : devices)
            logged.push_back({QString::fromLatin1(d.tag), d.address, d.com, serials ? d.serial_text() : QString()});
        set_logged_devices(logged, logs());
        ASSERT_TRUE(save_text_file(folder + QStringLiteral("/DODureva.cfg"), settings_to_text({}, dec_sep)));
    }

    static t_publish_settings publishing(int port, const QString& prefix)
    {
        t_publish_settings s;
        s.enabled = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.topic_prefix = prefix;
        s.client_id = QStringLiteral("logger-under-test");
        return s;
    }

    void write_publishing(int port, const QString& prefix, const QString& user = {}, const QString& password = {})
    {
        t_publish_settings s = publishing(port, prefix);
        s.user = user;
        s.password = password;
        ASSERT_TRUE(write_publish_settings(cfg(), s));
    }

    QString log_name(const t_device& device)
    {
        t_dev_conn& c = common_setup.dev_conn[0];
        c = t_dev_conn{};
        c.active = true;
        c.tag = QString::fromLatin1(device.tag);
        c.log_dir = logs();
        reset_dev_stat(0);
        set_serial_number(m_stat.dev_stat[0].read_stat + STAT_SERNUM, device.serial_text());
        return log_file_name(0);
    }

    // Lines a test damaged in a day log on purpose (without CR LF).
    QList<QByteArray> damaged_on_purpose;

    // The lines of the device's day log, read as the format describes them;
    // a line that is not whole (but those damaged on purpose), or a slot
    // logged twice, fails the test.
    std::vector<t_log_record> log_lines(const t_device& device)
    {
        QStringList problems;
        std::vector<t_log_record> lines;
        for (const t_day_log_line& l : read_day_log(log_name(device), problems, damaged_on_purpose))
            lines.push_back({uint32_t(l.slot), uint16_t(l.temp), l.raw, l.cal_bits});
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        return lines;
    }

    // Waits until the logger's output holds `text` at least `times` times.
    static bool wait_for_text(logger_process& logger, const QString& text, seconds limit, bool err = false,
                              qsizetype times = 1)
    {
        const auto give_up = steady_clock::now() + limit;
        while (steady_clock::now() < give_up) {
            if ((err ? logger.err() : logger.out()).count(text) >= times)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return (err ? logger.err() : logger.out()).count(text) >= times;
    }

    static bool wait_until(const std::function<bool()>& done, seconds limit)
    {
        const auto give_up = steady_clock::now() + limit;
        while (!done()) {
            if (steady_clock::now() >= give_up)
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    // Waits until `count` messages arrived on the device's samples topic.
    static bool wait_messages(const mqtt_subscriber& sub, const QString& prefix, const t_device& device, size_t count)
    {
        const std::string topic = QStringLiteral("%1/LOG-%2/samples").arg(prefix).arg(device.address).toStdString();
        return sub.wait_for(
            [&](const std::vector<t_mqtt_message>& m) {
                return size_t(std::count_if(m.begin(), m.end(), [&](const t_mqtt_message& x) { return x.topic == topic; }))
                       >= count;
            },
            60s);
    }

    // The device's samples on the topics of `prefixes`, one prefix after the
    // other, with repeats dropped.
    static std::vector<t_received_sample> samples_on(const std::vector<t_mqtt_message>& messages,
                                                     const QStringList& prefixes, const t_device& device,
                                                     QStringList* bad = nullptr, QStringList* order = nullptr)
    {
        std::vector<t_received_sample> all;
        for (const QString& prefix : prefixes) {
            const std::string topic = QStringLiteral("%1/%2/samples").arg(prefix, device.topic_level()).toStdString();
            const auto some = received_samples(messages, topic, bad);
            all.insert(all.end(), some.begin(), some.end());
        }
        return without_repeats(all, order);
    }

    // Every line of the device's log arrived on the topics of `prefixes`
    // once (repeats dropped) and in order, with the line's values; nothing
    // else arrived. A sample arrived twice only if it was in flight at one
    // of the `losses` (broker away, logger killed).
    void expect_log_published(const mqtt_subscriber& sub, const QStringList& prefixes, const t_device& device,
                              std::vector<t_received_sample>* received = nullptr,
                              const std::vector<t_flight_loss>& losses = {})
    {
        SCOPED_TRACE(device.tag);
        const std::vector<t_log_record> lines = log_lines(device);
        ASSERT_GT(lines.size(), 20u);
        const int64_t last = lines.back().index;
        const bool all = sub.wait_for(
            [&](const std::vector<t_mqtt_message>& m) {
                const auto s = samples_on(m, prefixes, device);
                return !s.empty() && s.back().slot >= last;
            },
            60s);
        QStringList bad;
        QStringList order;
        const auto got = samples_on(sub.messages(), prefixes, device, &bad, &order);
        EXPECT_TRUE(all) << "the newest lines did not arrive";
        EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString();
        EXPECT_TRUE(order.isEmpty()) << order.join(u'\n').toStdString();
        const QString day = first_day.toString(Qt::ISODate);
        size_t k = 0;
        for (const t_log_record& line : lines) {
            ASSERT_LT(k, got.size()) << "slot " << line.index << " and later never arrived";
            const t_received_sample& s = got[k++];
            ASSERT_EQ(s.day, day);
            ASSERT_EQ(s.slot, int64_t(line.index)) << "a logged sample is missing or one was never logged";
            ASSERT_EQ(s.raw, int64_t(line.raw & RAW_COUNT_MASK)) << "slot " << line.index;
            if (line.cal_bits == EMPTY_CAL_BITS)
                ASSERT_TRUE(std::isnan(s.value));
            else
                ASSERT_EQ(std::bit_cast<uint32_t>(float(s.value)), line.cal_bits) << "slot " << line.index;
            ASSERT_EQ(s.temperature, int16_t(line.temp) / 10.0);
        }
        EXPECT_EQ(k, got.size()) << "samples that are not in the log";
        for (const QString& prefix : prefixes) {
            const std::string topic = QStringLiteral("%1/LOG-%2/samples").arg(prefix).arg(device.address).toStdString();
            const QStringList repeats =
                repeats_beyond_flights(sub.messages(), topic, losses, sample_publisher::MAX_IN_FLIGHT);
            EXPECT_TRUE(repeats.isEmpty()) << topic << ":\n" << repeats.join(u'\n').toStdString();
        }
        if (received)
            *received = got;
    }

    // The device's log is an unbroken run of the samples the simulator made.
    void expect_log_is_made_samples(const t_device& device, const std::vector<dumped_sample>& made)
    {
        SCOPED_TRACE(device.tag);
        const std::vector<t_log_record> lines = log_lines(device);
        ASSERT_GT(lines.size(), 2u);
        size_t first = made.size();
        for (size_t j = 0; j + lines.size() <= made.size(); ++j) {
            if (made[j].raw == lines[0].raw && made[j].cal_bits == lines[0].cal_bits
                && made[j + 1].raw == lines[1].raw && made[j + 1].cal_bits == lines[1].cal_bits) {
                first = j;
                break;
            }
        }
        ASSERT_LT(first, made.size()) << "the log's first samples were never made";
        for (size_t k = 0; k < lines.size(); ++k) {
            ASSERT_EQ(lines[k].raw, made[first + k].raw) << "line " << k << ": a sample lost or logged twice";
            ASSERT_EQ(lines[k].cal_bits, made[first + k].cal_bits) << "line " << k;
        }
    }

    // Another program logs the device while the publishing logger starts,
    // then lets the port go: its lines and the logger's own are published
    // once, in order and one per slot. The settings files hold the serial
    // numbers (`serials`) or not: then only the other program, which polls
    // the device, knows the serial number its log is named with.
    void take_over_from_another_program(bool serials)
    {
        // The other program: a logger with a settings folder of its own, the
        // same port and the same log folder, that does not publish.
        QTemporaryDir other_cfg;
        QTemporaryDir other_start;
        ASSERT_TRUE(other_cfg.isValid() && other_start.isValid());
        sim_process sim(port_link(COM), {"--addr", "1", "--serial", "LOG", "--seed", "9"});
        ASSERT_TRUE(sim.ready()) << sim.error();
        ASSERT_TRUE(QDir().mkpath(other_cfg.filePath(QStringLiteral("ports"))));
        ASSERT_TRUE(QFile::link(QString::fromStdString(sim.link()), other_cfg.filePath(QStringLiteral("ports/COM1"))));
        write_settings({A}, other_cfg.path(), serials);
        write_settings({A}, cfg(), serials);
        test_broker broker;
        ASSERT_TRUE(broker.running()) << broker.error().toStdString();
        mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
        ASSERT_TRUE(sub.wait_subscribed(10s));
        write_publishing(broker.port(), QStringLiteral("plant"));
        const QStringList other_args{QStringLiteral("--settings"), other_cfg.path()};
        const QString connected = QStringLiteral("device 1 \"Dryer A\": connected");

        auto other = std::make_unique<logger_process>(home.path(), other_start.path(), other_args);
        ASSERT_TRUE(wait_for_text(*other, connected, 20s)) << other->err().toStdString();
        logger_process publisher(home.path(), start.path());
        ASSERT_TRUE(wait_for_text(publisher, QStringLiteral("in use by"), 20s)) << publisher.out().toStdString();
        // While the other program logs, its samples are published.
        ASSERT_TRUE(sub.wait_for([](const std::vector<t_mqtt_message>& m) {
            return !received_samples(m, "plant/LOG-1/samples").empty();
        }, 40s)) << "the other program's log was not published";

        // The other program lets the port go; the publishing logger takes it.
        other->signal(SIGTERM);
        ASSERT_EQ(other->wait(20000), 0);
        ASSERT_TRUE(wait_for_text(publisher, QStringLiteral("took over port"), 20s)) << publisher.out().toStdString();
        std::this_thread::sleep_for(5s);
        publisher.signal(SIGTERM);
        ASSERT_EQ(publisher.wait(30000), 0) << publisher.err().toStdString();
        ASSERT_EQ(sim.stop(), 0);
        if (day_changed())
            GTEST_SKIP() << "the day changed while the test ran";

        std::vector<t_received_sample> got;
        expect_log_published(sub, {QStringLiteral("plant")}, A, &got);
        // One sample per slot across the take-over: the other program's lines,
        // then the publishing logger's own.
        QStringList jumps;
        for (size_t i = 1; i < got.size(); ++i)
            if (got[i].slot != got[i - 1].slot + 1)
                jumps << QStringLiteral("%1 after %2").arg(got[i].slot).arg(got[i - 1].slot);
        EXPECT_TRUE(jumps.isEmpty()) << jumps.join(QStringLiteral("; ")).toStdString();
    }

    // The log holds every sample the simulator made from `from_us` on up to
    // the newest one it handed over before `stopped_us` (the logger's
    // SIGTERM), each once and in its slot.
    void expect_log_holds_polled_samples(const t_device& device, int64_t from_us, int64_t stopped_us,
                                         const steady_to_slot& due_slots)
    {
        SCOPED_TRACE(device.tag);
        const QStringList problems =
            check_log_against_record(log_name(device), read_sim_record(dump_path())[device.address], from_us,
                                     newest_served_due_us(dump_path(), device.address, stopped_us), due_slots);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }

    // A connection the broker refuses is tried again after 1 s and again
    // at growing intervals: three tries at least, the last 3 s or more after
    // the first.
    static void expect_tried_again(const test_broker& broker)
    {
        const std::vector<long long> tries = broker.connection_times();
        ASSERT_GE(tries.size(), 3u) << broker.log().toStdString();
        EXPECT_GE(tries.back() - tries.front(), 3) << broker.log().toStdString();
    }
};

TEST_F(LoggerPublishing, EverySampleOnceInOrderThroughBrokerOutage)
{
    sim_process sim(port_link(COM), {"--addr", "1", "--addr", "2", "--addr", "3", "--serial", "LOG", "--drop",
                                     "0.02", "--crc", "0.02", "--seed", "11", "--dump", dump_path().toStdString()});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker(persistent_broker());
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_settings({A, B, C}, cfg());
    write_publishing(broker.port(), QStringLiteral("plant/line1"));

    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(logger.started());
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("connected to MQTT broker 127.0.0.1:%1").arg(broker.port()), 20s))
        << logger.out().toStdString() << logger.err().toStdString();
    // More live messages than can be in flight at once.
    for (const t_device& d : {A, B, C})
        ASSERT_TRUE(wait_messages(sub, QStringLiteral("plant/line1"), d, 2 * sample_publisher::MAX_IN_FLIGHT))
            << "no live samples";

    std::vector<t_flight_loss> losses{{sub.messages().size(), 0}};
    broker.stop();
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("connection to MQTT broker"), 20s, true)) << logger.err().toStdString();
    std::this_thread::sleep_for(20s);
    losses.back().back_at = sub.messages().size();
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    // Connected again (the back-off may wait up to about 30 s after the
    // outage's last try) and through the backlog: each device is caught up
    // a second time.
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("caught up"), 120s, false, 2 * 3)) << logger.out().toStdString();

    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";
    const QString out = logger.out();
    SCOPED_TRACE(out.toStdString());
    EXPECT_TRUE(out.contains(QStringLiteral("backlog of"))) << "the backlog was not reported";
    EXPECT_EQ(logger.err().count(QStringLiteral("connection to MQTT broker")), 1) << logger.err().toStdString();

    const auto dump = read_dump(dump_path());
    for (const t_device& d : {A, B, C}) {
        expect_log_is_made_samples(d, dump.at(d.address));
        expect_log_published(sub, {QStringLiteral("plant/line1")}, d, nullptr, losses);
    }
    // The program's own status after the clean stop.
    mqtt_subscriber late(broker.port(), "late-comer", {"plant/line1/status"});
    ASSERT_TRUE(late.wait_for([](const std::vector<t_mqtt_message>& m) { return !m.empty(); }, 10s));
    EXPECT_EQ(late.messages().front().payload, "offline");
}

TEST_F(LoggerPublishing, KilledWhileBrokerDownGoesOnFromItsCursor)
{
    sim_process sim(port_link(COM), {"--addr", "1", "--serial", "LOG", "--seed", "5"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker(persistent_broker());
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_settings({A}, cfg());
    write_publishing(broker.port(), QStringLiteral("plant"));
    std::vector<t_flight_loss> losses;
    {
        logger_process logger(home.path(), start.path());
        ASSERT_TRUE(wait_for_text(logger, QStringLiteral("connected to MQTT broker"), 20s)) << logger.err().toStdString();
        // More live messages than can be in flight at once.
        ASSERT_TRUE(wait_messages(sub, QStringLiteral("plant"), A, 2 * sample_publisher::MAX_IN_FLIGHT))
            << "no live samples\n" << logger.err().toStdString();
        // The logger is killed at this loss: what it had acknowledged since
        // its last save comes again too (live, one message a second).
        losses.push_back({sub.messages().size(), 0, size_t(CURSOR_SAVE_INTERVAL / 1s) + 1});
        broker.stop();
        ASSERT_TRUE(wait_for_text(logger, QStringLiteral("lost"), 20s, true));
        std::this_thread::sleep_for(3s);
        logger.signal(SIGKILL);
        EXPECT_EQ(logger.wait(5000), -1);
    }
    std::this_thread::sleep_for(1s);
    losses.back().back_at = sub.messages().size();
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    logger_process again(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(again, QStringLiteral("connected to MQTT broker"), 30s)) << again.err().toStdString();
    ASSERT_TRUE(wait_for_text(again, QStringLiteral("device 1 \"Dryer A\": connected"), 30s));
    std::this_thread::sleep_for(5s);
    again.signal(SIGTERM);
    ASSERT_EQ(again.wait(30000), 0) << again.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";
    // Sent again after the kill: no more than was in flight as the broker went.
    expect_log_published(sub, {QStringLiteral("plant")}, A, nullptr, losses);
    if (HasFailure())
        std::cerr << broker.log().right(20000).toStdString() << "\n" << again.out().toStdString();
}

TEST_F(LoggerPublishing, GoesOnThroughTakeOverFromAnotherProgram)
{
    take_over_from_another_program(true);
}

// The window's settings file holds no serial number until the window has
// polled the device and saved it: the logger publishes the log the window
// writes all the same.
TEST_F(LoggerPublishing, PublishesTheHoldersLogWithoutSerialNumbersInTheSettings)
{
    take_over_from_another_program(false);
}

// The other program is the window: the publishing logger hands the port to
// quil-config and takes it back. While the window holds the port, the
// logger (started again) follows the window's day log and publishes it.
// Held against the simulator's record: every sample made in the whole span
// arrives once, in order and one per slot, across both hand-overs.
TEST_F(LoggerPublishing, GoesOnThroughHandOverToTheWindowAndBack)
{
#ifndef QUIL_CONFIG_PATH
    GTEST_SKIP() << "quil-config is not built";
#else
    if (clock_slot(clock_now()) > SLOTS_PER_DAY - 3000)
        GTEST_SKIP() << "too close to midnight";
    QTemporaryDir window_start;
    ASSERT_TRUE(window_start.isValid());
    sim_process sim(port_link(COM), {"--addr", "1", "--serial", "LOG", "--drop", "0.02", "--crc", "0.02", "--seed",
                                     "21", "--dump", dump_path().toStdString()});
    ASSERT_TRUE(sim.ready()) << sim.error();
    const steady_to_slot due_slots;
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_settings({A}, cfg());
    write_publishing(broker.port(), QStringLiteral("plant"));
    const std::string topic = "plant/LOG-1/samples";
    const auto published_after = [&](int64_t slot) {
        return sub.wait_for([&](const std::vector<t_mqtt_message>& m) {
            const auto got = received_samples(m, topic);
            return std::any_of(got.begin(), got.end(), [&](const t_received_sample& s) { return s.slot > slot; });
        }, 60s);
    };
    const auto newest_line = [&] {
        const std::vector<t_log_record> lines = log_lines(A);
        return lines.empty() ? int64_t(-1) : int64_t(lines.back().index);
    };

    // The logger holds the port, logs and publishes.
    auto logger = std::make_unique<logger_process>(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(*logger, QStringLiteral("device 1 \"Dryer A\": connected"), 20s))
        << logger->err().toStdString();
    ASSERT_TRUE(published_after(-1)) << "nothing published";
    const int64_t from_us = steady_now_us();

    // The window starts beside it and waits for the port. It writes its
    // start-up report (no logo in its start folder) once its service runs.
    QProcess window;
    ASSERT_TRUE(start_program(window, QStringLiteral(QUIL_CONFIG_PATH), home.path(), window_start.path(),
                              QProcess::ForwardedChannels));
    ASSERT_TRUE(wait_until([&] { return QFile::exists(cfg() + QStringLiteral("/rudoz_init.log")); }, 60s))
        << "the window's service did not start";

    // The logger ends; the window takes the port over and logs on.
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(30000), 0) << logger->err().toStdString();
    const int64_t loggers_last = newest_line();
    ASSERT_TRUE(wait_until([&] { return newest_line() > loggers_last + 15; }, 60s)) << "the window does not log";

    // The logger, started again, finds the port held, follows the window's
    // log and publishes what the window logs.
    logger = std::make_unique<logger_process>(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(*logger, QStringLiteral("in use by"), 20s)) << logger->out().toStdString();
    ASSERT_TRUE(published_after(newest_line())) << "the window's log is not published";

    // The window ends; the logger takes the port back and goes on.
    window.terminate();
    ASSERT_TRUE(window.waitForFinished(30000));
    ASSERT_EQ(window.exitCode(), 0);
    ASSERT_TRUE(wait_for_text(*logger, QStringLiteral("took over port"), 20s)) << logger->out().toStdString();
    ASSERT_TRUE(published_after(newest_line() + 15)) << "the logger's own lines are not published";
    const int64_t to_us = steady_now_us() - 1'000'000;
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(30000), 0) << logger->err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";

    QStringList bad;
    QStringList order;
    const auto got = without_repeats(received_samples(sub.messages(), topic, &bad), &order);
    EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString();
    EXPECT_TRUE(order.isEmpty()) << order.join(u'\n').toStdString();
    // Both stops were clean: no sample came twice.
    const QStringList repeats = repeats_beyond_flights(sub.messages(), topic, {}, sample_publisher::MAX_IN_FLIGHT);
    EXPECT_TRUE(repeats.isEmpty()) << repeats.join(u'\n').toStdString();
    // The samples as the lines they were published from, as far as the
    // messages tell them: raw count and inputs, calibrated value.
    std::vector<t_log_record> published;
    QStringList jumps;
    for (const t_received_sample& r : got) {
        ASSERT_EQ(r.day, first_day.toString(Qt::ISODate));
        if (!published.empty() && r.slot != int64_t(published.back().index) + 1)
            jumps << QStringLiteral("%1 after %2").arg(r.slot).arg(published.back().index);
        uint32_t inputs = 0;
        for (size_t n = 0; n < r.inputs.size(); ++n)
            inputs |= uint32_t(r.inputs[n]) << n;
        const float value = float(r.value);
        published.push_back({uint32_t(r.slot), uint16_t(std::lround(r.temperature * 10)),
                             (r.raw < 0 ? EMPTY_RAW : uint32_t(r.raw)) | inputs << raw_word::DIN_SHIFT,
                             std::isnan(value) ? EMPTY_CAL_BITS : std::bit_cast<uint32_t>(value)});
    }
    EXPECT_TRUE(jumps.isEmpty()) << jumps.join(QStringLiteral("; ")).toStdString();
    const QStringList problems =
        check_samples_against_record(published, read_sim_record(dump_path())[A.address], from_us, to_us, due_slots,
                                     raw_word::COUNT_MASK | 0xFu << raw_word::DIN_SHIFT);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
#endif
}

// The position is saved once a minute while publishing keeps up (each save
// is a synchronous write on the plant computer's card), and once a second
// while a backlog is caught up. A logger killed while it publishes live
// repeats what was acknowledged since the last save, never more than the
// last minute's samples (plus the few messages in flight), and loses none.
TEST_F(LoggerPublishing, KilledWhilePublishingLiveRepeatsAtMostTheLastMinute)
{
    constexpr int BACKLOG = 3000;   // 10 minutes of samples logged before the start
    const int now_slot = QTime::currentTime().msecsSinceStartOfDay() / SAMPLE_PERIOD_MS;
    if (now_slot < BACKLOG + 100 || now_slot > SLOTS_PER_DAY - 600)
        GTEST_SKIP() << "too near midnight";
    sim_process sim(port_link(COM), {"--addr", "1", "--serial", "LOG", "--seed", "8"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker(persistent_broker());
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    {
        // Today's log up to a minute ago, in the line format.
        QByteArray text;
        char line[LOG_LINE_LEN];
        for (int slot = now_slot - BACKLOG; slot < now_slot - 300; ++slot) {
            encode_log_line(line, uint32_t(slot), 200, uint32_t(400000 + slot % 5000), std::bit_cast<uint32_t>(30.5f));
            text += QByteArray(line, LOG_LINE_LEN) + "\r\n";
        }
        const QString path = log_name(A);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(text), text.size());
    }
    write_settings({A}, cfg());
    write_publishing(broker.port(), QStringLiteral("plant"));
    const publish_cursor_store cursors(cfg());
    const QString stem = log_file_stem(QString::fromLatin1(A.tag), QStringLiteral("LOG-1"));
    {
        logger_process logger(home.path(), start.path());
        ASSERT_TRUE(wait_for_text(logger, QStringLiteral("caught up"), 40s)) << logger.out().toStdString();
        // Saved within seconds of catching up (the backlog and the hole
        // before the live samples are more than a minute's slots), then not
        // again within the minute.
        std::optional<t_publish_cursor> live;
        ASSERT_TRUE(wait_until(
            [&] {
                live = cursors.load(stem);
                return live && live->slot >= now_slot - 40;
            },
            20s))
            << "the position was not saved after the backlog";
        std::this_thread::sleep_for(12s);
        EXPECT_EQ(cursors.load(stem), live) << "saved again within the minute";
        logger.signal(SIGKILL);
        EXPECT_EQ(logger.wait(5000), -1);
    }
    // Killed: what was acknowledged since the last save comes again (the
    // repeats are counted against the README's bound below).
    const std::vector<t_flight_loss> losses{
        {sub.messages().size(), sub.messages().size(), size_t(CURSOR_SAVE_INTERVAL / 1s) + 1}};
    const size_t before_restart = received_samples(sub.messages(), "plant/LOG-1/samples").size();
    logger_process again(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(again, QStringLiteral("connected to MQTT broker"), 30s)) << again.err().toStdString();
    ASSERT_TRUE(wait_for_text(again, QStringLiteral("device 1 \"Dryer A\": connected"), 30s));
    std::this_thread::sleep_for(5s);
    again.signal(SIGTERM);
    ASSERT_EQ(again.wait(30000), 0) << again.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";
    expect_log_published(sub, {QStringLiteral("plant")}, A, nullptr, losses);

    // Repeats: samples the subscriber received a second time after the restart.
    const auto all = received_samples(sub.messages(), "plant/LOG-1/samples");
    std::set<QString> seen;
    for (size_t i = 0; i < before_restart && i < all.size(); ++i)
        seen.insert(all[i].key());
    int repeats = 0;
    for (size_t i = before_restart; i < all.size(); ++i)
        repeats += seen.count(all[i].key()) ? 1 : 0;
    // Acknowledged in the 15 s since the save: about 75; in flight at the
    // kill: a message or two of live samples.
    EXPECT_LE(repeats, CURSOR_REPEAT_SLOTS + sample_publisher::MAX_IN_FLIGHT * 10) << "more than the last minute repeated";
    EXPECT_GE(repeats, 5 * 10) << "the position was saved more often than once a minute";
}

TEST_F(LoggerPublishing, RefusedCredentialsLeaveLoggingAlone)
{
    const auto sim = start_device_a(4);
    ASSERT_TRUE(sim->ready()) << sim->error();
    const steady_to_slot due_slots;
    test_broker broker(password_broker(QStringLiteral("plant"), QStringLiteral("right")));
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    write_publishing(broker.port(), QStringLiteral("plant"), QStringLiteral("plant"), QStringLiteral("Wr0ng-pw"));
    const int64_t started_us = steady_now_us();
    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("refused"), 20s, true)) << logger.err().toStdString();
    // A few more attempts (after 1, 2 and 4 s), which a loaded machine delays.
    std::this_thread::sleep_for(8s);
    wait_until([&] { return broker.connection_times().size() >= 3; }, 30s);
    const int64_t stopped_us = steady_now_us();
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim->stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";
    const QString err = logger.err();
    EXPECT_EQ(err.count(QStringLiteral("refused")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("cannot connect to MQTT broker 127.0.0.1:%1 (refused: ").arg(broker.port())))
        << err.toStdString();
    EXPECT_FALSE((err + logger.out()).contains(QStringLiteral("Wr0ng-pw")));
    EXPECT_TRUE(logger.out().trimmed().endsWith(QStringLiteral("stopped, every log line written")));
    // Reported once, but tried again, and again later.
    expect_tried_again(broker);
    // The logging went on: one line per 200 ms slot for the time it ran, up
    // to the last sample polled before the stop.
    const std::vector<t_log_record> lines = log_lines(A);
    ASSERT_FALSE(lines.empty());
    for (size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].index, lines[i - 1].index + 1);
    expect_log_holds_polled_samples(A, started_us, stopped_us, due_slots);
}

// A device stored with address 0 (the broadcast address, which no
// transmitter answers) is never polled; the journal and its published status
// say that no address is set, not that the line is broken.
TEST_F(LoggerPublishing, DeviceWithoutAddressIsToldAsSuchNotAsAWiringFault)
{
    sim_process sim(port_link(COM), {"--addr", "1", "--serial", "LOG", "--seed", "8"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    constexpr t_device Z{"Dryer Z", 0};
    write_settings({A, Z}, cfg());
    write_publishing(broker.port(), QStringLiteral("plant"));
    logger_process logger(home.path(), start.path());
    const QString told = QStringLiteral("device 2 \"Dryer Z\": no address set (address 0)");
    ASSERT_TRUE(wait_for_text(logger, told, 20s, true)) << logger.err().toStdString();
    const auto state_is = [](const char* topic, const char* state) {
        return [=](const std::vector<t_mqtt_message>& messages) {
            return std::any_of(messages.begin(), messages.end(), [&](const t_mqtt_message& m) {
                return m.topic == topic && m.payload.contains(QByteArray("\"state\":\"") + state + '"');
            });
        };
    };
    EXPECT_TRUE(sub.wait_for(state_is("plant/LOG-0/status", "no address set"), 30s));
    EXPECT_TRUE(sub.wait_for(state_is("plant/LOG-1/status", "connected"), 30s));
    std::this_thread::sleep_for(3s);
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    const QString err = logger.err();
    EXPECT_EQ(err.count(told), 1) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("no answer"))) << err.toStdString();
    for (const t_mqtt_message& m : sub.messages())
        EXPECT_FALSE(m.topic == "plant/LOG-0/status" && m.payload.contains("connection lost")) << m.payload.toStdString();
}

TEST_F(LoggerPublishing, ReloadWithNewPrefixMovesLaterSamples)
{
    sim_process sim(port_link(COM), {"--addr", "1", "--serial", "LOG", "--seed", "6"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"old/#", "new/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_settings({A}, cfg());
    write_publishing(broker.port(), QStringLiteral("old"));
    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(sub.wait_for([](const std::vector<t_mqtt_message>& m) {
        return !received_samples(m, "old/LOG-1/samples").empty();
    }, 40s)) << logger.err().toStdString();

    write_publishing(broker.port(), QStringLiteral("new"));
    logger.signal(SIGHUP);
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("under new/"), 20s)) << logger.out().toStdString();
    const size_t old_count = without_repeats(received_samples(sub.messages(), "old/LOG-1/samples")).size();
    ASSERT_TRUE(sub.wait_for([](const std::vector<t_mqtt_message>& m) {
        return !received_samples(m, "new/LOG-1/samples").empty();
    }, 40s)) << logger.err().toStdString();
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";

    // Nothing went to the old topics after the reload; the new ones go on
    // where the old ones stopped, and together they hold the whole log.
    const auto old_samples = without_repeats(received_samples(sub.messages(), "old/LOG-1/samples"));
    EXPECT_EQ(old_samples.size(), old_count);
    const auto newer = samples_on(sub.messages(), {QStringLiteral("new")}, A);
    ASSERT_FALSE(newer.empty());
    EXPECT_GT(newer.front().slot, old_samples.back().slot);
    expect_log_published(sub, {QStringLiteral("old"), QStringLiteral("new")}, A);
}

// A saved position that lies after the newest day log (the clock was put
// back, or the file was written by hand) and one that cannot be read: each
// is named once in the journal, and every line of the logs is published.
TEST_F(LoggerPublishing, UnusablePositionIsReportedAndNothingIsLost)
{
    sim_process sim(port_link(COM), {"--addr", "1", "--addr", "2", "--serial", "LOG", "--seed", "14"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_settings({A, B}, cfg());
    write_publishing(broker.port(), QStringLiteral("plant"));
    // The positions as earlier versions wrote them, one dated in the future.
    const QString state = cfg() + QStringLiteral("/publishing-state/");
    ASSERT_TRUE(QDir().mkpath(state));
    const auto position_file = [&](const t_device& d) {
        return state + QFileInfo(log_name(d)).completeBaseName().chopped(9) + QStringLiteral(".cursor");
    };
    const std::pair<const t_device*, QByteArray> positions[] = {{&A, "20991231 5\n"}, {&B, "2024-03-05 17\n"}};
    for (const auto& [device, text] : positions) {
        QFile f(position_file(*device));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(text), text.size());
    }

    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("connected to MQTT broker"), 20s)) << logger.err().toStdString();
    ASSERT_TRUE(sub.wait_for([](const std::vector<t_mqtt_message>& m) {
        return received_samples(m, "plant/LOG-1/samples").size() > 30 && received_samples(m, "plant/LOG-2/samples").size() > 30;
    }, 40s)) << "not published" << logger.err().toStdString();
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";

    const QString err = logger.err();
    SCOPED_TRACE(err.toStdString());
    EXPECT_EQ(err.count(QStringLiteral("publishing position")), 2);
    EXPECT_EQ(err.count(QStringLiteral("device 1 \"Dryer A\": publishing position %1 not used: 2099-12-31 slot 5 lies after the newest day log")
                            .arg(position_file(A))), 1);
    EXPECT_EQ(err.count(QStringLiteral("device 2 \"Dryer B\": publishing position %1 not used: it does not hold \"yyyymmdd slot\"")
                            .arg(position_file(B))), 1);
    for (const t_device& d : {A, B})
        expect_log_published(sub, {QStringLiteral("plant")}, d);
    // The positions reached replace the unusable ones.
    for (const t_device& d : {A, B}) {
        QFile f(position_file(d));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith(first_day.toString(u"yyyyMMdd").toLatin1() + ' ')) << d.tag;
    }
}

// After a restart the journal counts what is new: the backlog holds the
// samples logged while publishing was off, not the whole day, and only a
// damaged line is a bad line, not the samples published before.
TEST_F(LoggerPublishing, RestartReportsOnlyNewSamplesAndDamagedLines)
{
    sim_process sim(port_link(COM), {"--addr", "1", "--serial", "LOG", "--seed", "15"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_settings({A}, cfg());
    write_publishing(broker.port(), QStringLiteral("plant"));
    const auto run_for = [&](seconds time) {
        logger_process logger(home.path(), start.path());
        EXPECT_TRUE(wait_for_text(logger, QStringLiteral("device 1 \"Dryer A\": connected"), 20s)) << logger.err().toStdString();
        std::this_thread::sleep_for(time);
        logger.signal(SIGTERM);
        EXPECT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    };
    // Published for a while, then logged with publishing off.
    run_for(12s);
    const size_t published = log_lines(A).size();
    ASSERT_GT(published, 40u);
    t_publish_settings off = publishing(broker.port(), QStringLiteral("plant"));
    off.enabled = false;
    ASSERT_TRUE(write_publish_settings(cfg(), off));
    run_for(10s);
    const size_t waiting = log_lines(A).size() - published;
    ASSERT_GT(waiting, 30u);
    // A line damaged on disk meanwhile.
    {
        QFile f(log_name(A));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("0ABC0damaged line\r\n");
        damaged_on_purpose << QByteArrayLiteral("0ABC0damaged line");
    }
    write_publishing(broker.port(), QStringLiteral("plant"));
    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("caught up"), 40s)) << logger.out().toStdString();
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";

    const QString out = logger.out();
    const QString err = logger.err();
    SCOPED_TRACE((out + err).toStdString());
    // The backlog: the lines logged while publishing was off, and the few
    // logged before the connection.
    const QRegularExpressionMatch backlog =
        QRegularExpression(QStringLiteral("backlog of (\\d+) samples to publish")).match(out);
    ASSERT_TRUE(backlog.hasMatch());
    EXPECT_GE(backlog.captured(1).toLongLong(), int64_t(waiting));
    EXPECT_LE(backlog.captured(1).toLongLong(), int64_t(waiting) + 25);
    EXPECT_EQ(err.count(QStringLiteral("bad lines")), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("device 1 \"Dryer A\": 1 bad lines in its day log skipped")));
    expect_log_published(sub, {QStringLiteral("plant")}, A);
}

// Names that MQTT gives a meaning in topics or refuses: every device gets a
// topic of its own, escaped as the README says, and the same transmitter
// configured twice is reported once and published once. A hand-written
// topic prefix with a wildcard is refused with a line in the journal, and
// publishing starts with the prefix mended on reload.
TEST_F(LoggerPublishing, EveryDeviceHasATopicOfItsOwn)
{
    constexpr t_device slash{"Dryer A", 1, 1, "A/B-1", "A%2FB-1"};
    constexpr t_device plus{"Dryer B", 1, 2, "A+B-1", "A%2BB-1"};
    constexpr t_device del{"Dryer C", 1, 3, "D\x7fL-1", "D%7FL-1"};
    constexpr t_device twice{"Dryer A again", 1, 1, "A/B-1", "A%2FB-1"};
    sim_process sim1(port_link(1), {"--addr", "1", "--serial", "A/B", "--seed", "16"});
    sim_process sim2(port_link(2), {"--addr", "1", "--serial", "A+B", "--seed", "17"});
    sim_process sim3(port_link(3), {"--addr", "1", "--serial", "D\x7fL", "--seed", "18"});
    ASSERT_TRUE(sim1.ready() && sim2.ready() && sim3.ready()) << sim1.error() << sim2.error() << sim3.error();
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_settings({slash, plus, del, twice}, cfg());
    {
        QFile f(publish_settings_path(cfg()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("enabled = yes\nhost = 127.0.0.1\nport = %1\ntopic_prefix = plant/+/x\n")
                    .arg(broker.port()).toLatin1());
    }
    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("publishing settings not used"), 20s, true))
        << logger.err().toStdString();
    std::this_thread::sleep_for(3s);
    write_publishing(broker.port(), QStringLiteral("plant"));
    logger.signal(SIGHUP);
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("connected to MQTT broker"), 20s)) << logger.err().toStdString();
    ASSERT_TRUE(sub.wait_for([&](const std::vector<t_mqtt_message>& m) {
        for (const t_device& d : {slash, plus, del})
            if (received_samples(m, QStringLiteral("plant/%1/samples").arg(d.topic_level()).toStdString()).size() < 30)
                return false;
        return true;
    }, 40s)) << "not every device published" << logger.err().toStdString();
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    for (sim_process* sim : {&sim1, &sim2, &sim3})
        ASSERT_EQ(sim->stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";

    const QString err = logger.err();
    SCOPED_TRACE(err.toStdString());
    EXPECT_EQ(err.count(QStringLiteral("publishing settings not used")), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("topic_prefix cannot be \"plant/+/x\"")));
    EXPECT_EQ(err.count(QStringLiteral("is not published")), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("device 4 \"Dryer A again\" is not published: it would publish to "
                                            "plant/A%2FB-1/samples as device 1 \"Dryer A\" does")));
    EXPECT_FALSE(err.contains(QStringLiteral("cannot publish")));
    for (const t_device& d : {slash, plus, del})
        expect_log_published(sub, {QStringLiteral("plant")}, d);
    // Nothing else was published: the program's status, each device's
    // samples and status (a status only once the device's state is known).
    const std::set<std::string> allowed = {"plant/status",
                                           "plant/A%2FB-1/samples", "plant/A%2FB-1/status",
                                           "plant/A%2BB-1/samples", "plant/A%2BB-1/status",
                                           "plant/D%7FL-1/samples", "plant/D%7FL-1/status"};
    for (const t_mqtt_message& m : sub.messages()) {
        EXPECT_TRUE(allowed.count(m.topic)) << m.topic;
        EXPECT_FALSE(m.payload.contains("Dryer A again")) << m.topic;
    }
}

// A broker that drops messages over 1000 bytes, acknowledging them with
// "packet too large": the backlog of its outage arrives whole, in smaller
// messages. After the logger's stop its device status expires, so a
// consumer no longer reads "connected" from a logger that is gone.
TEST_F(LoggerPublishing, ABrokerOfSmallMessagesGetsEverySampleAndNoStatusOutlivesTheLogger)
{
    sim_process sim(port_link(COM), {"--addr", "1", "--serial", "LOG", "--seed", "8"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    t_broker_options o = persistent_broker();
    o.message_size_limit = 1000;
    test_broker broker(o);
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    broker.stop();
    write_settings({A}, cfg());
    write_publishing(broker.port(), QStringLiteral("plant"));
    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("cannot connect to MQTT broker"), 20s, true))
        << logger.err().toStdString();
    // A backlog of a hundred samples and more, over ten times the broker's limit.
    std::this_thread::sleep_for(20s);
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("caught up"), 90s))
        << logger.out().toStdString() << logger.err().toStdString();
    std::this_thread::sleep_for(3s);
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    const auto stopped = steady_clock::now();
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";
    EXPECT_TRUE(broker.log().contains(QStringLiteral("Dropped too large PUBLISH"))) << "the backlog was not refused";
    expect_log_published(sub, {QStringLiteral("plant")}, A);

    // The device's retained status is gone once it expired; the program's
    // own says "offline".
    std::this_thread::sleep_until(stopped + 33s);
    mqtt_subscriber late(broker.port(), "late-comer", {"plant/status", "plant/LOG-1/status"}, {}, true);
    ASSERT_TRUE(late.wait_for([](const std::vector<t_mqtt_message>& m) { return !m.empty(); }, 10s));
    std::this_thread::sleep_for(1s);
    for (const t_mqtt_message& m : late.messages()) {
        EXPECT_EQ(m.topic, "plant/status") << m.payload.toStdString();
        EXPECT_EQ(m.payload, "offline");
    }
}

// A broker with a TLS listener only, its certificate made by the test's
// authority for 127.0.0.1; the logger names a CA file in its settings.
class LoggerPublishingTls : public LoggerPublishing {
protected:
    void SetUp() override
    {
        LoggerPublishing::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(pki.made()) << pki.error().toStdString();
    }

    t_broker_options tls_listener() const
    {
        t_broker_options o;
        o.ca_file = pki.ca();
        o.cert_file = pki.server_cert();
        o.key_file = pki.server_key();
        return o;
    }

    void write_tls_publishing(int port, const QString& ca_file)
    {
        t_publish_settings s = publishing(port, QStringLiteral("plant"));
        s.tls = true;
        s.ca_file = ca_file;
        ASSERT_TRUE(write_publish_settings(cfg(), s));
    }

    test_pki pki;
};

TEST_F(LoggerPublishingTls, TheBrokersAuthorityPublishesEverySample)
{
    const auto sim = start_device_a(12);
    ASSERT_TRUE(sim->ready()) << sim->error();
    test_broker broker(tls_listener());
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"}, pki.ca());
    ASSERT_TRUE(sub.wait_subscribed(10s)) << broker.log().toStdString();
    write_tls_publishing(broker.port(), pki.ca());

    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("connected to MQTT broker 127.0.0.1:%1").arg(broker.port()), 20s))
        << logger.err().toStdString();
    ASSERT_TRUE(sub.wait_for([](const std::vector<t_mqtt_message>& m) {
        return without_repeats(received_samples(m, "plant/LOG-1/samples")).size() >= 50;
    }, 40s)) << "no live samples";
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim->stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";
    EXPECT_FALSE(logger.err().contains(QStringLiteral("MQTT broker"))) << logger.err().toStdString();
    expect_log_is_made_samples(A, read_dump(dump_path()).at(A.address));
    expect_log_published(sub, {QStringLiteral("plant")}, A);
}

// A CA file of another authority: the broker's certificate is not trusted,
// the journal says so once, and the day log goes on as without publishing.
TEST_F(LoggerPublishingTls, AnotherAuthorityIsNotTrustedAndLoggingGoesOn)
{
    const auto sim = start_device_a(13);
    ASSERT_TRUE(sim->ready()) << sim->error();
    const steady_to_slot due_slots;
    test_broker broker(tls_listener());
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    write_tls_publishing(broker.port(), pki.other_ca());

    const int64_t started_us = steady_now_us();
    logger_process logger(home.path(), start.path());
    const QString refused = QStringLiteral("cannot connect to MQTT broker 127.0.0.1:%1 (").arg(broker.port());
    ASSERT_TRUE(wait_for_text(logger, refused, 20s, true)) << logger.err().toStdString();
    // A few more attempts (after 1, 2 and 4 s), which a loaded machine delays.
    std::this_thread::sleep_for(8s);
    wait_until([&] { return broker.connection_times().size() >= 3; }, 30s);
    const int64_t stopped_us = steady_now_us();
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim->stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";

    const QString err = logger.err();
    EXPECT_EQ(err.count(QStringLiteral("MQTT broker")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(refused + QStringLiteral("certificate not trusted: "))) << err.toStdString();
    EXPECT_FALSE(broker.log().contains(QStringLiteral(" as logger-under-test"))) << broker.log().toStdString();
    EXPECT_TRUE(logger.out().trimmed().endsWith(QStringLiteral("stopped, every log line written")));
    expect_tried_again(broker);
    const std::vector<t_log_record> lines = log_lines(A);
    ASSERT_FALSE(lines.empty());
    for (size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].index, lines[i - 1].index + 1);
    expect_log_is_made_samples(A, read_dump(dump_path()).at(A.address));
    expect_log_holds_polled_samples(A, started_us, stopped_us, due_slots);
}

}
