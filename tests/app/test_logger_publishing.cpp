// The real quil-logger publishing to Debian's mosquitto while it logs
// quil-sim's transmitters, read back by a subscriber with a persistent
// session. The truth is the simulator's record of every sample it made
// (--dump) and the day logs: every line of a device's log arrives once
// (after dropping repeats by day and slot) and in order, with the line's
// values; through a broker outage, a logger killed while the broker is
// down, a hand-over of the port from another logger that logged it and to
// the window and back, a reload with a new topic prefix, and over TLS.
// Refused credentials and a broker certificate that is not trusted leave
// the logging alone.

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
#include <QFileInfo>
#include <QTime>
#include <QFile>
#include <QProcess>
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
constexpr int BAUD_115200 = 4;

struct t_device {
    const char* tag;
    int address;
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

class LoggerPublishing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (sim_process::executable().empty() || logger_process::executable().isEmpty())
            GTEST_SKIP() << "quil-sim or quil-logger was not built";
        if (!test_broker::available())
            GTEST_SKIP() << "mosquitto is not installed";
        ASSERT_TRUE(home.isValid() && start.isValid());
        ASSERT_TRUE(QDir().mkpath(cfg() + QStringLiteral("/ports")));
        read_regional_separators();
        first_day = QDate::currentDate();
    }

    void TearDown() override
    {
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            std::fill(std::begin(m_stat.dev_stat[s].read_stat), std::end(m_stat.dev_stat[s].read_stat), 0);
        }
    }

    QString cfg() const { return home.path() + QStringLiteral("/Dravik/Quil_Cfg"); }
    QString logs() const { return home.path() + QStringLiteral("/Dravik/Quil_Data"); }
    std::string port_link() const { return (cfg() + QStringLiteral("/ports/COM%1").arg(COM)).toStdString(); }

    // The settings file as the window saves it, in the settings folder `folder`.
    void write_settings(const std::vector<t_device>& devices, const QString& folder)
    {
        for (int s = 0; s < DEV_COUNT; ++s)
            common_setup.dev_conn[s] = t_dev_conn{};
        for (size_t s = 0; s < devices.size(); ++s) {
            t_dev_conn& c = common_setup.dev_conn[s];
            c.active = true;
            c.log_active = true;
            c.addr = devices[s].address - 1;
            c.com_num = COM;
            c.baud_idx = BAUD_115200;
            c.tag = QString::fromLatin1(devices[s].tag);
            c.log_dir = logs();
            // The serial number the window saves once it has polled the device.
            set_serial_number(m_stat.dev_stat[s].read_stat + STAT_SERNUM,
                              QStringLiteral("LOG-%1").arg(devices[s].address));
        }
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
        set_serial_number(m_stat.dev_stat[0].read_stat + STAT_SERNUM, QStringLiteral("LOG-%1").arg(device.address));
        return log_file_name(0);
    }

    // The lines of the device's day log.
    std::vector<t_log_record> log_lines(const t_device& device)
    {
        std::vector<t_log_record> lines;
        QFile f(log_name(device));
        if (!f.open(QIODevice::ReadOnly))
            return lines;
        const QByteArray text = f.readAll();
        for_each_log_record(std::string_view(text.constData(), size_t(text.size())),
                            [&](const t_log_record& r) { lines.push_back(r); });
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

    // The device's samples on the topics of `prefixes`, one prefix after the
    // other, with repeats dropped.
    static std::vector<t_received_sample> samples_on(const std::vector<t_mqtt_message>& messages,
                                                     const QStringList& prefixes, const t_device& device,
                                                     QStringList* bad = nullptr, QStringList* order = nullptr)
    {
        std::vector<t_received_sample> all;
        for (const QString& prefix : prefixes) {
            const std::string topic = QStringLiteral("%1/LOG-%2/samples").arg(prefix).arg(device.address).toStdString();
            const auto some = received_samples(messages, topic, bad);
            all.insert(all.end(), some.begin(), some.end());
        }
        return without_repeats(all, order);
    }

    // Every line of the device's log arrived on the topics of `prefixes`
    // once (repeats dropped) and in order, with the line's values; nothing
    // else arrived.
    void expect_log_published(const mqtt_subscriber& sub, const QStringList& prefixes, const t_device& device,
                              std::vector<t_received_sample>* received = nullptr)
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

    bool day_changed() const { return QDate::currentDate() != first_day; }

    QTemporaryDir home;
    QTemporaryDir start;
    QDate first_day;
};

