// Several real quil-logger instances on one computer (quil-logger --instance
// NAME, as the template unit quil-logger@NAME runs them), each on the
// settings folder of its instance, with quil-sim's transmitters and Debian's
// mosquitto. With the publishing defaults, two instances publish under topics
// and client ids of their own and never throw each other off (the broker's
// own log and an independent subscriber are the truth, the host name is
// uname's); one instance's "offline" at its stop is not the other's. A
// serial port held by one instance is refused by the other, and two
// instances (or an instance and the plain logger) with the same transmitter
// in their settings say so.

#include "files/log_file_name.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/register_map.h"
#include "model/regional_separators.h"
#include "publish/publish_settings.h"
#include "support/logged_devices.h"
#include "support/logger_process.h"
#include "support/mqtt_subscriber.h"
#include "support/published_samples.h"
#include "support/sim_process.h"
#include "support/sim_record.h"
#include "support/test_broker.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/utsname.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

struct t_line {
    const char* instance;   // "" for the plain logger
    const char* tag;
    int address;            // the serial number is "LOG-<address>"
};

QString host_name()
{
    struct utsname uts {};
    return ::uname(&uts) == 0 ? QString::fromLocal8Bit(uts.nodename) : QString();
}

class LoggerInstances : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (sim_process::executable().empty() || logger_process::executable().isEmpty())
            GTEST_SKIP() << "quil-sim or quil-logger was not built";
        ASSERT_TRUE(home.isValid());
        read_regional_separators();
        first_day = QDate::currentDate();
        host = host_name();
        ASSERT_FALSE(host.isEmpty());
    }

    void TearDown() override
    {
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            std::fill(std::begin(m_stat.dev_stat[s].read_stat), std::end(m_stat.dev_stat[s].read_stat), 0);
        }
    }

    // The settings folder of an instance where the documentation puts it.
    QString cfg(const char* instance) const
    {
        const QString plain = home.path() + QStringLiteral("/Dravik/Quil_Cfg");
        return *instance ? plain + u'@' + QString::fromLatin1(instance) : plain;
    }
    QString logs() const { return home.path() + QStringLiteral("/Dravik/Quil_Data"); }

    // The line's settings folder as the window leaves it: the transmitter on
    // COM1, bound to the serial device `device`, and publishing to the
    // broker on `broker_port` (0: none) with every other setting left to
    // its default.
    // Without `with_serial`, as the window saves it before it has polled
    // the transmitter (no serial number).
    void set_up_line(const t_line& line, const std::string& device, int broker_port, bool with_serial = true)
    {
        const QString folder = cfg(line.instance);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/ports")));
        ASSERT_TRUE(QFile::link(QString::fromStdString(device), folder + QStringLiteral("/ports/COM1")));
        set_logged_devices({{QString::fromLatin1(line.tag), line.address, 1, with_serial ? serial(line) : QString()}},
                           logs());
        ASSERT_TRUE(save_text_file(folder + QStringLiteral("/DODureva.cfg"), settings_to_text({}, dec_sep)));
        if (broker_port == 0)
            return;
        t_publish_settings s;
        s.enabled = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = broker_port;
        ASSERT_TRUE(write_publish_settings(folder, s));
    }

    static QString serial(const t_line& line) { return QStringLiteral("LOG-%1").arg(line.address); }

    std::unique_ptr<logger_process> start_logger(const t_line& line, const QString& start_folder)
    {
        QStringList args;
        if (*line.instance)
            args << QStringLiteral("--instance") << QString::fromLatin1(line.instance);
        return std::make_unique<logger_process>(home.path(), start_folder, args);
    }

    // The day log of the line's transmitter, named as the format says.
    QString log_path(const t_line& line) const
    {
        t_dev_conn& c = common_setup.dev_conn[0];
        c = t_dev_conn{};
        c.active = true;
        c.tag = QString::fromLatin1(line.tag);
        c.log_dir = logs();
        reset_dev_stat(0);
        set_serial_number(m_stat.dev_stat[0].read_stat + STAT_SERNUM, serial(line));
        return log_file_name(0);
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

    static QString output(const logger_process& logger) { return logger.out() + logger.err(); }

    // The topics prefix of an instance by default: "quil/<host>@<instance>".
    QString prefix(const t_line& line) const
    {
        return QStringLiteral("quil/") + host + (*line.instance ? u'@' + QString::fromLatin1(line.instance) : QString());
    }

    QTemporaryDir home;
    QString host;
    QDate first_day;
};

