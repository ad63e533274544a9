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
#include "app/sparkplug_rules.h"
#include "support/logger_broker_test.h"
#include "support/logger_process.h"
#include "support/mqtt_subscriber.h"
#include "support/published_samples.h"
#include "support/sim_process.h"
#include "support/sim_record.h"
#include "support/sparkplug_wire.h"
#include "support/test_broker.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <map>
#include <random>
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
    const char* stem = "LOG";   // the simulator's --serial: the serial number is "<stem>-<address>"
    QString serial() const { return QStringLiteral("%1-%2").arg(QLatin1String(stem)).arg(address); }
};
constexpr t_device A{"Dryer A", 1, 1};
constexpr t_device B{"Dryer B", 2, 2};

// One message as the host decoded it.
struct t_spb_message {
    QString type;
    QString node;
    QString device;
    qint64 seq = -1;
    QJsonArray metrics;
    bool bad = false;
    bool repeat = false;   // the broker delivered this message before
    int qos = -1;          // as delivered on the host's QoS 1 subscription
    bool retain = false;
    bool has_timestamp = false;
    QString topic;
};

// A received value of one metric of one sample.
struct t_spb_value {
    QJsonValue value;
    bool is_null = false;
    int live = 0;   // how often it came as not historical
};

// The Sparkplug host as a process: its commands on stdin, its record a file.
// Started with posix_spawn, not fork: after a fork of a process with threads
// ThreadSanitizer no longer sees the main thread's locks, and the plant test
// waits on a subscriber's lock after starting its host.
class sparkplug_host {
public:
    // `persistent`: a session the broker keeps, with QoS 0 queued, as a
    // historian rather than a Sparkplug host keeps one.
    sparkplug_host(int port, const QString& record, const QString& host_id = HOST_ID, bool persistent = false)
        : record_(record)
    {
#ifdef QUIL_PYTHON3
        int to_child[2];
        int from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0)
            return;
        if (::pipe2(from_child, O_CLOEXEC) != 0) {
            ::close(to_child[0]);
            ::close(to_child[1]);
            return;
        }
        std::vector<QByteArray> args{QByteArrayLiteral(QUIL_PYTHON3), QByteArrayLiteral(QUIL_SPARKPLUG_HOST),
                                     QByteArray::number(port), record.toLocal8Bit(),
                                     QByteArrayLiteral(QUIL_SPARKPLUG_PY_DIR), host_id.toLocal8Bit()};
        if (persistent)
            args.emplace_back("persistent");
        std::vector<char*> argv;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        in_ = to_child[1];
        out_fd_ = from_child[0];
        if (pid_ > 0)
            ready_ = wait_line(QStringLiteral("ready"), 20s);
#else
        (void)port;
        (void)host_id;
        (void)persistent;
#endif
    }
    ~sparkplug_host()
    {
        if (pid_ > 0) {
            send("quit\n");
            int status = 0;
            const auto give_up = steady_clock::now() + 5s;
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (steady_clock::now() >= give_up) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(50ms);
            }
        }
        if (in_ >= 0)
            ::close(in_);
        if (out_fd_ >= 0)
            ::close(out_fd_);
    }
    sparkplug_host(const sparkplug_host&) = delete;
    sparkplug_host& operator=(const sparkplug_host&) = delete;

    bool ready() const { return ready_; }

    bool command(const QString& text)
    {
        send((text + u'\n').toUtf8());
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
            m.node = o.value(QStringLiteral("node")).toString();
            m.device = o.value(QStringLiteral("device")).toString();
            m.topic = o.value(QStringLiteral("topic")).toString();
            m.seq = o.value(QStringLiteral("seq")).isNull() ? -1 : o.value(QStringLiteral("seq")).toInteger();
            m.metrics = o.value(QStringLiteral("metrics")).toArray();
            m.repeat = o.value(QStringLiteral("repeat")).toBool();
            m.qos = o.value(QStringLiteral("qos")).toInt(-1);
            m.retain = o.value(QStringLiteral("retain")).toBool();
            m.has_timestamp = o.value(QStringLiteral("timestamp")).toInteger(0) > 0;
            m.bad = o.contains(QStringLiteral("bad")) || o.isEmpty();
            out.push_back(m);
        }
        return out;
    }

private:
    void send(const QByteArray& bytes)
    {
        if (in_ >= 0)
            (void)!::write(in_, bytes.constData(), size_t(bytes.size()));
    }

    bool wait_line(const QString& line, milliseconds limit)
    {
        const auto give_up = steady_clock::now() + limit;
        while (steady_clock::now() < give_up) {
            if (out_.contains(line)) {
                out_.remove(0, out_.indexOf(line) + line.size());
                return true;
            }
            pollfd p{out_fd_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
            if (n <= 0)
                return false;   // the host ended
            out_ += QString::fromUtf8(buffer, qsizetype(n));
        }
        return false;
    }

    QString record_;
    pid_t pid_ = -1;
    int in_ = -1;
    int out_fd_ = -1;
    QString out_;
    bool ready_ = false;
};