TEST_F(LoggerPublishing, EverySampleOnceInOrderThroughBrokerOutage)
{
    const QString dump_path = start.filePath(QStringLiteral("dump.txt"));
    sim_process sim(port_link(), {"--addr", "1", "--addr", "2", "--addr", "3", "--serial", "LOG", "--drop", "0.02",
                                  "--crc", "0.02", "--seed", "11", "--dump", dump_path.toStdString()});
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
    ASSERT_TRUE(sub.wait_for([](const std::vector<t_mqtt_message>& m) {
        return !received_samples(m, "plant/line1/LOG-3/samples").empty();
    }, 40s)) << "no live samples";

    broker.stop();
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("connection to MQTT broker"), 20s, true)) << logger.err().toStdString();
    std::this_thread::sleep_for(20s);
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

    const auto dump = read_dump(dump_path);
    for (const t_device& d : {A, B, C}) {
        expect_log_is_made_samples(d, dump.at(d.address));
        expect_log_published(sub, {QStringLiteral("plant/line1")}, d);
    }
    // The program's own status after the clean stop.
    mqtt_subscriber late(broker.port(), "late-comer", {"plant/line1/status"});
    ASSERT_TRUE(late.wait_for([](const std::vector<t_mqtt_message>& m) { return !m.empty(); }, 10s));
    EXPECT_EQ(late.messages().front().payload, "offline");
}

TEST_F(LoggerPublishing, KilledWhileBrokerDownGoesOnFromItsCursor)
{
    sim_process sim(port_link(), {"--addr", "1", "--serial", "LOG", "--seed", "5"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker(persistent_broker());
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_settings({A}, cfg());
    write_publishing(broker.port(), QStringLiteral("plant"));
    {
        logger_process logger(home.path(), start.path());
        ASSERT_TRUE(wait_for_text(logger, QStringLiteral("connected to MQTT broker"), 20s)) << logger.err().toStdString();
        ASSERT_TRUE(sub.wait_for([](const std::vector<t_mqtt_message>& m) {
            return !received_samples(m, "plant/LOG-1/samples").empty();
        }, 40s)) << "no live samples";
        broker.stop();
        ASSERT_TRUE(wait_for_text(logger, QStringLiteral("lost"), 20s, true));
        std::this_thread::sleep_for(3s);
        logger.signal(SIGKILL);
        EXPECT_EQ(logger.wait(5000), -1);
    }
    std::this_thread::sleep_for(1s);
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
    expect_log_published(sub, {QStringLiteral("plant")}, A);
    if (HasFailure())
        std::cerr << broker.log().right(20000).toStdString() << "\n" << again.out().toStdString();
}

TEST_F(LoggerPublishing, GoesOnThroughTakeOverFromAnotherProgram)
{
    // The other program: a logger with a settings folder of its own, the
    // same port and the same log folder, that does not publish.
    QTemporaryDir other_cfg;
    QTemporaryDir other_start;
    ASSERT_TRUE(other_cfg.isValid() && other_start.isValid());
    sim_process sim(port_link(), {"--addr", "1", "--serial", "LOG", "--seed", "9"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    ASSERT_TRUE(QDir().mkpath(other_cfg.filePath(QStringLiteral("ports"))));
    ASSERT_TRUE(QFile::link(QString::fromStdString(sim.link()), other_cfg.filePath(QStringLiteral("ports/COM1"))));
    write_settings({A}, other_cfg.path());
    write_settings({A}, cfg());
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
    const QString dump_path = start.filePath(QStringLiteral("dump.txt"));
    sim_process sim(port_link(), {"--addr", "1", "--serial", "LOG", "--drop", "0.02", "--crc", "0.02", "--seed", "21",
                                  "--dump", dump_path.toStdString()});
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
        check_samples_against_record(published, read_sim_record(dump_path)[A.address], from_us, to_us, due_slots,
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
    sim_process sim(port_link(), {"--addr", "1", "--serial", "LOG", "--seed", "8"});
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
    expect_log_published(sub, {QStringLiteral("plant")}, A);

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
    sim_process sim(port_link(), {"--addr", "1", "--serial", "LOG", "--seed", "4"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker(password_broker(QStringLiteral("plant"), QStringLiteral("right")));
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    write_settings({A}, cfg());
    write_publishing(broker.port(), QStringLiteral("plant"), QStringLiteral("plant"), QStringLiteral("Wr0ng-pw"));
    const auto started = steady_clock::now();
    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("refused"), 20s, true)) << logger.err().toStdString();
    std::this_thread::sleep_for(8s);
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    const auto ran = steady_clock::now() - started;
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";
    const QString err = logger.err();
    EXPECT_EQ(err.count(QStringLiteral("refused")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("cannot connect to MQTT broker 127.0.0.1:%1 (refused: ").arg(broker.port())))
        << err.toStdString();
    EXPECT_FALSE((err + logger.out()).contains(QStringLiteral("Wr0ng-pw")));
    EXPECT_TRUE(logger.out().trimmed().endsWith(QStringLiteral("stopped, every log line written")));
    // The logging went on: one line per 200 ms slot for the time it ran.
    const std::vector<t_log_record> lines = log_lines(A);
    ASSERT_FALSE(lines.empty());
    EXPECT_GT(int64_t(lines.size()), duration_cast<milliseconds>(ran).count() / 200 - 30);
    for (size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].index, lines[i - 1].index + 1);
}

TEST_F(LoggerPublishing, ReloadWithNewPrefixMovesLaterSamples)
{
    sim_process sim(port_link(), {"--addr", "1", "--serial", "LOG", "--seed", "6"});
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
    const QString dump_path = start.filePath(QStringLiteral("dump.txt"));
    sim_process sim(port_link(), {"--addr", "1", "--serial", "LOG", "--seed", "12", "--dump", dump_path.toStdString()});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker(tls_listener());
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"plant/#"}, pki.ca());
    ASSERT_TRUE(sub.wait_subscribed(10s)) << broker.log().toStdString();
    write_settings({A}, cfg());
    write_tls_publishing(broker.port(), pki.ca());

    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("connected to MQTT broker 127.0.0.1:%1").arg(broker.port()), 20s))
        << logger.err().toStdString();
    ASSERT_TRUE(sub.wait_for([](const std::vector<t_mqtt_message>& m) {
        return without_repeats(received_samples(m, "plant/LOG-1/samples")).size() >= 50;
    }, 40s)) << "no live samples";
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";
    EXPECT_FALSE(logger.err().contains(QStringLiteral("MQTT broker"))) << logger.err().toStdString();
    expect_log_is_made_samples(A, read_dump(dump_path).at(A.address));
    expect_log_published(sub, {QStringLiteral("plant")}, A);
}