TEST_F(LoggerInstances, TwoInstancesWithDefaultsPublishApartAndNeverThrowEachOtherOff)
{
    if (!test_broker::available())
        GTEST_SKIP() << "mosquitto is not installed";
    const t_line lines[] = {{"line1", "Dryer A", 1}, {"line2", "Dryer B", 2}};
    std::vector<std::unique_ptr<sim_process>> sims;
    for (const t_line& line : lines) {
        sims.push_back(std::make_unique<sim_process>(std::vector<std::string>{
            "--addr", std::to_string(line.address), "--serial", "LOG", "--seed", std::to_string(line.address)}));
        ASSERT_TRUE(sims.back()->ready()) << sims.back()->error();
    }
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"quil/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    for (size_t i = 0; i < 2; ++i)
        set_up_line(lines[i], sims[i]->link(), broker.port());

    QTemporaryDir start1, start2;
    ASSERT_TRUE(start1.isValid() && start2.isValid());
    std::unique_ptr<logger_process> loggers[] = {start_logger(lines[0], start1.path()),
                                                 start_logger(lines[1], start2.path())};
    const auto samples_of = [&](const std::vector<t_mqtt_message>& m, const t_line& line) {
        return without_repeats(
            received_samples(m, (prefix(line) + u'/' + serial(line) + QStringLiteral("/samples")).toStdString()));
    };
    // Both publish their samples, side by side, for a while: 30 held by
    // each transmitter at the start, then about 10 s live, long enough for
    // two loggers with one client id to throw each other off several times.
    ASSERT_TRUE(sub.wait_for(
        [&](const std::vector<t_mqtt_message>& m) {
            return samples_of(m, lines[0]).size() >= 80 && samples_of(m, lines[1]).size() >= 80;
        },
        60s))
        << output(*loggers[0]).toStdString() << output(*loggers[1]).toStdString() << broker.log().toStdString();

    // Each instance's own status, retained: both online.
    {
        mqtt_subscriber status(broker.port(), "status-reader", {"quil/+/status"});
        ASSERT_TRUE(status.wait_for([](const std::vector<t_mqtt_message>& m) { return m.size() >= 2; }, 10s));
        std::set<std::string> online;
        for (const t_mqtt_message& m : status.messages())
            if (m.payload == "online")
                online.insert(m.topic);
        EXPECT_EQ(online, (std::set<std::string>{(prefix(lines[0]) + QStringLiteral("/status")).toStdString(),
                                                 (prefix(lines[1]) + QStringLiteral("/status")).toStdString()}));
    }
    // The first instance stops: its status says offline, the other's still online.
    loggers[0]->signal(SIGTERM);
    ASSERT_EQ(loggers[0]->wait(30000), 0) << loggers[0]->err().toStdString();
    {
        mqtt_subscriber status(broker.port(), "status-reader-2", {"quil/+/status"});
        ASSERT_TRUE(status.wait_for([](const std::vector<t_mqtt_message>& m) { return m.size() >= 2; }, 10s));
        for (const t_mqtt_message& m : status.messages()) {
            if (m.topic == (prefix(lines[0]) + QStringLiteral("/status")).toStdString())
                EXPECT_EQ(m.payload, "offline");
            else if (m.topic == (prefix(lines[1]) + QStringLiteral("/status")).toStdString())
                EXPECT_EQ(m.payload, "online");
            else
                ADD_FAILURE() << "a status of nobody's: " << m.topic;
        }
    }
    loggers[1]->signal(SIGTERM);
    ASSERT_EQ(loggers[1]->wait(30000), 0) << loggers[1]->err().toStdString();
    for (auto& sim : sims)
        ASSERT_EQ(sim->stop(), 0);
    if (QDate::currentDate() != first_day)
        GTEST_SKIP() << "the day changed while the test ran";

    // The broker saw two clients, each named after its instance, connect
    // once each and never one throw the other off.
    const QString log = broker.log();
    for (const t_line& line : lines) {
        const QString id = QStringLiteral("quil-logger-%1@%2").arg(host, QString::fromLatin1(line.instance));
        EXPECT_EQ(log.count(QStringLiteral(" as %1 ").arg(id)), 1) << log.toStdString();
    }
    EXPECT_FALSE(log.contains(QStringLiteral("already connected, closing old connection"))) << log.toStdString();
    for (const auto& logger : loggers) {
        EXPECT_EQ(logger->out().count(QStringLiteral("connected to MQTT broker")), 1) << logger->out().toStdString();
        EXPECT_FALSE(logger->err().contains(QStringLiteral("MQTT broker"))) << logger->err().toStdString();
    }

    // Every topic is under one of the two prefixes, each transmitter's
    // samples under its own instance's only, and every line of its day log
    // arrived there.
    const std::vector<t_mqtt_message> messages = sub.messages();
    for (const t_mqtt_message& m : messages) {
        const QString topic = QString::fromStdString(m.topic);
        EXPECT_TRUE(topic.startsWith(prefix(lines[0]) + u'/') || topic.startsWith(prefix(lines[1]) + u'/')) << m.topic;
        EXPECT_FALSE(topic.startsWith(prefix(lines[0]) + u'/') && topic.contains(serial(lines[1]))) << m.topic;
        EXPECT_FALSE(topic.startsWith(prefix(lines[1]) + u'/') && topic.contains(serial(lines[0]))) << m.topic;
    }
    for (const t_line& line : lines) {
        SCOPED_TRACE(line.instance);
        QStringList problems;
        const std::vector<t_day_log_line> logged = read_day_log(log_path(line), problems);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        std::set<int64_t> published;
        for (const t_received_sample& s : samples_of(messages, line))
            published.insert(s.slot);
        ASSERT_GE(logged.size(), 80u);
        for (const t_day_log_line& l : logged)
            EXPECT_TRUE(published.count(l.slot)) << "slot " << l.slot << " was logged but not published";
        EXPECT_EQ(published.size(), logged.size());
    }
}

