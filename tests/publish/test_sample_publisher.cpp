// The publisher against Debian's mosquitto, with day logs written by the
// test in the line format while it runs: every line arrives once (after
// dropping repeats by day and slot) and in order, through a broker restart,
// a broker that hangs and crashes, and a restart of the publisher, with no
// sample twice but what was in flight as the broker went away; a clean stop
// that sends the last lines and saves the position; the status
// topics; refused credentials, reported once and tried again; brokers that
// refuse large messages or messages on a topic, a silent broker, two
// publishers with one client id, a host of several addresses.

#include "files/log_line.h"
#include "publish/publish_cursor.h"
#include "publish/publish_settings.h"
#include "publish/sample_publisher.h"
#include "support/mqtt_subscriber.h"
#include "support/published_samples.h"
#include "support/test_broker.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct t_dev {
    const char* tag;
    const char* serial;
};
constexpr t_dev DEVS[] = {{"Dryer A", "S-1"}, {"Dryer B", "S-2"}};

class SamplePublisher : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test_broker::available())
            GTEST_SKIP() << "mosquitto is not installed";
        ASSERT_TRUE(dir.isValid());
    }

    t_publish_settings settings(int port, const QString& prefix = QStringLiteral("test/plant")) const
    {
        t_publish_settings s;
        s.enabled = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.client_id = QStringLiteral("publisher-under-test");
        s.topic_prefix = prefix;
        return s;
    }

    std::vector<t_publish_device> devices(const QString& state = QStringLiteral("connected")) const
    {
        std::vector<t_publish_device> out;
        for (const t_dev& d : DEVS)
            out.push_back({QString::fromLatin1(d.tag), QString::fromLatin1(d.tag), QString::fromLatin1(d.serial),
                           dir.path(), state, {}, {}, {}});
        return out;
    }

    QString log_path(const t_dev& d) const
    {
        return dir.filePath(QStringLiteral("%1_%2_%3.qlog")
                                .arg(QLatin1String(d.tag), QLatin1String(d.serial),
                                     QDate::currentDate().toString(u"yyyyMMdd")));
    }

    // Appends slots [from, to) to every device's log as a writer does.
    void write_slots(int from, int to)
    {
        for (const t_dev& d : DEVS) {
            QByteArray text;
            for (int s = from; s < to; ++s) {
                char line[LOG_LINE_LEN];
                encode_log_line(line, uint32_t(s), 200, uint32_t(s * 3), std::bit_cast<uint32_t>(float(s) / 4));
                text.append(line, LOG_LINE_LEN).append("\r\n");
            }
            QFile f(log_path(d));
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(text);
        }
    }

    // Collects the publisher's events into `seen` until one that arrives
    // now contains `text`.
    static std::vector<t_publish_event> wait_event(sample_publisher& p, std::vector<t_publish_event>& seen,
                                                   const QString& text, std::chrono::seconds limit)
    {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        const size_t from = seen.size();
        for (;;) {
            for (const t_publish_event& e : p.take_events())
                seen.push_back(e);
            for (size_t i = from; i < seen.size(); ++i)
                if (seen[i].text.contains(text))
                    return seen;
            if (std::chrono::steady_clock::now() > give_up)
                return seen;
            std::this_thread::sleep_for(50ms);
        }
    }

    // Every device's samples [from, to) arrived, each once after dropping repeats.
    static void expect_all_arrived(const mqtt_subscriber& sub, int from, int to)
    {
        for (const t_dev& d : DEVS) {
            SCOPED_TRACE(d.tag);
            const std::string topic = std::string("test/plant/") + d.serial + "/samples";
            EXPECT_TRUE(sub.wait_for(
                [&](const std::vector<t_mqtt_message>& m) {
                    const auto got = without_repeats(received_samples(m, topic));
                    return !got.empty() && got.back().slot == to - 1;
                },
                30s));
            QStringList bad;
            QStringList order;
            const auto got = without_repeats(received_samples(sub.messages(), topic, &bad), &order);
            EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString();
            EXPECT_TRUE(order.isEmpty()) << order.join(u'\n').toStdString();
            ASSERT_EQ(got.size(), size_t(to - from)) << "a sample is missing";
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i].slot, int64_t(from + int(i)));
        }
    }

    static std::string lines_of(const std::vector<t_publish_event>& events)
    {
        std::string out;
        for (const t_publish_event& e : events)
            out += (e.problem ? "problem: " : "") + e.text.toStdString() + '\n';
        return out;
    }

    static int count(const std::vector<t_publish_event>& events, const QString& text)
    {
        return int(std::count_if(events.begin(), events.end(), [&](const t_publish_event& e) { return e.text.contains(text); }));
    }

    static bool has(const std::vector<t_publish_event>& events, const QString& text)
    {
        return std::any_of(events.begin(), events.end(), [&](const t_publish_event& e) { return e.text.contains(text); });
    }

    QTemporaryDir dir;
};

