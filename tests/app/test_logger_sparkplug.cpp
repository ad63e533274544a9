// The real quil-logger as a Sparkplug B edge node, publishing quil-sim's
// transmitters to Debian's mosquitto, watched by a Sparkplug host written in
// Python (tests/support/sparkplug_host.py) that decodes with Python's
// protobuf, not with the logger's protobuf-c. The truth is the simulator's
// record and the day logs: births come before data, seq has no gap on a
// connection, NDEATH carries the bdSeq of its NBIRTH, and every logged
// sample arrives once per device and metric by timestamp (repeats only as
// historical) through a broker outage, the primary host going offline, a
// rebirth request, a logger killed and a transmitter that stops answering.

#include "files/log_file_name.h"
#include "files/log_line.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "model/regional_separators.h"
#include "model/sample_timing.h"
#include "publish/publish_settings.h"
#include "comm/sim_line_client.h"
#include "support/logger_process.h"
#include "support/sim_process.h"
#include "support/sim_record.h"
#include "support/test_broker.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/types.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr int BAUD_115200 = 4;
const QString GROUP = QStringLiteral("plant");
const QString NODE = QStringLiteral("line1");
const QString HOST_ID = QStringLiteral("scada");

struct t_device {
    const char* tag;
    int address;
    int com;
    QString serial() const { return QStringLiteral("LOG-%1").arg(address); }
};
constexpr t_device A{"Dryer A", 1, 1};
constexpr t_device B{"Dryer B", 2, 2};

// One message as the host decoded it.
struct t_spb_message {
    QString type;
    QString device;
    qint64 seq = -1;
    QJsonArray metrics;
    bool bad = false;
    bool repeat = false;   // the broker delivered this message before
};

// A received value of one metric of one sample.
struct t_spb_value {
    QJsonValue value;
    bool is_null = false;
    int live = 0;   // how often it came as not historical
};

// The Sparkplug host as a process: its commands on stdin, its record a file.
class sparkplug_host {
public:
    sparkplug_host(int port, const QString& record) : record_(record)
    {
#ifdef QUIL_PYTHON3
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(QUIL_PYTHON3),
                       {QStringLiteral(QUIL_SPARKPLUG_HOST), QString::number(port), record,
                        QStringLiteral(QUIL_SPARKPLUG_PY_DIR), HOST_ID});
        ready_ = wait_line("ready", 20s);
#else
        (void)port;
#endif
    }
    ~sparkplug_host()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.write("quit\n");
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(2000);
        }
    }

    bool ready() const { return ready_; }

    bool command(const QString& text)
    {
        process_.write((text + u'\n').toUtf8());
        return wait_line(QStringLiteral("done ") + text.section(u' ', 0, 0), 20s);
    }

    std::vector<t_spb_message> messages() const
    {
        std::vector<t_spb_message> out;
        QFile f(record_);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            t_spb_message m;
            m.type = o.value(QStringLiteral("type")).toString();
            m.device = o.value(QStringLiteral("device")).toString();
            m.seq = o.value(QStringLiteral("seq")).isNull() ? -1 : o.value(QStringLiteral("seq")).toInteger();
            m.metrics = o.value(QStringLiteral("metrics")).toArray();
            m.repeat = o.value(QStringLiteral("repeat")).toBool();
            m.bad = o.contains(QStringLiteral("bad")) || o.isEmpty();
            out.push_back(m);
        }
        return out;
    }