// A CA file of another authority: the broker's certificate is not trusted,
// the journal says so once, and the day log goes on as without publishing.
TEST_F(LoggerPublishingTls, AnotherAuthorityIsNotTrustedAndLoggingGoesOn)
{
    const QString dump_path = start.filePath(QStringLiteral("dump.txt"));
    sim_process sim(port_link(), {"--addr", "1", "--serial", "LOG", "--seed", "13", "--dump", dump_path.toStdString()});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker(tls_listener());
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    write_settings({A}, cfg());
    write_tls_publishing(broker.port(), pki.other_ca());

    const auto started = steady_clock::now();
    logger_process logger(home.path(), start.path());
    const QString refused = QStringLiteral("cannot connect to MQTT broker 127.0.0.1:%1 (").arg(broker.port());
    ASSERT_TRUE(wait_for_text(logger, refused, 20s, true)) << logger.err().toStdString();
    // Long enough for a few more attempts (after 1, 2 and 4 s).
    std::this_thread::sleep_for(8s);
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    const auto ran = steady_clock::now() - started;
    ASSERT_EQ(sim.stop(), 0);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";

    const QString err = logger.err();
    EXPECT_EQ(err.count(QStringLiteral("MQTT broker")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(refused + QStringLiteral("certificate not trusted: "))) << err.toStdString();
    EXPECT_FALSE(broker.log().contains(QStringLiteral(" as logger-under-test"))) << broker.log().toStdString();
    EXPECT_TRUE(logger.out().trimmed().endsWith(QStringLiteral("stopped, every log line written")));
    const std::vector<t_log_record> lines = log_lines(A);
    ASSERT_FALSE(lines.empty());
    EXPECT_GT(int64_t(lines.size()), duration_cast<milliseconds>(ran).count() / 200 - 30);
    for (size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].index, lines[i - 1].index + 1);
    expect_log_is_made_samples(A, read_dump(dump_path).at(A.address));
}

}