TEST_F(SamplePublisher, EveryLineOnceAndInOrderThroughBrokerAndPublisherRestarts)
{
    test_broker broker(persistent_broker());
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"test/plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));

    // Lines written before publishing starts are the first backlog.
    int next = 1000;
    write_slots(next, next + 600);
    next += 600;
    std::vector<t_publish_event> events;
    auto publisher = std::make_unique<sample_publisher>(settings(broker.port()), dir.path());
    publisher->set_devices(devices());
    events = wait_event(*publisher, events, QStringLiteral("caught up"), 20s);
    ASSERT_TRUE(has(events, QStringLiteral("connected to MQTT broker 127.0.0.1:")));
    EXPECT_TRUE(has(events, QStringLiteral("Dryer A: backlog of 600 samples to publish")));

    std::atomic<bool> writing{true};
    std::atomic<int> written{next};
    std::thread writer([&] {
        while (writing) {
            const int from = written;
            write_slots(from, from + 5);
            written = from + 5;
            std::this_thread::sleep_for(100ms);
        }
    });

    // The times the publisher may lose what it has in flight.
    std::vector<t_flight_loss> losses;
    std::this_thread::sleep_for(1s);
    losses.push_back({sub.messages().size(), 0});
    broker.stop();
    events = wait_event(*publisher, events, QStringLiteral("lost"), 20s);
    ASSERT_TRUE(has(events, QStringLiteral("connection to MQTT broker 127.0.0.1:")));
    std::this_thread::sleep_for(3s);
    losses.back().back_at = sub.messages().size();
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    size_t before = events.size();
    events = wait_event(*publisher, events, QStringLiteral("caught up"), 20s);
    ASSERT_GT(events.size(), before);
    EXPECT_TRUE(events.back().text.contains(QStringLiteral("caught up")));

    // The broker hangs (SIGSTOP) while live samples are sent, then crashes:
    // what was sent meanwhile was never acknowledged and must come again.
    losses.push_back({sub.messages().size(), 0});
    broker.freeze();
    std::this_thread::sleep_for(2s);
    broker.crash();
    events = wait_event(*publisher, events, QStringLiteral("lost"), 20s);
    losses.back().back_at = sub.messages().size();
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    before = events.size();
    events = wait_event(*publisher, events, QStringLiteral("caught up"), 30s);
    ASSERT_GT(events.size(), before);
    EXPECT_TRUE(events.back().text.contains(QStringLiteral("caught up")));

    // A clean stop and a new publisher: it goes on from the cursor.
    publisher->stop();
    events = wait_event(*publisher, events, QStringLiteral("publishing stopped"), 1s);
    const publish_cursor_store cursors(dir.path());
    const auto cursor = cursors.load(QStringLiteral("Dryer A_S-1"));
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->day, QDate::currentDate());
    EXPECT_GT(cursor->slot, 1600);
    publisher = std::make_unique<sample_publisher>(settings(broker.port()), dir.path());
    publisher->set_devices(devices(QStringLiteral("port in use by another program")));
    std::this_thread::sleep_for(1s);
    writing = false;
    writer.join();
    const int last = written - 1;

    for (const t_dev& d : DEVS) {
        SCOPED_TRACE(d.tag);
        const std::string topic = std::string("test/plant/") + d.serial + "/samples";
        ASSERT_TRUE(sub.wait_for(
            [&](const std::vector<t_mqtt_message>& m) {
                const auto s = without_repeats(received_samples(m, topic));
                return !s.empty() && s.back().slot == last;
            },
            30s))
            << "the newest samples did not arrive";
        QStringList bad;
        QStringList order;
        const auto got = without_repeats(received_samples(sub.messages(), topic, &bad), &order);
        EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString();
        EXPECT_TRUE(order.isEmpty()) << order.join(u'\n').toStdString();
        ASSERT_EQ(got.size(), size_t(last - 1000 + 1)) << "a sample is missing";
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].slot, int64_t(1000 + i));
            ASSERT_EQ(got[i].raw, got[i].slot * 3);
            ASSERT_EQ(got[i].value, double(float(got[i].slot) / 4));
            ASSERT_EQ(got[i].temperature, 20.0);
        }
        // A sample comes twice only when it was in flight as the broker went
        // away; the clean restart of the publisher repeats nothing.
        const QStringList repeats = repeats_beyond_flights(sub.messages(), topic, losses, sample_publisher::MAX_IN_FLIGHT);
        EXPECT_TRUE(repeats.isEmpty()) << repeats.join(u'\n').toStdString();
    }
    publisher->stop();

    // The retained statuses a newcomer sees: the program offline after its
    // clean stop, the device in the state it was last given.
    mqtt_subscriber late(broker.port(), "late-comer", {"test/plant/status", "test/plant/S-2/status"});
    ASSERT_TRUE(late.wait_for([](const std::vector<t_mqtt_message>& m) { return m.size() >= 2; }, 10s));
    for (const t_mqtt_message& m : late.messages()) {
        EXPECT_TRUE(m.retained);
        if (m.topic == "test/plant/status") {
            EXPECT_EQ(m.payload, "offline");
        } else {
            const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
            EXPECT_EQ(o.value(u"state").toString(), QStringLiteral("port in use by another program"));
            EXPECT_EQ(o.value(u"serial").toString(), QStringLiteral("S-2"));
            EXPECT_FALSE(o.value(u"newest_sample").toString().isEmpty());
        }
    }
}