private:
    bool wait_line(const QString& line, milliseconds limit)
    {
        const auto give_up = steady_clock::now() + limit;
        while (steady_clock::now() < give_up) {
            process_.waitForReadyRead(200);
            out_ += QString::fromUtf8(process_.readAllStandardOutput());
            if (out_.contains(line)) {
                out_.remove(0, out_.indexOf(line) + line.size());
                return true;
            }
            if (process_.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

    QString record_;
    QProcess process_;
    QString out_;
    bool ready_ = false;
};

class LoggerSparkplug : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef QUIL_PYTHON3
        GTEST_SKIP() << "python3 or protoc was not found at configure time";
#endif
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
    std::string port_link(int com) const { return (cfg() + QStringLiteral("/ports/COM%1").arg(com)).toStdString(); }
    QString record() const { return start.filePath(QStringLiteral("host.jsonl")); }

    void write_settings(const std::vector<t_device>& devices, int port, const QString& primary_host)
    {
        for (int s = 0; s < DEV_COUNT; ++s)
            common_setup.dev_conn[s] = t_dev_conn{};
        for (size_t s = 0; s < devices.size(); ++s) {
            t_dev_conn& c = common_setup.dev_conn[s];
            c.active = true;
            c.log_active = true;
            c.addr = devices[s].address - 1;
            c.com_num = devices[s].com;
            c.baud_idx = BAUD_115200;
            c.tag = QString::fromLatin1(devices[s].tag);
            c.log_dir = logs();
            set_serial_number(m_stat.dev_stat[s].read_stat + STAT_SERNUM, devices[s].serial());
        }
        ASSERT_TRUE(save_text_file(cfg() + QStringLiteral("/DODureva.cfg"), settings_to_text({}, dec_sep)));
        t_publish_settings p;
        p.enabled = true;
        p.host = QStringLiteral("127.0.0.1");
        p.port = port;
        p.client_id = QStringLiteral("logger-under-test");
        p.format = publish_format::sparkplug;
        p.group_id = GROUP;
        p.edge_node_id = NODE;
        p.primary_host = primary_host;
        ASSERT_TRUE(write_publish_settings(cfg(), p));
    }

    std::vector<t_log_record> log_lines(const t_device& device)
    {
        t_dev_conn& c = common_setup.dev_conn[0];
        const t_dev_conn kept = c;
        c = t_dev_conn{};
        c.active = true;
        c.tag = QString::fromLatin1(device.tag);
        c.log_dir = logs();
        reset_dev_stat(0);
        set_serial_number(m_stat.dev_stat[0].read_stat + STAT_SERNUM, device.serial());
        const QString name = log_file_name(0);
        c = kept;
        std::vector<t_log_record> lines;
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            return lines;
        const QByteArray text = f.readAll();
        for_each_log_record(std::string_view(text.constData(), size_t(text.size())),
                            [&](const t_log_record& r) { lines.push_back(r); });
        return lines;
    }

    uint64_t time_of(uint32_t slot) const
    {
        return uint64_t(QDateTime(first_day, QTime::fromMSecsSinceStartOfDay(int(slot) * SAMPLE_PERIOD_MS))
                            .toMSecsSinceEpoch());
    }

    static bool wait_until(const std::function<bool()>& done, seconds limit)
    {
        const auto give_up = steady_clock::now() + limit;
        while (!done()) {
            if (steady_clock::now() >= give_up)
                return false;
            std::this_thread::sleep_for(200ms);
        }
        return true;
    }

    static bool wait_for_text(logger_process& logger, const QString& text, seconds limit, bool err = false)
    {
        return wait_until([&] { return (err ? logger.err() : logger.out()).contains(text); }, limit);
    }

    // The device's values by metric name and timestamp, checking on the way
    // what every message must hold (the faults go to `faults`).
    static std::map<QString, std::map<QString, std::map<uint64_t, t_spb_value>>>
    check_stream(const std::vector<t_spb_message>& messages, QStringList& faults, int* births = nullptr)
    {
        std::map<QString, std::map<QString, std::map<uint64_t, t_spb_value>>> values;
        bool node_born = false;
        qint64 expected_seq = -1;
        qint64 bd_seq = -1;
        std::set<qint64> earlier_bd_seqs;
        std::map<QString, std::map<qint64, QString>> aliases;   // of the devices born since the NBIRTH
        int n = 0;
        for (const t_spb_message& m : messages) {
            ++n;
            const QString where = QStringLiteral("message %1 (%2 %3)").arg(n).arg(m.type, m.device);
            if (m.type == u"NCMD" || m.type == u"HOST_CONNECTED")
                continue;   // the host's own command or connection
            if (m.repeat)
                continue;   // the broker's second delivery of one message
            if (m.bad) {
                faults << where + QStringLiteral(": not a Sparkplug B payload");
                continue;
            }
            if (m.type == u"NBIRTH") {
                if (births)
                    ++*births;
                node_born = true;
                aliases.clear();
                if (m.seq != 0)
                    faults << where + QStringLiteral(": seq %1, not 0").arg(m.seq);
                expected_seq = 1;
                if (bd_seq >= 0)
                    earlier_bd_seqs.insert(bd_seq);
                bd_seq = -1;
                bool rebirth = false;
                for (const QJsonValue& v : m.metrics) {
                    const QJsonObject o = v.toObject();
                    if (o.value(QStringLiteral("name")).toString() == u"bdSeq")
                        bd_seq = o.value(QStringLiteral("value")).toInteger(-1);
                    if (o.value(QStringLiteral("name")).toString() == u"Node Control/Rebirth")
                        rebirth = true;
                }
                if (bd_seq < 0 || !rebirth)
                    faults << where + QStringLiteral(": no bdSeq or no Node Control/Rebirth");
                continue;
            }
            if (m.type == u"NDEATH") {
                qint64 death = -2;
                for (const QJsonValue& v : m.metrics)
                    if (v.toObject().value(QStringLiteral("name")).toString() == u"bdSeq")
                        death = v.toObject().value(QStringLiteral("value")).toInteger(-2);
                if (death != bd_seq && earlier_bd_seqs.count(death)) {
                    // The will of an earlier connection that a broker
                    // restored from its store replays: a host ignores it.
                    continue;
                }
                if (death != bd_seq)
                    faults << where + QStringLiteral(": bdSeq %1, the NBIRTH had %2").arg(death).arg(bd_seq);
                node_born = false;
                aliases.clear();
                continue;
            }
            if (!node_born) {
                faults << where + QStringLiteral(": before an NBIRTH");
                continue;
            }
            if (m.seq != expected_seq)
                faults << where + QStringLiteral(": seq %1, expected %2").arg(m.seq).arg(expected_seq);
            expected_seq = (m.seq + 1) % 256;
            if (m.type == u"DBIRTH") {
                auto& a = aliases[m.device];
                a.clear();
                for (const QJsonValue& v : m.metrics)
                    a[v.toObject().value(QStringLiteral("alias")).toInteger()] =
                        v.toObject().value(QStringLiteral("name")).toString();
                continue;
            }
            if (m.type == u"DDEATH") {
                aliases.erase(m.device);
                continue;
            }
            if (m.type != u"DDATA") {
                faults << where + QStringLiteral(": unexpected type");
                continue;
            }
            const auto born = aliases.find(m.device);
            if (born == aliases.end()) {
                faults << where + QStringLiteral(": data before its DBIRTH");
                continue;
            }
            for (const QJsonValue& v : m.metrics) {
                const QJsonObject o = v.toObject();
                const auto name = born->second.find(o.value(QStringLiteral("alias")).toInteger());
                if (name == born->second.end()) {
                    faults << where + QStringLiteral(": an alias its DBIRTH did not name");
                    break;
                }
                const uint64_t ts = uint64_t(o.value(QStringLiteral("timestamp")).toInteger());
                t_spb_value& got = values[m.device][name->second][ts];
                got.value = o.value(QStringLiteral("value"));
                got.is_null = o.value(QStringLiteral("null")).toBool();
                if (!o.value(QStringLiteral("historical")).toBool())
                    ++got.live;
            }
        }
        return values;
    }

    // Every line of the device's log arrived once per metric by timestamp
    // with its values (repeats only as historical), and nothing else did.
    void expect_log_published(const std::map<QString, std::map<uint64_t, t_spb_value>>& got, const t_device& device)
    {
        SCOPED_TRACE(device.tag);
        const std::vector<t_log_record> lines = log_lines(device);
        ASSERT_GT(lines.size(), 20u);
        const auto metric = [&](const char* name) -> const std::map<uint64_t, t_spb_value>& {
            static const std::map<uint64_t, t_spb_value> none;
            const auto it = got.find(QString::fromLatin1(name));
            return it == got.end() ? none : it->second;
        };
        for (const char* name : {"Value", "Raw", "Temperature", "Inputs/1", "Inputs/2", "Inputs/3", "Inputs/4"})
            EXPECT_EQ(metric(name).size(), lines.size()) << name << ": samples missing or not in the log";
        for (const t_log_record& line : lines) {
            const uint64_t ts = time_of(line.index);
            const auto value = metric("Value").find(ts);
            ASSERT_NE(value, metric("Value").end()) << "slot " << line.index << " never arrived";
            EXPECT_LE(value->second.live, 1) << "slot " << line.index << " came live twice";
            if (line.cal_bits == EMPTY_CAL_BITS)
                EXPECT_TRUE(value->second.is_null) << "slot " << line.index;
            else
                EXPECT_EQ(std::bit_cast<uint32_t>(float(value->second.value.toDouble())), line.cal_bits)
                    << "slot " << line.index;
            const auto raw = metric("Raw").find(ts);
            ASSERT_NE(raw, metric("Raw").end()) << "slot " << line.index;
            EXPECT_EQ(raw->second.value.toInteger(), int64_t(line.raw & RAW_COUNT_MASK)) << "slot " << line.index;
            const auto temp = metric("Temperature").find(ts);
            ASSERT_NE(temp, metric("Temperature").end()) << "slot " << line.index;
            EXPECT_EQ(temp->second.value.toDouble(), int16_t(line.temp) / 10.0) << "slot " << line.index;
            const raw_word word{line.raw};
            for (int n = 1; n <= 4; ++n) {
                const auto input = metric(QStringLiteral("Inputs/%1").arg(n).toLatin1().constData()).find(ts);
                ASSERT_NE(input, metric(QStringLiteral("Inputs/%1").arg(n).toLatin1().constData()).end());
                EXPECT_EQ(input->second.value.toBool(), word.din(n)) << "slot " << line.index << " input " << n;
            }
        }
    }

    // The newest line of each device's log has arrived.
    bool all_arrived(const sparkplug_host& host, const std::vector<t_device>& devices)
    {
        QStringList faults;
        const auto values = check_stream(host.messages(), faults);
        for (const t_device& d : devices) {
            const std::vector<t_log_record> lines = log_lines(d);
            if (lines.empty())
                return false;
            const auto dev = values.find(d.serial());
            if (dev == values.end())
                return false;
            const auto raw = dev->second.find(QStringLiteral("Raw"));
            if (raw == dev->second.end() || !raw->second.count(time_of(lines.back().index)))
                return false;
        }
        return true;
    }

    // What is wrong with the host's record so far, for a failed wait.
    static std::string stream_faults(const sparkplug_host& host)
    {
        QStringList faults;
        check_stream(host.messages(), faults);
        return faults.mid(0, 20).join(u'\n').toStdString();
    }

    bool day_changed() const { return QDate::currentDate() != first_day; }

    QTemporaryDir home;
    QTemporaryDir start;
    QDate first_day;
};

// The transmitter's status word, read with libmodbus rather than the
// logger's own master.
uint16_t status_word_read(const std::string& link, int address)
{
    libmodbus_master master(link, address);
    uint16_t word = 0;
    EXPECT_TRUE(master.connected() && master.read(LIVE_BLOCK_START + LIVE_STATUS, 1, &word)) << link;
    return word;
}

// Every DBIRTH of `device` describes its value with the unit and decimals of
// the transmitter's status word.
void expect_value_described(const std::vector<t_spb_message>& messages, const QString& device, uint16_t word)
{
    const QStringList units{QStringLiteral("%M"), QStringLiteral("%DS"), QStringLiteral("%H2O")};
    const status_word sw{word};
    int births = 0;
    for (const t_spb_message& m : messages) {
        if (m.type != u"DBIRTH" || m.device != device)
            continue;
        ++births;
        bool found = false;
        for (const QJsonValue& v : m.metrics) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("name")).toString() != u"Value")
                continue;
            found = true;
            const QJsonObject props = o.value(QStringLiteral("properties")).toObject();
            EXPECT_EQ(props.value(QStringLiteral("engUnit")).toString(), units.value(sw.unit())) << device.toStdString();
            EXPECT_EQ(props.value(QStringLiteral("decimals")).toInt(-1), sw.decimals()) << device.toStdString();
        }
        EXPECT_TRUE(found) << device.toStdString() << ": a DBIRTH without Value";
    }
    EXPECT_GT(births, 0) << device.toStdString();
}

