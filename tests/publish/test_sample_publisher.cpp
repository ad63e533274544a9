// The publisher against Debian's mosquitto, with day logs written by the
// test in the line format while it runs: every line arrives once (after
// dropping repeats by day and slot) and in order, through a broker restart
// and a restart of the publisher; the status topics; refused credentials.

#include "files/log_line.h"
#include "publish/publish_cursor.h"
#include "publish/publish_settings.h"
#include "publish/sample_publisher.h"
#include "support/test_broker.h"
#include "support/published_samples.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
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
                           dir.path(), state, {}});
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

    std::this_thread::sleep_for(1s);
    broker.stop();
    events = wait_event(*publisher, events, QStringLiteral("lost"), 20s);
    ASSERT_TRUE(has(events, QStringLiteral("connection to MQTT broker 127.0.0.1:")));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    const size_t before = events.size();
    events = wait_event(*publisher, events, QStringLiteral("caught up"), 20s);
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

}