// One transmitter in the settings of two loggers: the one that holds the
// port polls it, the other is refused the port (the lock) and says who holds
// it; both say at start-up that the other has the same transmitter, naming
// its unit and settings file. For two instances, for the plain logger beside
// an instance, and for settings that hold no serial number yet (then the
// serial device, links followed, and the address tell).
TEST_F(LoggerInstances, SameTransmitterInTwoInstancesIsRefusedTheSecondPortAndSaidSo)
{
    struct t_pair {
        t_line first, second;
        bool serials;
    };
    const t_pair pairs[] = {{{"line1", "Dryer A", 1}, {"line2", "Dryer A", 1}, true},
                            {{"", "Dryer A", 1}, {"line3", "Dryer A", 1}, true},
                            {{"line4", "Dryer A", 1}, {"line5", "Dryer A", 1}, false}};
    for (const t_pair& p : pairs) {
        const t_line pair[2] = {p.first, p.second};
        SCOPED_TRACE(pair[1].instance);
        sim_process sim({"--addr", "1", "--serial", "LOG", "--seed", "3"});
        ASSERT_TRUE(sim.ready()) << sim.error();
        QTemporaryDir start1, start2;
        ASSERT_TRUE(start1.isValid() && start2.isValid());
        for (const t_line& line : pair)
            set_up_line(line, sim.link(), 0, p.serials);
        const QString which = p.serials ? QStringLiteral("serial number LOG-1")
                                        : QStringLiteral("%1, address 1").arg(QFileInfo(QString::fromStdString(sim.link())).canonicalFilePath());
        auto first = start_logger(pair[0], start1.path());
        ASSERT_TRUE(wait_until([&] { return first->out().contains(QStringLiteral("device 1 \"Dryer A\": connected")); },
                               20s))
            << output(*first).toStdString();
        auto second = start_logger(pair[1], start2.path());
        const QString refused = QStringLiteral("in use by quil-logger (process %1)").arg(first->pid());
        ASSERT_TRUE(wait_until([&] { return output(*second).contains(refused); }, 20s)) << output(*second).toStdString();
        std::this_thread::sleep_for(3s);

        const auto names_other = [&](const logger_process& logger, const t_line& other) {
            const QString unit = *other.instance ? QStringLiteral("quil-logger@") + QString::fromLatin1(other.instance)
                                                 : QStringLiteral("quil-logger");
            const QString line = QStringLiteral("device 1 \"Dryer A\": the same transmitter (%1) "
                                                "is also in the settings of %2 (%3/DODureva.cfg)")
                                     .arg(which, unit, cfg(other.instance));
            return logger.err().count(line) == 1;
        };
        EXPECT_TRUE(names_other(*first, pair[1])) << first->err().toStdString();
        EXPECT_TRUE(names_other(*second, pair[0])) << second->err().toStdString();
        // The second never polled the transmitter.
        EXPECT_FALSE(second->out().contains(QStringLiteral("device 1 \"Dryer A\": connected")))
            << second->out().toStdString();
        for (auto* logger : {second.get(), first.get()}) {
            logger->signal(SIGTERM);
            EXPECT_EQ(logger->wait(30000), 0) << logger->err().toStdString();
        }
        ASSERT_EQ(sim.stop(), 0);
        // The next pair in a clean data folder of its own.
        for (const t_line& line : pair)
            ASSERT_TRUE(QDir(cfg(line.instance)).removeRecursively());
    }
}

} // namespace