TEST_F(LoggerSparkplug, EverySampleOnceThroughOutagesKillAndRebirth)
{
    const QString dump_a = start.filePath(QStringLiteral("dump_a.txt"));
    const steady_to_slot clock;
    sim_process sim_a(port_link(A.com), {"--addr", "1", "--serial", "LOG", "--seed", "21", "--dump", dump_a.toStdString()});
    // B stops answering for a while: its device dies and is born again.
    sim_process sim_b(port_link(B.com), {"--addr", "2", "--serial", "LOG", "--seed", "22", "--outage", "25:15"});
    ASSERT_TRUE(sim_a.ready()) << sim_a.error();
    ASSERT_TRUE(sim_b.ready()) << sim_b.error();
    const uint16_t status_a = status_word_read(port_link(A.com), A.address);
    const uint16_t status_b = status_word_read(port_link(B.com), B.address);
    t_broker_options options = persistent_broker();
    options.queue_qos0 = true;
    test_broker broker(options);
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    sparkplug_host host(broker.port(), record());
    ASSERT_TRUE(host.ready()) << "the Sparkplug host did not start (python3-paho-mqtt, python3-protobuf?)";
    ASSERT_TRUE(host.command(QStringLiteral("online")));
    write_settings({A, B}, broker.port(), HOST_ID);
    const std::vector<t_device> both{A, B};

    auto logger = std::make_unique<logger_process>(home.path(), start.path());
    ASSERT_TRUE(logger->started());
    ASSERT_TRUE(wait_until([&] { return all_arrived(host, both); }, 60s))
        << "no live samples\n" << stream_faults(host) << "\n" << logger->out().toStdString() << logger->err().toStdString();

    // B is lost, and back.
    ASSERT_TRUE(wait_until(
        [&] {
            for (const t_spb_message& m : host.messages())
                if (m.type == u"DDEATH" && m.device == B.serial())
                    return true;
            return false;
        },
        60s))
        << "no DDEATH for the transmitter that stopped answering\n" << logger->out().toStdString();
    ASSERT_TRUE(wait_until(
        [&] {
            bool dead = false;
            for (const t_spb_message& m : host.messages()) {
                if (m.device != B.serial())
                    continue;
                if (m.type == u"DDEATH")
                    dead = true;
                else if (dead && m.type == u"DBIRTH")
                    return true;
            }
            return false;
        },
        60s))
        << "no DBIRTH when it answered again\n" << logger->out().toStdString();
    expect_value_described(host.messages(), A.serial(), status_a);
    expect_value_described(host.messages(), B.serial(), status_b);

    // A broker outage.
    broker.stop();
    ASSERT_TRUE(wait_for_text(*logger, QStringLiteral("connection to MQTT broker"), 20s, true));
    std::this_thread::sleep_for(10s);
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    ASSERT_TRUE(wait_until([&] { return all_arrived(host, both); }, 120s)) << logger->out().toStdString();

    // The primary host goes offline for 20 s.
    const QString holding = QStringLiteral("went offline; holding");
    const qsizetype held_before = logger->err().count(holding);
    ASSERT_TRUE(host.command(QStringLiteral("offline")));
    ASSERT_TRUE(wait_until([&] { return logger->err().count(holding) > held_before; }, 20s))
        << logger->err().toStdString();
    const uint64_t held_from = uint64_t(QDateTime::currentMSecsSinceEpoch());
    std::this_thread::sleep_for(20s);
    const uint64_t held_to = uint64_t(QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(host.command(QStringLiteral("online")));
    ASSERT_TRUE(wait_until([&] { return all_arrived(host, both); }, 60s)) << logger->out().toStdString();

    // A rebirth request.
    int births_before = 0;
    QStringList ignored;
    check_stream(host.messages(), ignored, &births_before);
    ASSERT_TRUE(host.command(QStringLiteral("rebirth %1 %2").arg(GROUP, NODE)));
    ASSERT_TRUE(wait_until(
        [&] {
            int births = 0;
            QStringList f;
            check_stream(host.messages(), f, &births);
            return births > births_before;
        },
        20s))
        << "no NBIRTH after the rebirth request";

    // The logger killed, and started again.
    logger->signal(SIGKILL);
    EXPECT_EQ(logger->wait(5000), -1);
    logger.reset();
    std::this_thread::sleep_for(3s);
    logger = std::make_unique<logger_process>(home.path(), start.path());
    ASSERT_TRUE(wait_until([&] { return all_arrived(host, both); }, 60s)) << logger->out().toStdString();

    // The broker hangs: what the logger sends now is never acknowledged.
    // The logger is killed, the broker too (what it had not handled is
    // lost); started again, the logger sends it again from its position.
    broker.freeze();
    std::this_thread::sleep_for(4s);
    logger->signal(SIGKILL);
    EXPECT_EQ(logger->wait(5000), -1);
    logger.reset();
    broker.crash();
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    logger = std::make_unique<logger_process>(home.path(), start.path());
    ASSERT_TRUE(logger->started());
    ASSERT_TRUE(wait_until([&] { return all_arrived(host, both); }, 60s)) << logger->out().toStdString();
    const int64_t from_us = steady_now_us();
    std::this_thread::sleep_for(8s);
    // What fell due until here is polled and logged before the stop.
    const int64_t to_us = steady_now_us();
    std::this_thread::sleep_for(3s);
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(30000), 0) << logger->err().toStdString();
    ASSERT_EQ(sim_a.stop(), 0);
    ASSERT_EQ(sim_b.stop(), 0);
    std::this_thread::sleep_for(1s);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";

    const std::vector<t_spb_message> messages = host.messages();
    QStringList faults;
    int births = 0;
    const auto values = check_stream(messages, faults, &births);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    // Start, broker outage, host back, rebirth, restart.
    EXPECT_GE(births, 5);
    EXPECT_EQ(messages.back().type, QStringLiteral("NDEATH")) << "no NDEATH at the clean stop";
    for (const t_device& d : both) {
        const auto dev = values.find(d.serial());
        ASSERT_NE(dev, values.end()) << d.tag << ": nothing arrived";
        expect_log_published(dev->second, d);
    }
    // What was logged while the primary host was offline came as historical
    // (the log is written a moment after the poll: the last two seconds may
    // be logged after the host was back, and so be live).
    int held = 0;
    for (const auto& [ts, raw] : values.at(A.serial()).at(QStringLiteral("Raw"))) {
        if (ts < held_from || ts > held_to - 2000)
            continue;
        ++held;
        EXPECT_EQ(raw.live, 0) << "a sample held while the host was offline came live: " << ts << " (held from " << held_from << " to " << held_to << ")";
    }
    EXPECT_GT(held, 50);
    // What arrived of A while the restarted logger ran is every sample its
    // simulator made then, as the simulator recorded it.
    const auto& a = values.at(A.serial());
    std::vector<t_log_record> received;
    for (const auto& [ts, raw] : a.at(QStringLiteral("Raw"))) {
        t_log_record r{};
        r.index = uint32_t((ts - time_of(0)) / SAMPLE_PERIOD_MS);
        r.raw = uint32_t(raw.value.toInteger());
        for (int n = 1; n <= 4; ++n)
            if (a.at(QStringLiteral("Inputs/%1").arg(n)).at(ts).value.toBool())
                r.raw |= 1u << (raw_word::DIN_SHIFT + n - 1);
        const t_spb_value& v = a.at(QStringLiteral("Value")).at(ts);
        r.cal_bits = v.is_null ? EMPTY_CAL_BITS : std::bit_cast<uint32_t>(float(v.value.toDouble()));
        received.push_back(r);
    }
    const QStringList problems = check_samples_against_record(received, read_sim_record(dump_a)[A.address], from_us,
                                                              to_us, clock, RAW_COUNT_MASK | 0xF0000000u);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

}
