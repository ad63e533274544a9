// What the Sparkplug edge node takes from the broker: commands on its NCMD
// topic and the primary host's STATE. Payloads are written here byte by
// byte from the protobuf wire format (field number and wire type, varint
// lengths), not with the encoder the node uses; the crafted ones are what
// anyone who may publish to those topics can send.

#include "publish/sparkplug_payload.h"
#include "support/sparkplug_wire.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sparkplug_wire;

// Payload.metrics = 2; Metric: name = 1, datatype = 4, boolean_value = 14,
// template_value = 18; Template.metrics = 2.
QByteArray command_payload(const QByteArray& metric)
{
    return number_field(1, 1765700000000) + bytes_field(2, metric);
}

QByteArray boolean_metric(const char* name, bool value)
{
    return bytes_field(1, name) + number_field(4, 11) + number_field(14, value ? 1 : 0);
}

TEST(SparkplugInbox, CommandsAreCheckedBeforeTheyAreDecoded)
{
    struct t_case {
        const char* what;
        QByteArray payload;
        sparkplug_command expected;
    };
    const QByteArray rebirth = command_payload(boolean_metric("Node Control/Rebirth", true));
    ASSERT_LT(rebirth.size(), 100);
    const t_case cases[] = {
        {"a rebirth request", rebirth, sparkplug_command::rebirth},
        {"a rebirth request beside a metric with properties",
         command_payload(boolean_metric("Node Control/Rebirth", true)) + bytes_field(2, bytes_field(9, bytes_field(1, "engUnit"))),
         sparkplug_command::rebirth},
        {"rebirth false", command_payload(boolean_metric("Node Control/Rebirth", false)), sparkplug_command::other},
        {"another node command", command_payload(boolean_metric("Node Control/Reboot", true)), sparkplug_command::other},
        {"a template a few levels deep", command_payload(nested_templates(2)), sparkplug_command::other},
        // The attacks: nesting that ran the decoder out of stack.
        {"20,000 templates deep", command_payload(nested_templates(20000)), sparkplug_command::too_large},
        {"5,000 templates deep", command_payload(nested_templates(5000)), sparkplug_command::too_large},
        {"100 templates deep in a few hundred bytes", command_payload(nested_templates(100)), sparkplug_command::too_deep},
        {"a large rebirth request", command_payload(boolean_metric("Node Control/Rebirth", true)) + bytes_field(5, QByteArray(2000, 'x')),
         sparkplug_command::too_large},
        {"text", QByteArray("rebirth please"), sparkplug_command::not_sparkplug},
        {"a length beyond the end", QByteArray("\x12\x7f\x0a", 3), sparkplug_command::not_sparkplug},
        {"a varint that never ends", QByteArray(12, char(0xff)), sparkplug_command::not_sparkplug},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(read_sparkplug_command(c.payload), c.expected) << c.what << " (" << c.payload.size() << " bytes)";
}

TEST(SparkplugInbox, NestingIsCountedToTheLimitAndNoFurther)
{
    // Payload, metric, then two levels per template.
    const QByteArray three = command_payload(bytes_field(9, bytes_field(1, "k")));
    EXPECT_TRUE(protobuf_nesting_within(three, 3));
    EXPECT_FALSE(protobuf_nesting_within(three, 2));
    const QByteArray deep = command_payload(nested_templates(3));   // 2 + 3 * 2 levels
    EXPECT_TRUE(protobuf_nesting_within(deep, 8));
    EXPECT_FALSE(protobuf_nesting_within(deep, 7));
    // Text is no level, even one whose bytes could start a message.
    EXPECT_TRUE(protobuf_nesting_within(command_payload(bytes_field(1, "Node Control/Rebirth")), 2));
}

TEST(SparkplugInbox, HostStateIsTheJsonOfSparkplug3)
{
    struct t_case {
        const char* payload;
        std::optional<bool> online;
        uint64_t timestamp = 0;
    };
    const t_case cases[] = {
        {R"({"online":true,"timestamp":1765700000000})", true, 1765700000000},
        {R"({"timestamp":1765700000001,"online":false})", false, 1765700000001},
        {R"({"online":true})", std::nullopt},                      // no timestamp: not a 3.0 STATE
        {R"({"online":"true","timestamp":1})", std::nullopt},
        {R"({"online":true,"timestamp":-5})", std::nullopt},
        {R"({"online":true,"timestamp":1.5})", std::nullopt},
        {"OFFLINE", std::nullopt},                                  // Sparkplug 2.2's plain text
        {"", std::nullopt},
        {"[true, 1]", std::nullopt},
    };
    for (const t_case& c : cases) {
        const std::optional<t_host_state> s = read_host_state(QByteArray(c.payload));
        ASSERT_EQ(s.has_value(), c.online.has_value()) << c.payload;
        if (s) {
            EXPECT_EQ(s->online, *c.online) << c.payload;
            EXPECT_EQ(s->timestamp, c.timestamp) << c.payload;
        }
    }
    EXPECT_FALSE(read_host_state(QByteArray(R"({"online":true,"timestamp":1,"x":")") + QByteArray(5000, 'x') + "\"}"))
        << "a STATE far larger than any host sends";
}

}