class LoggerSparkplug : public logger_broker_test {
protected:
    void SetUp() override
    {
#ifndef QUIL_PYTHON3
        GTEST_SKIP() << "python3 or protoc was not found at configure time";
#endif
        logger_broker_test::SetUp();
    }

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
    // what Sparkplug 3.0 asks of every message an edge node sends (each
    // fault names the rule's tck-id, one of app/sparkplug_rules.h).
    static std::map<QString, std::map<QString, std::map<uint64_t, t_spb_value>>>
    check_stream(const std::vector<t_spb_message>& messages, QStringList& faults, int* births = nullptr,
                 const QString& group = GROUP, const QString& node = NODE)
    {
        std::map<QString, std::map<QString, std::map<uint64_t, t_spb_value>>> values;
        bool node_born = false;
        qint64 expected_seq = -1;
        qint64 bd_seq = -1;
        std::set<qint64> earlier_bd_seqs;
        std::map<QString, std::map<qint64, QString>> aliases;   // of the devices born since the NBIRTH
        std::set<QString> died;   // devices with a DDEATH since the NBIRTH
        bool data_seen = false;   // a DDATA since the NBIRTH
        int n = 0;
        const auto metric_name = [](const QJsonValue& v) { return v.toObject().value(QStringLiteral("name")).toString(); };
        // The rules on each message type's payload, QoS, retain flag and
        // payload timestamp; a type the node does not send breaks the
        // topic structure.
        struct t_type_rules {
            const char* type;
            const char* payload;
            const char* qos;
            const char* retain;
            const char* timestamp;
        };
        static constexpr t_type_rules TYPE_RULES[] = {
            {"NBIRTH", "tck-id-message-flow-edge-node-birth-publish-nbirth-payload", "tck-id-topics-nbirth-mqtt",
             "tck-id-topics-nbirth-mqtt", "tck-id-topics-nbirth-timestamp"},
            {"DBIRTH", "tck-id-message-flow-device-birth-publish-dbirth-payload", "tck-id-topics-dbirth-mqtt",
             "tck-id-topics-dbirth-mqtt", "tck-id-topics-dbirth-timestamp"},
            {"DDATA", "tck-id-topics-ddata-payload", "tck-id-topics-ddata-mqtt", "tck-id-topics-ddata-mqtt",
             "tck-id-topics-ddata-timestamp"},
            {"DDEATH", "tck-id-payloads-ddeath-seq", "tck-id-topics-ddeath-mqtt", "tck-id-topics-ddeath-mqtt",
             "tck-id-payloads-ddeath-timestamp"},
            {"NDEATH", "tck-id-message-flow-edge-node-birth-publish-will-message-payload",
             "tck-id-payloads-ndeath-will-message-qos", "tck-id-payloads-ndeath-will-message-retain",
             "tck-id-payloads_timestamp_in_UTC"},
        };
        static constexpr t_type_rules OTHER_TYPE{"", "tck-id-topic-structure", "tck-id-topic-structure",
                                                 "tck-id-topic-structure", "tck-id-topic-structure"};
        const auto rules_of = [](const QString& type) -> const t_type_rules& {
            for (const t_type_rules& r : TYPE_RULES)
                if (type == QLatin1String(r.type))
                    return r;
            return OTHER_TYPE;
        };
        for (const t_spb_message& m : messages) {
            ++n;
            const QString where = QStringLiteral("message %1 (%2 %3)").arg(n).arg(m.type, m.device);
            const auto fault = [&](const char* rule, const QString& what) {
                faults << QStringLiteral("%1: %2: %3").arg(QLatin1String(rule), where, what);
            };
            if (m.type == u"NCMD" || m.type == u"HOST_CONNECTED")
                continue;   // the host's own command or connection
            if (m.repeat)
                continue;   // the broker's second delivery of one message
            if (m.bad) {
                fault(rules_of(m.type).payload, QStringLiteral("not a Sparkplug B payload"));
                continue;
            }
            // spBv1.0/<group>/<type>/<node>[/<device>], the device level for
            // device messages only.
            const QStringList levels = m.topic.split(u'/');
            if (levels.size() < 4 || levels[1] != group || levels[3] != node)
                fault("tck-id-message-flow-device-birth-publish-dbirth-match-edge-node-topic",
                      QStringLiteral("topic %1 is not of group %2 and node %3").arg(m.topic, group, node));
            if ((levels.size() == 5) != m.type.startsWith(u'D'))
                fault("tck-id-topic-structure-namespace-device-id-non-associated-message-types",
                      QStringLiteral("topic %1").arg(m.topic));
            if (m.retain)
                fault(rules_of(m.type).retain, QStringLiteral("retained"));
            if (!m.has_timestamp)
                fault(rules_of(m.type).timestamp, QStringLiteral("no payload timestamp"));
            const bool death = m.type == u"NDEATH";
            if (m.qos != (death ? 1 : 0))
                fault(rules_of(m.type).qos, QStringLiteral("delivered at QoS %1").arg(m.qos));
            if (m.type == u"NBIRTH") {
                if (births)
                    ++*births;
                node_born = true;
                aliases.clear();
                died.clear();
                data_seen = false;
                if (m.seq != 0)
                    fault("tck-id-payloads-sequence-num-zero-nbirth", QStringLiteral("seq %1, not 0").arg(m.seq));
                expected_seq = 1;
                if (bd_seq >= 0)
                    earlier_bd_seqs.insert(bd_seq);
                bd_seq = -1;
                bool rebirth = false;
                for (const QJsonValue& v : m.metrics) {
                    const QJsonObject o = v.toObject();
                    if (metric_name(v) == u"bdSeq") {
                        bd_seq = o.value(QStringLiteral("value")).toInteger(-1);
                        if (o.value(QStringLiteral("datatype")).toInt() != 4)
                            fault("tck-id-message-flow-edge-node-birth-publish-nbirth-payload-bdSeq",
                                  QStringLiteral("bdSeq not Int64"));
                    }
                    if (metric_name(v) == u"Node Control/Rebirth") {
                        rebirth = o.value(QStringLiteral("value")).isBool() && !o.value(QStringLiteral("value")).toBool();
                        if (o.value(QStringLiteral("alias")).toInteger() != 0)
                            fault("tck-id-operational-behavior-data-commands-rebirth-name-aliases",
                                  QStringLiteral("Node Control/Rebirth has an alias"));
                    }
                }
                if (bd_seq < 0)
                    fault("tck-id-payloads-nbirth-bdseq", QStringLiteral("no bdSeq"));
                if (!rebirth)
                    fault("tck-id-payloads-nbirth-rebirth-req", QStringLiteral("no Node Control/Rebirth false"));
                continue;
            }
            if (death) {
                if (m.seq != -1)
                    fault("tck-id-payloads-ndeath-seq", QStringLiteral("seq %1").arg(m.seq));
                qint64 death_bd = -2;
                for (const QJsonValue& v : m.metrics)
                    if (metric_name(v) == u"bdSeq")
                        death_bd = v.toObject().value(QStringLiteral("value")).toInteger(-2);
                if (death_bd != bd_seq && earlier_bd_seqs.count(death_bd)) {
                    // The will of an earlier connection that a broker
                    // restored from its store replays: a host ignores it.
                    continue;
                }
                if (death_bd != bd_seq && node_born)
                    fault("tck-id-payloads-ndeath-bdseq", QStringLiteral("bdSeq %1, the NBIRTH had %2").arg(death_bd).arg(bd_seq));
                node_born = false;
                aliases.clear();
                continue;
            }
            if (!node_born) {
                fault("tck-id-principles-birth-certificates-order", QStringLiteral("before an NBIRTH"));
                continue;
            }
            if (m.seq != expected_seq)
                fault("tck-id-payloads-sequence-num-incrementing", QStringLiteral("seq %1, expected %2").arg(m.seq).arg(expected_seq));
            expected_seq = (m.seq + 1) % 256;
            if (m.type == u"DBIRTH") {
                // Each device alive at the node's birth is born before any data.
                if (data_seen && !aliases.count(m.device) && !died.count(m.device))
                    fault("tck-id-payloads-dbirth-order", QStringLiteral("a first DBIRTH after data was sent"));
                auto& a = aliases[m.device];
                a.clear();
                for (const QJsonValue& v : m.metrics) {
                    const QJsonObject o = v.toObject();
                    if (metric_name(v).isEmpty() || o.value(QStringLiteral("datatype")).isNull()
                        || o.value(QStringLiteral("timestamp")).isNull())
                        fault("tck-id-topics-dbirth-metrics", QStringLiteral("a metric without name, datatype or timestamp"));
                    a[o.value(QStringLiteral("alias")).toInteger()] = metric_name(v);
                }
                continue;
            }
            if (m.type == u"DDEATH") {
                aliases.erase(m.device);
                died.insert(m.device);
                continue;
            }
            if (m.type != u"DDATA") {
                fault("tck-id-topic-structure", QStringLiteral("unexpected type"));
                continue;
            }
            data_seen = true;
            const auto born = aliases.find(m.device);
            if (born == aliases.end()) {
                fault("tck-id-payloads-ddata-order", QStringLiteral("data before its DBIRTH"));
                continue;
            }
            for (const QJsonValue& v : m.metrics) {
                const QJsonObject o = v.toObject();
                if (!metric_name(v).isEmpty())
                    fault("tck-id-payloads-alias-data-cmd-requirement", QStringLiteral("a name beside the alias"));
                if (!o.value(QStringLiteral("datatype")).isNull())
                    fault("tck-id-payloads-metric-datatype-not-req", QStringLiteral("a datatype beside the alias"));
                const auto name = born->second.find(o.value(QStringLiteral("alias")).toInteger());
                if (name == born->second.end()) {
                    fault("tck-id-topics-dbirth-metric-reqs", QStringLiteral("an alias its DBIRTH did not name"));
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

// Every DBIRTH of `device` carries the newest logged sample's values under
// its slot's time: the values the device's DDATA carried for that slot (which
// expect_log_published holds against the log). Returns how many of them did.
int expect_births_carry_newest_values(const std::vector<t_spb_message>& messages, const QString& device,
                                      const std::map<QString, std::map<uint64_t, t_spb_value>>& data)
{
    int with_values = 0;
    for (const t_spb_message& m : messages) {
        if (m.type != u"DBIRTH" || m.device != device || m.repeat)
            continue;
        int compared = 0;
        for (const QJsonValue& v : m.metrics) {
            const QJsonObject o = v.toObject();
            const QString name = o.value(QStringLiteral("name")).toString();
            if (name == u"State" || o.value(QStringLiteral("null")).toBool())
                continue;
            const uint64_t ts = uint64_t(o.value(QStringLiteral("timestamp")).toInteger());
            const auto metric = data.find(name);
            const auto sent = metric == data.end() ? nullptr : [&]() -> const t_spb_value* {
                const auto it = metric->second.find(ts);
                return it == metric->second.end() ? nullptr : &it->second;
            }();
            ++compared;
            if (!sent) {
                ADD_FAILURE() << device.toStdString() << ": a DBIRTH's " << name.toStdString() << " at " << ts
                              << " is no sample the device sent";
                continue;
            }
            EXPECT_EQ(o.value(QStringLiteral("value")), sent->value)
                << device.toStdString() << ": DBIRTH " << name.toStdString() << " at " << ts;
        }
        with_values += compared > 0;
    }
    return with_values;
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
    // A host of Sparkplug 3.0 keeps no session: what reaches it is what the
    // node sends while it is subscribed, so the node must wait for it.
    test_broker broker;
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
    // The broker sends the host's will as it stops: the node may die for
    // the host going offline before it sees its connection end.
    const auto outage_lines = [&] {
        const QString err = logger->err();
        return err.count(QStringLiteral("connection to MQTT broker")) + err.count(QStringLiteral("cannot connect to MQTT broker"));
    };
    const qsizetype lines_before = outage_lines();
    broker.stop();
    ASSERT_TRUE(wait_until([&] { return outage_lines() > lines_before; }, 20s))
        << "running: " << logger->running() << "\n" << logger->err().toStdString();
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

    // The broker killed at random moments: DDATA go at QoS 0, and what the
    // broker was not shown to have read is sent again.
    std::mt19937 random(std::random_device{}());
    for (int kill = 0; kill < 3; ++kill) {
        std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution<int>(300, 3000)(random)));
        broker.crash();
        ASSERT_TRUE(broker.start()) << broker.error().toStdString();
        ASSERT_TRUE(wait_until([&] { return all_arrived(host, both); }, 60s))
            << "after broker kill " << kill + 1 << "\n" << stream_faults(host) << logger->err().toStdString();
    }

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
    // Born again after the outages, the rebirth and the restart, each time
    // with what was logged last.
    EXPECT_GE(expect_births_carry_newest_values(messages, A.serial(), values.at(A.serial())), 4);
    EXPECT_GE(expect_births_carry_newest_values(messages, B.serial(), values.at(B.serial())), 4);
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


// A message on `topic` as anyone allowed to publish there could send it,
// with Debian's mosquitto_pub rather than the logger's client.
bool publish_raw(int port, const QString& topic, const QByteArray& payload, bool retain, const QString& folder)
{
    const QString file = folder + QStringLiteral("/payload.bin");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(payload) != payload.size())
        return false;
    f.close();
    // posix_spawn, as the host is started (see sparkplug_host).
    std::vector<QByteArray> args{"mosquitto_pub", "-h", "127.0.0.1", "-p", QByteArray::number(port), "-q", "1",
                                 "-t", topic.toUtf8(), "-f", file.toLocal8Bit()};
    if (retain)
        args.emplace_back("-r");
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A Sparkplug B payload written from the protobuf wire format: one metric
// whose template holds a metric whose template holds ... `levels` deep
// (Payload.metrics = 2, Metric.template_value = 18, Template.metrics = 2).
QByteArray nested_command(int levels)
{
    return sparkplug_wire::bytes_field(2, sparkplug_wire::nested_templates(levels));
}

QString ncmd_topic()
{
    return QStringLiteral("spBv1.0/%1/NCMD/%2").arg(GROUP, NODE);
}

QString state_topic()
{
    return QStringLiteral("spBv1.0/STATE/") + HOST_ID;
}

QByteArray host_state(bool online, qint64 timestamp)
{
    return QStringLiteral(R"({"online":%1,"timestamp":%2})")
        .arg(online ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(timestamp)
        .toUtf8();
}

int count_of(const std::vector<t_spb_message>& messages, const char* type)
{
    return int(std::count_if(messages.begin(), messages.end(), [&](const t_spb_message& m) { return m.type == QLatin1String(type); }));
}

// The bdSeq of the last message of `type` (NBIRTH or NDEATH); -1 when none.
qint64 last_bd_seq(const std::vector<t_spb_message>& messages, const char* type)
{
    qint64 bd = -1;
    for (const t_spb_message& m : messages)
        if (m.type == QLatin1String(type))
            for (const QJsonValue& v : m.metrics)
                if (v.toObject().value(QStringLiteral("name")).toString() == u"bdSeq")
                    bd = v.toObject().value(QStringLiteral("value")).toInteger(-1);
    return bd;
}

TEST_F(LoggerSparkplug, NothingFromTheBrokerStopsTheLogging)
{
    sim_process sim(port_link(A.com), {"--addr", "1", "--serial", "LOG", "--seed", "31"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    sparkplug_host host(broker.port(), record());
    ASSERT_TRUE(host.ready()) << "the Sparkplug host did not start (python3-paho-mqtt, python3-protobuf?)";
    // Retained, so that every start of the logger meets them as it subscribes:
    // a command nested 5,000 levels deep (which ran the decoder out of
    // stack), and a STATE that is no Sparkplug 3.0 STATE.
    const QByteArray deep = nested_command(5000);
    ASSERT_GT(deep.size(), 30000);
    ASSERT_TRUE(publish_raw(broker.port(), ncmd_topic(), deep, true, start.path()));
    ASSERT_TRUE(publish_raw(broker.port(), state_topic(), "OFFLINE", true, start.path()));
    write_settings({A}, broker.port(), HOST_ID);

    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(logger.started());
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("ignored a message larger than 1024 bytes"), 30s, true))
        << logger.err().toStdString();
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("ignored a STATE"), 10s, true)) << logger.err().toStdString();
    EXPECT_TRUE(logger.err().contains(ncmd_topic())) << "the journal names where the command came from";
    EXPECT_EQ(count_of(host.messages(), "NBIRTH"), 0) << "born on a STATE that says nothing";

    // The host starts a new session: the node is born, and goes on through
    // more of the same sent live, 20,000 levels deep and shallower ones that
    // fit in the size a command may have.
    ASSERT_TRUE(host.command(QStringLiteral("offline")));
    ASSERT_TRUE(host.command(QStringLiteral("online")));
    ASSERT_TRUE(wait_until([&] { return all_arrived(host, {A}); }, 60s))
        << stream_faults(host) << logger.err().toStdString();
    const QByteArray deeper = nested_command(20000);
    ASSERT_GT(deeper.size(), 150000);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(publish_raw(broker.port(), ncmd_topic(), deeper, false, start.path()));
        ASSERT_TRUE(publish_raw(broker.port(), ncmd_topic(), nested_command(100), false, start.path()));
        ASSERT_TRUE(publish_raw(broker.port(), ncmd_topic(), "rebirth", false, start.path()));
    }
    // Another session's birth under this node's name.
    ASSERT_TRUE(publish_raw(broker.port(), QStringLiteral("spBv1.0/%1/NBIRTH/%2").arg(GROUP, NODE), "x", false,
                            start.path()));
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("another edge node publishes as plant/line1"), 20s, true))
        << logger.err().toStdString();
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("nested more than 8 levels deep"), 20s, true))
        << logger.err().toStdString();
    ASSERT_TRUE(wait_for_text(logger, QStringLiteral("not a Sparkplug B payload"), 20s, true)) << logger.err().toStdString();

    // A rebirth request is still obeyed.
    const int births = count_of(host.messages(), "NBIRTH");
    ASSERT_TRUE(host.command(QStringLiteral("rebirth %1 %2").arg(GROUP, NODE)));
    ASSERT_TRUE(wait_until([&] { return count_of(host.messages(), "NBIRTH") > births; }, 20s));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(logger.running()) << logger.err().toStdString();
    ASSERT_TRUE(wait_until([&] { return all_arrived(host, {A}); }, 30s)) << stream_faults(host);
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();

    // Each kind refused is said once, however often it came.
    const QString err = logger.err();
    for (const char* said : {"ignored a message larger than 1024 bytes", "nested more than 8 levels deep",
                             "not a Sparkplug B payload", "ignored a STATE", "another edge node publishes as"})
        EXPECT_EQ(err.count(QLatin1String(said)), 1) << said << "\n" << err.toStdString();
    // All but the test's own stand-in for another node's birth.
    std::vector<t_spb_message> messages = host.messages();
    std::erase_if(messages, [](const t_spb_message& m) { return m.bad && m.type == u"NBIRTH"; });
    QStringList faults;
    check_stream(messages, faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// A backlog whose DDATA would be larger than the broker takes is sent in
// smaller messages, whether the broker says its limit at the connection,
// refuses the payload without a word (QoS 0) or the settings limit it.
TEST_F(LoggerSparkplug, ABacklogLargerThanTheBrokerTakesIsSplitAndArrives)
{
    struct t_case {
        const char* what;
        int message_size_limit;
        int max_packet_size;
        int max_message_size;   // publishing.conf's
        const char* journal;    // what the journal must say of it, if anything
    };
    const t_case cases[] = {
        {"a payload limit the broker does not announce", 8000, 0, 0, "refused a message of"},
        {"a packet limit announced at the connection", 0, 8192, 0, nullptr},
        {"max_message_size", 0, 0, 8192, nullptr},
    };
    sim_process sim(port_link(A.com), {"--addr", "1", "--serial", "LOG", "--seed", "41"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        t_broker_options options;
        options.message_size_limit = c.message_size_limit;
        options.max_packet_size = c.max_packet_size;
        test_broker broker(options);
        ASSERT_TRUE(broker.running()) << broker.error().toStdString();
        broker.stop();
        // Each case publishes the whole day again to a host of its own.
        QFile::remove(record());
        ASSERT_TRUE(QDir(cfg() + QStringLiteral("/publishing-state")).removeRecursively());
        write_settings({A}, broker.port(), HOST_ID);
        if (c.max_message_size) {
            t_publish_settings_read read = read_publish_settings(cfg());
            read.settings.max_message_size = c.max_message_size;
            ASSERT_TRUE(write_publish_settings(cfg(), read.settings));
        }
        // 25 s of samples wait while there is no broker: 125 samples, more
        // than one DDATA of 100 samples (about 13 kB) takes.
        logger_process logger(home.path(), start.path());
        ASSERT_TRUE(logger.started());
        std::this_thread::sleep_for(25s);
        ASSERT_TRUE(broker.start()) << broker.error().toStdString();
        sparkplug_host host(broker.port(), record());
        ASSERT_TRUE(host.ready());
        ASSERT_TRUE(wait_until([&] { return all_arrived(host, {A}); }, 90s))
            << "the backlog is not published\n"
            << stream_faults(host) << logger.err().toStdString() << broker.log().right(4000).toStdString();
        logger.signal(SIGTERM);
        ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
        if (day_changed())
            GTEST_SKIP() << "the day changed while the test ran";
        QStringList faults;
        const auto values = check_stream(host.messages(), faults);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        ASSERT_TRUE(values.count(A.serial()));
        expect_log_published(values.at(A.serial()), A);
        if (c.journal) {
            EXPECT_TRUE((logger.out() + logger.err()).contains(QLatin1String(c.journal)))
                << logger.out().toStdString() << logger.err().toStdString();
        }
        EXPECT_FALSE(logger.err().contains(QStringLiteral("not even one sample"))) << logger.err().toStdString();
    }
}

// The primary host as Sparkplug 3.0 has it: the newest STATE by its
// timestamp counts; a newer offline makes the node die and start over on a
// new connection with the next bdSeq; one bdSeq per CONNECT, not per
// failed attempt.
TEST_F(LoggerSparkplug, PrimaryHostStatesCountByTheirTimestamps)
{
    sim_process sim(port_link(A.com), {"--addr", "1", "--serial", "LOG", "--seed", "51"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    sparkplug_host host(broker.port(), record());
    ASSERT_TRUE(host.ready());
    // Sees what the node sends while the primary host is away.
    sparkplug_host observer(broker.port(), start.filePath(QStringLiteral("observer.jsonl")), QStringLiteral("observer"));
    ASSERT_TRUE(observer.ready());
    write_settings({A}, broker.port(), HOST_ID);
    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(logger.started());
    ASSERT_TRUE(wait_until([&] { return all_arrived(host, {A}); }, 60s)) << stream_faults(host) << logger.err().toStdString();
    const qint64 first_bd = last_bd_seq(observer.messages(), "NBIRTH");
    ASSERT_GE(first_bd, 0);

    // A late will of an old session of the host: older than its online.
    ASSERT_TRUE(publish_raw(broker.port(), state_topic(), host_state(false, 1000), false, start.path()));
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(count_of(observer.messages(), "NDEATH"), 0) << "an old offline was obeyed";

    // The host goes offline: the node dies (its NDEATH with the bdSeq of its
    // NBIRTH) and waits on a new connection.
    ASSERT_TRUE(host.command(QStringLiteral("offline")));
    ASSERT_TRUE(wait_until([&] { return count_of(observer.messages(), "NDEATH") > 0; }, 20s)) << logger.err().toStdString();
    EXPECT_EQ(last_bd_seq(observer.messages(), "NDEATH"), first_bd);
    // A stale retained online, older than the offline, is no reason to be born.
    ASSERT_TRUE(publish_raw(broker.port(), state_topic(), host_state(true, 2000), true, start.path()));
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(count_of(observer.messages(), "NBIRTH"), 1) << "born while the primary host is offline";

    // Back: born on the second connection, with the next bdSeq.
    ASSERT_TRUE(host.command(QStringLiteral("online")));
    ASSERT_TRUE(wait_until([&] { return count_of(observer.messages(), "NBIRTH") == 2; }, 30s)) << logger.err().toStdString();
    EXPECT_EQ(last_bd_seq(observer.messages(), "NBIRTH"), (first_bd + 1) % 256);

    // A broker outage of 12 s: many failed attempts, one new CONNECT.
    broker.stop();
    std::this_thread::sleep_for(12s);
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    ASSERT_TRUE(wait_until([&] { return last_bd_seq(host.messages(), "NBIRTH") != (first_bd + 1) % 256; }, 90s))
        << logger.err().toStdString();
    EXPECT_EQ(last_bd_seq(host.messages(), "NBIRTH"), (first_bd + 2) % 256) << "bdSeq used up by failed attempts";
    ASSERT_TRUE(wait_until([&] { return all_arrived(host, {A}); }, 60s)) << stream_faults(host);

    // A clean stop: the node's death, with its bdSeq, is the last word.
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    std::this_thread::sleep_for(1s);
    const std::vector<t_spb_message> seen = host.messages();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().type, QStringLiteral("NDEATH"));
    EXPECT_EQ(last_bd_seq(seen, "NDEATH"), (first_bd + 2) % 256);
    // Under MQTT 5 the DISCONNECT after it says "with will message" (0x04),
    // so the broker sends the will as well: a second NDEATH, same bdSeq.
    const auto deaths_at_stop = std::find_if(seen.rbegin(), seen.rend(), [](const t_spb_message& m) {
                                    return m.type != u"NDEATH";
                                }) - seen.rbegin();
    EXPECT_EQ(deaths_at_stop, 2) << "no will at the clean stop: the DISCONNECT did not ask for it";
    QStringList faults;
    check_stream(seen, faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Each rule of Sparkplug 3.0 is listed once, as applying or not; README.md
// tells every row as app/sparkplug_rules.h has it; and each fault
// check_stream names is a rule that applies.
TEST(SparkplugRules, EveryRuleIsListedOnceAndTheReadmeTellsThemAll)
{
    // The TCK's rules for an edge node: 151 of its list and 4 ids of 3.0
    // final that apply, 73 that do not.
    EXPECT_EQ(std::size(SPARKPLUG_RULES), 155u);
    EXPECT_EQ(std::size(SPARKPLUG_RULES_NOT_APPLYING), 73u);
    std::map<QString, QString> rows;   // by id, its README row
    std::set<QString> applying;
    const auto add = [&](const char* id, const QString& row) {
        EXPECT_TRUE(QLatin1String(id).startsWith(QLatin1String("tck-id-"))) << id;
        EXPECT_TRUE(rows.emplace(QString::fromUtf8(id), row).second) << id << " is listed twice";
    };
    for (const t_sparkplug_rule& r : SPARKPLUG_RULES) {
        EXPECT_GT(std::strlen(r.rule), 0u) << r.id;
        EXPECT_GT(std::strlen(r.tested_by), 0u) << r.id;
        add(r.id, QStringLiteral("| `%1` | %2 | %3 |").arg(QString::fromUtf8(r.id), QString::fromUtf8(r.rule),
                                                          QString::fromUtf8(r.tested_by)));
        applying.insert(QString::fromUtf8(r.id));
    }
    for (const t_sparkplug_rule_na& r : SPARKPLUG_RULES_NOT_APPLYING) {
        EXPECT_GT(std::strlen(r.reason), 0u) << r.id;
        add(r.id, QStringLiteral("| `%1` | %2 |").arg(QString::fromUtf8(r.id), QString::fromUtf8(r.reason)));
    }

    // The README's rows of the rules, up to the next heading.
    QFile readme(QStringLiteral(QUIL_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly)) << readme.fileName().toStdString();
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    const qsizetype heading = lines.indexOf(QStringLiteral("#### The rules of Sparkplug 3.0 and how they are tested"));
    ASSERT_GE(heading, 0) << "README.md has no heading for the rules";
    const QRegularExpression row_id(QStringLiteral("^\\| `([^`]+)` \\|"));
    std::set<QString> told;
    for (qsizetype i = heading + 1; i < lines.size() && !lines[i].startsWith(u'#'); ++i) {
        const QRegularExpressionMatch m = row_id.match(lines[i]);
        if (!m.hasMatch())
            continue;
        const QString id = m.captured(1);
        const auto listed = rows.find(id);
        if (listed == rows.end()) {
            ADD_FAILURE() << "README.md line " << i + 1 << " tells " << id.toStdString()
                          << ", which app/sparkplug_rules.h does not list";
            continue;
        }
        EXPECT_TRUE(told.insert(id).second) << "README.md tells " << id.toStdString() << " twice";
        EXPECT_EQ(lines[i].toStdString(), listed->second.toStdString()) << "README.md line " << i + 1;
    }
    for (const auto& [id, row] : rows)
        EXPECT_TRUE(told.count(id)) << "README.md does not tell " << id.toStdString();

    // The ids check_stream names its faults by, read from this file.
    QFile self(QStringLiteral(QUIL_SOURCE_DIR "/tests/app/test_logger_sparkplug.cpp"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly)) << self.fileName().toStdString();
    const QString source = QString::fromUtf8(self.readAll());
    std::set<QString> named;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("\"(tck-id-[A-Za-z0-9_-]+)\"")).globalMatch(source);
    while (it.hasNext())
        named.insert(it.next().captured(1));
    EXPECT_GE(named.size(), 10u) << "check_stream names no rules";
    for (const QString& id : named)
        EXPECT_TRUE(applying.count(id)) << "check_stream names " << id.toStdString() << ", no rule that applies";
}

// A plant on one broker: five logger instances on one computer (quil-logger
// --instance lineN, as their template unit runs them), each polling eight
// transmitters on a line of its own (one quil-sim serving addresses 1..8),
// lines 1, 3 and 5 publishing JSON and lines 2 and 4 Sparkplug B, all with
// the default names. They ride out one broker outage together: afterwards
// every logged sample of all 40 transmitters has arrived once after repeats
// by key are dropped (JSON by day and slot, Sparkplug by metric and
// timestamp), each instance under its own topics, as a client of its own
// that the broker never threw off.
TEST_F(LoggerSparkplug, PlantOfFiveInstancesRidesOutABrokerOutageTogether)
{
    constexpr int LINES = 5;
    constexpr int PER_LINE = 8;
    constexpr auto OUTAGE = 15s;
    static const char* const stems[LINES] = {"P1", "P2", "P3", "P4", "P5"};
    static const char* const tags[PER_LINE] = {"Dryer 1", "Dryer 2", "Dryer 3", "Dryer 4",
                                               "Dryer 5", "Dryer 6", "Dryer 7", "Dryer 8"};
    const auto sparkplug_line = [](int line) { return line % 2 == 1; };   // lines 2 and 4
    const QString host_name = QSysInfo::machineHostName();
    const auto instance = [](int line) { return QStringLiteral("line%1").arg(line + 1); };
    const auto node = [&](int line) { return host_name + u'@' + instance(line); };

    t_broker_options options = persistent_broker();
    options.queue_qos0 = true;
    test_broker broker(options);
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    // Without a primary host the nodes send as soon as they are back: the
    // host keeps its session through the outage as the JSON historian does.
    sparkplug_host host(broker.port(), record(), HOST_ID, true);
    ASSERT_TRUE(host.ready()) << "the Sparkplug host did not start (python3-paho-mqtt, python3-protobuf?)";
    mqtt_subscriber historian(broker.port(), "historian", {"quil/#"});
    ASSERT_TRUE(historian.wait_subscribed(10s));

    std::vector<std::vector<t_device>> devices(LINES);
    std::vector<std::unique_ptr<sim_process>> sims;
    std::vector<std::unique_ptr<QTemporaryDir>> starts;
    std::vector<std::unique_ptr<logger_process>> loggers;
    for (int line = 0; line < LINES; ++line) {
        std::vector<std::string> args{"--serial", stems[line], "--seed", std::to_string(40 + line)};
        for (int a = 1; a <= PER_LINE; ++a) {
            args.insert(args.end(), {"--addr", std::to_string(a)});
            devices[size_t(line)].push_back({tags[a - 1], a, 1, stems[line]});
        }
        sims.push_back(std::make_unique<sim_process>(args));
        ASSERT_TRUE(sims.back()->ready()) << sims.back()->error();
        // The instance's folder as the window leaves it.
        const QString folder = cfg() + u'@' + instance(line);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/ports")));
        ASSERT_TRUE(QFile::link(QString::fromStdString(sims.back()->link()), folder + QStringLiteral("/ports/COM1")));
        for (int s = 0; s < DEV_COUNT; ++s) {
            t_dev_conn& c = common_setup.dev_conn[s];
            const t_device& d = devices[size_t(line)][size_t(s)];
            c = t_dev_conn{};
            c.active = true;
            c.log_active = true;
            c.addr = d.address - 1;
            c.com_num = d.com;
            c.baud_idx = BAUD_115200;
            c.tag = QString::fromLatin1(d.tag);
            c.log_dir = logs() + u'/' + instance(line);
            set_serial_number(m_stat.dev_stat[s].read_stat + STAT_SERNUM, d.serial());
        }
        ASSERT_TRUE(QDir().mkpath(logs() + u'/' + instance(line)));
        ASSERT_TRUE(save_text_file(folder + QStringLiteral("/DODureva.cfg"), settings_to_text({}, dec_sep)));
        t_publish_settings p;   // names left to their defaults
        p.enabled = true;
        p.host = QStringLiteral("127.0.0.1");
        p.port = broker.port();
        p.format = sparkplug_line(line) ? publish_format::sparkplug : publish_format::json;
        ASSERT_TRUE(write_publish_settings(folder, p));
        starts.push_back(std::make_unique<QTemporaryDir>());
        loggers.push_back(std::make_unique<logger_process>(
            home.path(), starts.back()->path(), QStringList{QStringLiteral("--instance"), instance(line)}));
        ASSERT_TRUE(loggers.back()->started());
    }

    // The day log of a device of a line, as its format describes it.
    const auto lines_of = [&](int line, const t_device& d) {
        t_dev_conn& c = common_setup.dev_conn[0];
        c = t_dev_conn{};
        c.active = true;
        c.tag = QString::fromLatin1(d.tag);
        c.log_dir = logs() + u'/' + instance(line);
        reset_dev_stat(0);
        set_serial_number(m_stat.dev_stat[0].read_stat + STAT_SERNUM, d.serial());
        std::vector<t_log_record> records;
        QFile f(log_file_name(0));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll();
            for_each_log_record(std::string_view(text.constData(), size_t(text.size())),
                                [&](const t_log_record& r) { records.push_back(r); });
        }
        return records;
    };
    const auto json_topic = [&](int line, const t_device& d) {
        return (QStringLiteral("quil/") + node(line) + u'/' + d.serial() + QStringLiteral("/samples")).toStdString();
    };
    const auto spb_values = [&](int line, QStringList& faults) {
        std::vector<t_spb_message> mine;
        for (const t_spb_message& m : host.messages())
            if (m.node == node(line))
                mine.push_back(m);
        return check_stream(mine, faults, nullptr, default_group_id(), node(line));
    };
    // The newest line of every log of the plant has arrived: the logs are
    // read first, what arrived after them (it only grows).
    const auto plant_arrived = [&] {
        std::vector<std::vector<uint32_t>> newest(LINES);
        for (int line = 0; line < LINES; ++line) {
            for (const t_device& d : devices[size_t(line)]) {
                const std::vector<t_log_record> lines = lines_of(line, d);
                if (lines.empty())
                    return false;
                newest[size_t(line)].push_back(lines.back().index);
            }
        }
        const std::vector<t_mqtt_message> json = historian.messages();
        for (int line = 0; line < LINES; ++line) {
            QStringList faults;
            const auto values = sparkplug_line(line) ? spb_values(line, faults)
                                                     : decltype(spb_values(line, faults)){};
            for (size_t k = 0; k < devices[size_t(line)].size(); ++k) {
                const t_device& d = devices[size_t(line)][k];
                const uint32_t last = newest[size_t(line)][k];
                if (sparkplug_line(line)) {
                    const auto dev = values.find(d.serial());
                    if (dev == values.end())
                        return false;
                    const auto raw = dev->second.find(QStringLiteral("Raw"));
                    if (raw == dev->second.end() || !raw->second.count(time_of(last)))
                        return false;
                } else {
                    const auto got = received_samples(json, json_topic(line, d));
                    if (std::none_of(got.begin(), got.end(),
                                     [&](const t_received_sample& r) { return r.slot == int64_t(last); }))
                        return false;
                }
            }
        }
        return true;
    };
    const auto outputs = [&] {
        std::string text;
        for (const auto& l : loggers)
            text += (l->out() + l->err()).right(3000).toStdString() + "\n----\n";
        return text;
    };
    ASSERT_TRUE(wait_until(plant_arrived, 90s)) << "no live samples from every transmitter\n" << outputs();

    // The outage, ridden out by all five together.
    broker.stop();
    for (const auto& l : loggers)
        ASSERT_TRUE(wait_for_text(*l, QStringLiteral("connection to MQTT broker"), 30s, true)) << outputs();
    std::this_thread::sleep_for(OUTAGE);
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    ASSERT_TRUE(wait_until(plant_arrived, 150s)) << "not every instance caught up\n" << outputs();

    for (const auto& l : loggers)
        l->signal(SIGTERM);
    for (const auto& l : loggers)
        EXPECT_EQ(l->wait(30000), 0) << l->err().toStdString();
    for (const auto& sim : sims)
        EXPECT_EQ(sim->stop(), 0);
    std::this_thread::sleep_for(1s);
    if (day_changed())
        GTEST_SKIP() << "the day changed while the test ran";

    // Five clients, each named after its instance, each connected at the
    // start and once after the outage, none thrown off by another.
    const QString log = broker.log();
    EXPECT_FALSE(log.contains(QStringLiteral("already connected, closing old connection"))) << log.toStdString();
    for (int line = 0; line < LINES; ++line)
        EXPECT_EQ(log.count(QStringLiteral(" as quil-logger-%1 ").arg(node(line))), 2) << instance(line).toStdString();

    const std::vector<t_mqtt_message> json = historian.messages();
    for (int line = 0; line < LINES; ++line) {
        SCOPED_TRACE(instance(line).toStdString());
        if (sparkplug_line(line)) {
            QStringList faults;
            const auto values = spb_values(line, faults);
            EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 20).join(u'\n').toStdString();
            for (const t_device& d : devices[size_t(line)]) {
                const auto dev = values.find(d.serial());
                ASSERT_NE(dev, values.end()) << d.tag << ": nothing arrived";
                const std::vector<t_log_record> lines = lines_of(line, d);
                ASSERT_GT(lines.size(), 20u);
                EXPECT_EQ(dev->second.at(QStringLiteral("Raw")).size(), lines.size()) << d.tag;
                for (const t_log_record& l : lines) {
                    const auto raw = dev->second.at(QStringLiteral("Raw")).find(time_of(l.index));
                    ASSERT_NE(raw, dev->second.at(QStringLiteral("Raw")).end()) << d.tag << " slot " << l.index;
                    EXPECT_EQ(raw->second.value.toInteger(), int64_t(l.raw & RAW_COUNT_MASK)) << d.tag;
                    EXPECT_LE(raw->second.live, 1) << d.tag << " slot " << l.index << " came live twice";
                }
            }
            continue;
        }
        for (const t_device& d : devices[size_t(line)]) {
            SCOPED_TRACE(d.tag);
            QStringList bad;
            const std::vector<t_received_sample> got = without_repeats(received_samples(json, json_topic(line, d), &bad));
            EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString();
            std::map<int64_t, int64_t> raw_by_slot;
            for (const t_received_sample& r : got)
                raw_by_slot[r.slot] = r.raw;
            const std::vector<t_log_record> lines = lines_of(line, d);
            ASSERT_GT(lines.size(), 20u);
            EXPECT_EQ(raw_by_slot.size(), lines.size()) << "samples missing or not in the log";
            for (const t_log_record& l : lines) {
                const auto it = raw_by_slot.find(int64_t(l.index));
                ASSERT_NE(it, raw_by_slot.end()) << "slot " << l.index << " never arrived";
                EXPECT_EQ(it->second, int64_t(l.raw & RAW_COUNT_MASK)) << "slot " << l.index;
            }
        }
        // Nothing of this line under another instance's prefix.
        for (const t_mqtt_message& m : json) {
            for (const t_device& d : devices[size_t(line)]) {
                if (QString::fromStdString(m.topic).contains(u'/' + d.serial() + u'/')) {
                    EXPECT_TRUE(QString::fromStdString(m.topic).startsWith(QStringLiteral("quil/") + node(line) + u'/'))
                        << m.topic;
                }
            }
        }
    }
}

}