// A clean stop sends what the logs still hold, waits for the broker to take
// it and saves the position reached, though no save fell due while
// publishing live: the lines written just before the stop arrive before a
// new publisher starts, and the new one repeats none of them.
TEST_F(SamplePublisher, ACleanStopSendsTheLastLinesAndARestartRepeatsNothing)
{
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"test/plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));

    write_slots(1000, 1100);
    std::vector<t_publish_event> events;
    auto publisher = std::make_unique<sample_publisher>(settings(broker.port()), dir.path());
    publisher->set_devices(devices());
    events = wait_event(*publisher, events, QStringLiteral("caught up"), 20s);
    ASSERT_TRUE(has(events, QStringLiteral("caught up"))) << lines_of(events);
    // Live for 3 s: the position moves by fewer samples than make a save due
    // before a minute has passed.
    for (int s = 1100; s < 1250; s += 5) {
        write_slots(s, s + 5);
        std::this_thread::sleep_for(100ms);
    }
    // Written as the logging stops.
    write_slots(1250, 1300);
    publisher->stop();
    events = wait_event(*publisher, events, QStringLiteral("publishing stopped"), 1s);
    EXPECT_EQ(events.back().text, QStringLiteral("publishing stopped")) << lines_of(events);
    expect_all_arrived(sub, 1000, 1300);

    publisher = std::make_unique<sample_publisher>(settings(broker.port()), dir.path());
    publisher->set_devices(devices());
    write_slots(1300, 1310);
    expect_all_arrived(sub, 1000, 1310);
    publisher->stop();
    for (const t_dev& d : DEVS) {
        const QStringList repeats = repeats_beyond_flights(
            sub.messages(), std::string("test/plant/") + d.serial + "/samples", {}, sample_publisher::MAX_IN_FLIGHT);
        EXPECT_TRUE(repeats.isEmpty()) << d.tag << ":\n" << repeats.join(u'\n').toStdString();
    }
}

TEST_F(SamplePublisher, RefusedCredentialsReportedOnceThenAcceptedOnes)
{
    test_broker broker(password_broker(QStringLiteral("plant"), QStringLiteral("s3cret")));
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    write_slots(0, 10);
    t_publish_settings s = settings(broker.port());
    s.user = QStringLiteral("plant");
    s.password = QStringLiteral("wrong-one");
    std::vector<t_publish_event> events;
    // On the heap, as the logger keeps it: a mutex reused on the stack
    // confuses ThreadSanitizer.
    auto publisher = std::make_unique<sample_publisher>(s, dir.path());
    publisher->set_devices(devices());
    events = wait_event(*publisher, events, QStringLiteral("refused"), 20s);
    // Attempts after 1 s and 2 s give the same answer: not reported again.
    std::this_thread::sleep_for(3500ms);
    events = wait_event(*publisher, events, QStringLiteral("-"), 0s);
    // The publisher with the right password is made before the refused one
    // goes: made at the freed one's address, its mutex (which std::mutex
    // makes without telling ThreadSanitizer) would count as destroyed. The
    // refused one never connects, so the two never share a session.
    s.password = QStringLiteral("s3cret");
    auto accepted = std::make_unique<sample_publisher>(s, dir.path());
    publisher->stop();
    const auto refused = std::count_if(events.begin(), events.end(), [](const t_publish_event& e) {
        return e.problem && e.text.contains(QStringLiteral("cannot connect to MQTT broker"))
               && e.text.contains(QStringLiteral("refused"));
    });
    EXPECT_EQ(refused, 1) << broker.log().toStdString();
    // Reported once, but tried again after 1 s and again 2 s later.
    const std::vector<long long> tries = broker.connection_times();
    ASSERT_GE(tries.size(), 3u) << broker.log().toStdString();
    EXPECT_GE(tries.back() - tries.front(), 2) << broker.log().toStdString();
    for (const t_publish_event& e : events)
        EXPECT_FALSE(e.text.contains(QStringLiteral("wrong-one"))) << "the password in a journal line";
    EXPECT_FALSE(has(events, QStringLiteral("connected to")));
    EXPECT_FALSE(publish_cursor_store(dir.path()).load(QStringLiteral("Dryer A_S-1")).has_value());

    publisher = std::move(accepted);
    publisher->set_devices(devices());
    events.clear();
    events = wait_event(*publisher, events, QStringLiteral("connected to MQTT broker"), 20s);
    EXPECT_TRUE(has(events, QStringLiteral("connected to MQTT broker")));
}

// A topic the library refuses (a prefix that the settings file would not
// pass) is reported once with the library's reason, not at every try. The
// will is on such a topic too, and a connection without its will would let
// consumers believe the logger alive after it died: none is made.
TEST_F(SamplePublisher, RefusedTopicReportedOnceWithTheReason)
{
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    write_slots(0, 40);
    sample_publisher publisher(settings(broker.port(), QStringLiteral("test/+/x")), dir.path());
    publisher.set_devices(devices());
    std::vector<t_publish_event> seen;
    wait_event(publisher, seen, QStringLiteral("cannot connect to MQTT broker"), 20s);
    // Attempts after 1, 2 and 4 s: each refused alike.
    std::this_thread::sleep_for(5s);
    publisher.stop();
    for (const t_publish_event& e : publisher.take_events())
        seen.push_back(e);
    QStringList refused;
    for (const t_publish_event& e : seen)
        if (e.text.contains(QStringLiteral("cannot connect")))
            refused << e.text;
    ASSERT_EQ(refused.size(), 1) << refused.join(u'\n').toStdString();
    EXPECT_TRUE(refused[0].contains(QStringLiteral("the will (last message) on test/+/x/status cannot be set: ")))
        << refused[0].toStdString();
    EXPECT_FALSE(has(seen, QStringLiteral("connected to MQTT broker")));
    EXPECT_FALSE(broker.log().contains(QStringLiteral("New client connected"))) << "connected without its will";
    EXPECT_FALSE(has(seen, QStringLiteral("bad lines")));
}

// A broker that takes only small messages: one that drops a larger one
// after acknowledging it with "packet too large" (MQTT 5), and one that says
// its largest packet at the connection. Every sample of a backlog arrives.
TEST_F(SamplePublisher, MessagesLargerThanTheBrokerTakesAreSplitAndEverySampleArrives)
{
    // mosquitto closes the connection after refusing a message for its
    // size; when the publisher sent more after that message, the close is a
    // reset that can lose the refusal (always so through the front).
    const struct {
        const char* name;
        int message_size_limit;
        int max_packet_size;
        bool through_resetting_front;
    } cases[] = {{"message_size_limit", 1000, 0, false},
                 {"message_size_limit, reset after data unread", 1000, 0, true},
                 {"max_packet_size", 0, 2000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir logs;
        ASSERT_TRUE(logs.isValid());
        t_broker_options o;
        o.message_size_limit = c.message_size_limit;
        o.max_packet_size = c.max_packet_size;
        test_broker broker(o);
        ASSERT_TRUE(broker.running()) << broker.error().toStdString();
        resetting_front front(broker.port());
        ASSERT_NE(front.port(), 0);
        mqtt_subscriber sub(broker.port(), std::string("historian-") + c.name, {"test/plant/#"});
        ASSERT_TRUE(sub.wait_subscribed(10s));
        write_slots(0, 600);
        std::vector<t_publish_event> events;
        auto publisher = std::make_unique<sample_publisher>(
            settings(c.through_resetting_front ? front.port() : broker.port()), logs.path());
        publisher->set_devices(devices());
        for (int i = 0; i < 2 && count(events, QStringLiteral("caught up")) < 2; ++i)
            events = wait_event(*publisher, events, QStringLiteral("caught up"), 30s);
        EXPECT_EQ(count(events, QStringLiteral("caught up")), 2) << lines_of(events);
        expect_all_arrived(sub, 0, 600);
        for (const t_publish_event& e : events)
            EXPECT_FALSE(e.problem) << e.text.toStdString();
        publisher->stop();
        // The connections again after each refusal go unmentioned.
        EXPECT_EQ(count(events, QStringLiteral("connected to")), 1) << lines_of(events);
        EXPECT_EQ(front.resets(), 0);
        QFile::remove(log_path(DEVS[0]));
        QFile::remove(log_path(DEVS[1]));
    }
}

// A broker of MQTT 3.1.1 only, which drops a message over its limit without
// a word: the logger speaks 3.1.1 to it and keeps its messages under the
// settings' largest message.
TEST_F(SamplePublisher, ABrokerOfMqtt311OnlyGetsMessagesUnderTheSettingsLimit)
{
    t_broker_options o;
    o.message_size_limit = 1500;
    test_broker broker(o);
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt311_front front(broker.port());
    ASSERT_NE(front.port(), 0);
    mqtt_subscriber sub(broker.port(), "historian", {"test/plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_slots(0, 300);
    t_publish_settings s = settings(front.port());
    s.max_message_size = 1400;
    std::vector<t_publish_event> events;
    auto publisher = std::make_unique<sample_publisher>(s, dir.path());
    publisher->set_devices(devices());
    for (int i = 0; i < 2 && count(events, QStringLiteral("caught up")) < 2; ++i)
        events = wait_event(*publisher, events, QStringLiteral("caught up"), 30s);
    publisher->stop();
    EXPECT_GE(front.refused(), 1);
    EXPECT_TRUE(has(events, QStringLiteral("(MQTT 3.1.1)"))) << lines_of(events);
    expect_all_arrived(sub, 0, 300);
    EXPECT_FALSE(broker.log().contains(QStringLiteral("Dropped too large"))) << broker.log().toStdString();
}

// A message refused for another reason (here the broker's access list)
// keeps the position and is reported once; the other device goes on.
TEST_F(SamplePublisher, AMessageRefusedForAnotherReasonKeepsThePositionAndIsReportedOnce)
{
    t_broker_options o;
    o.acl = QStringLiteral("topic write test/plant/status\ntopic write test/plant/S-1/#\n"
                           "topic write test/plant/S-2/status\ntopic read #\n");
    test_broker broker(o);
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"test/plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_slots(0, 100);
    std::vector<t_publish_event> events;
    auto publisher = std::make_unique<sample_publisher>(settings(broker.port()), dir.path());
    publisher->set_devices(devices());
    events = wait_event(*publisher, events, QStringLiteral("refused a message"), 20s);
    std::this_thread::sleep_for(3s);
    events = wait_event(*publisher, events, QStringLiteral("-"), 0s);
    EXPECT_EQ(count(events, QStringLiteral("Dryer B: the broker refused a message")), 1);
    EXPECT_TRUE(has(events, QStringLiteral("Not authorized")));
    EXPECT_FALSE(has(events, QStringLiteral("Dryer A: the broker refused")));
    publisher->stop();
    const publish_cursor_store cursors(dir.path());
    const auto a = cursors.load(QStringLiteral("Dryer A_S-1"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->slot, 99);
    EXPECT_FALSE(cursors.load(QStringLiteral("Dryer B_S-2")).has_value()) << "the refused samples counted as delivered";
    EXPECT_TRUE(received_samples(sub.messages(), "test/plant/S-2/samples").empty());
}

// A listener that takes the connection and never answers is named as such,
// before the library's keepalive gives up with an error of its own.
TEST_F(SamplePublisher, ASilentBrokerIsNamedAsSuch)
{
    silent_listener hung;
    ASSERT_NE(hung.port(), 0);
    std::vector<t_publish_event> events;
    auto publisher = std::make_unique<sample_publisher>(settings(hung.port()), dir.path());
    publisher->set_devices(devices());
    events = wait_event(*publisher, events, QStringLiteral("cannot connect"), 20s);
    publisher->stop();
    ASSERT_TRUE(has(events, QStringLiteral("cannot connect")));
    EXPECT_TRUE(has(events, QStringLiteral("took the connection but sent no MQTT answer")))
        << events.front().text.toStdString();
}

// Two publishers with one client id throw each other off: each says once
// that another client with its id is the likely cause (Debian's broker
// closes the connection without a reason), not at each loss, and waits
// longer between attempts.
TEST_F(SamplePublisher, TwoPublishersWithOneClientIdSayItOnce)
{
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    write_slots(0, 10);
    auto first = std::make_unique<sample_publisher>(settings(broker.port()), dir.path());
    auto second = std::make_unique<sample_publisher>(settings(broker.port()), other.path());
    first->set_devices(devices());
    second->set_devices(devices());
    std::vector<t_publish_event> first_events;
    std::vector<t_publish_event> second_events;
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < until) {
        first_events = wait_event(*first, first_events, QStringLiteral("-"), 0s);
        second_events = wait_event(*second, second_events, QStringLiteral("-"), 0s);
        std::this_thread::sleep_for(100ms);
    }
    first->stop();
    second->stop();
    first_events = wait_event(*first, first_events, QStringLiteral("-"), 0s);
    second_events = wait_event(*second, second_events, QStringLiteral("-"), 0s);
    const QString named = QStringLiteral("another client connected with the same client id \"publisher-under-test\"");
    const int named_first = count(first_events, named);
    const int named_second = count(second_events, named);
    EXPECT_GE(named_first + named_second, 1) << lines_of(first_events) << lines_of(second_events);
    EXPECT_LE(named_first, 1) << lines_of(first_events);
    EXPECT_LE(named_second, 1) << lines_of(second_events);
    // At most the first two losses are told before the cause is named.
    EXPECT_LE(count(first_events, QStringLiteral("lost")), 3) << lines_of(first_events);
    EXPECT_LE(count(second_events, QStringLiteral("lost")), 3) << lines_of(second_events);
    const int connections = int(broker.log().count(QStringLiteral("New client connected from")));
    EXPECT_LE(connections, 12) << "no longer pauses between attempts";
}

// A host name of several addresses, the broker listening on the last one.
TEST_F(SamplePublisher, EveryAddressOfTheHostIsTriedInTurn)
{
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "historian", {"test/plant/#"});
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_slots(0, 50);
    t_publish_settings s = settings(broker.port());
    s.host = QStringLiteral("broker.plant.test");
    std::vector<QString> asked;
    std::mutex asked_mutex;
    const host_resolver resolve = [&](const QString& host, int) {
        const std::lock_guard lock(asked_mutex);
        asked.push_back(host);
        return t_host_addresses{{"::1", "127.0.0.2", "127.0.0.1"}, 0};
    };
    std::vector<t_publish_event> events;
    auto publisher = std::make_unique<sample_publisher>(s, dir.path(), resolve);
    publisher->set_devices(devices());
    events = wait_event(*publisher, events, QStringLiteral("caught up"), 20s);
    publisher->stop();
    EXPECT_TRUE(has(events, QStringLiteral("connected to MQTT broker broker.plant.test:")));
    expect_all_arrived(sub, 0, 50);
    const std::lock_guard lock(asked_mutex);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), s.host);
}

// Each device's retained status expires (MQTT 5) a little after the next
// one is due, so a consumer never reads the state of a logger that is gone;
// it is published again though nothing changed.
TEST_F(SamplePublisher, DeviceStatusesExpireAfterTheirRefresh)
{
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    mqtt_subscriber sub(broker.port(), "dashboard", {"test/plant/S-1/status"}, {}, true);
    ASSERT_TRUE(sub.wait_subscribed(10s));
    write_slots(0, 10);
    auto publisher = std::make_unique<sample_publisher>(settings(broker.port()), dir.path());
    publisher->set_devices(devices());
    // The first, and one published again about 10 s later.
    ASSERT_TRUE(sub.wait_for([](const std::vector<t_mqtt_message>& m) { return m.size() >= 2; }, 20s));
    publisher->stop();
    for (const t_mqtt_message& m : sub.messages()) {
        EXPECT_GT(m.expiry_s, 10) << m.payload.toStdString();
        EXPECT_LE(m.expiry_s, 30) << m.payload.toStdString();
    }
    // A newcomer gets it with the time left.
    mqtt_subscriber late(broker.port(), "late-comer", {"test/plant/S-1/status"}, {}, true);
    ASSERT_TRUE(late.wait_for([](const std::vector<t_mqtt_message>& m) { return !m.empty(); }, 10s));
    EXPECT_TRUE(late.messages().front().retained);
    EXPECT_GT(late.messages().front().expiry_s, 0);
    EXPECT_LE(late.messages().front().expiry_s, 30);
}

}
