// The events quil-logger reports from the watched state of a device slot: a
// table of watch sequences and the lines they give, and the line form for a
// terminal and for the journal.

#include "app/logger_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString PORT = QStringLiteral("COM1 (/dev/ttyUSB0)");
const QString FOLDER = QStringLiteral("/srv/logs");

t_slot_watch watch(device_stat_t state, bool append_failed = false, int32_t gap_cnt = 0, bool polled = true)
{
    t_slot_watch w;
    w.polled = polled;
    w.state = state;
    w.append_failed = append_failed;
    w.gap_cnt = gap_cnt;
    if (state == DEVSTAT_OK)
        w.serial = QStringLiteral("A1234");
    w.port = PORT;
    w.folder = FOLDER;
    return w;
}

logger_event info_event(const char* text)
{
    return {event_level::info, QStringLiteral("device 2 \"Dryer\": ") + QString::fromUtf8(text)};
}

logger_event problem_event(const char* text)
{
    return {event_level::problem, QStringLiteral("device 2 \"Dryer\": ") + QString::fromUtf8(text)};
}

struct events_case {
    const char* name;
    std::vector<t_slot_watch> watches;
    std::vector<logger_event> expected;
};

class DeviceWatcher : public ::testing::TestWithParam<events_case> {};

TEST_P(DeviceWatcher, ReportsEachChangeOnce)
{
    const events_case& c = GetParam();
    device_watcher watcher;
    std::vector<logger_event> got;
    for (const t_slot_watch& w : c.watches)
        for (const logger_event& e : watcher.update(1, QStringLiteral("Dryer"), w))
            got.push_back(e);
    EXPECT_EQ(got, c.expected);
}

const char* const NO_ANSWER = "no answer on COM1 (/dev/ttyUSB0)";
const char* const NO_PORT = "port COM1 (/dev/ttyUSB0) cannot be opened";

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceWatcher,
    ::testing::Values(
        events_case{"not_visited_yet", {watch(DEVSTAT_IDLE), watch(DEVSTAT_IDLE)}, {}},
        events_case{"connects_once", {watch(DEVSTAT_IDLE), watch(DEVSTAT_OK), watch(DEVSTAT_OK)},
                    {info_event("connected, serial number A1234")}},
        events_case{"one_missed_poll_is_no_event", {watch(DEVSTAT_OK), watch(DEVSTAT_WAIT), watch(DEVSTAT_OK)},
                    {info_event("connected, serial number A1234")}},
        events_case{"lost_and_back",
                    {watch(DEVSTAT_OK), watch(DEVSTAT_WAIT), watch(DEVSTAT_TOUT), watch(DEVSTAT_TOUT), watch(DEVSTAT_OK)},
                    {info_event("connected, serial number A1234"), problem_event((std::string("connection lost: ") + NO_ANSWER).c_str()),
                     info_event("connection back")}},
        events_case{"adapter_unplugged_and_back", {watch(DEVSTAT_OK), watch(DEVSTAT_COMERR), watch(DEVSTAT_OK)},
                    {info_event("connected, serial number A1234"), problem_event((std::string("connection lost: ") + NO_PORT).c_str()),
                     info_event("connection back")}},
        events_case{"never_answers", {watch(DEVSTAT_TOUT), watch(DEVSTAT_TOUT)}, {problem_event(NO_ANSWER)}},
        events_case{"port_missing_then_silent_then_connected",
                    {watch(DEVSTAT_COMERR), watch(DEVSTAT_TOUT), watch(DEVSTAT_OK)},
                    {problem_event(NO_PORT), problem_event(NO_ANSWER), info_event("connected, serial number A1234")}},
        events_case{"wait_before_first_answer_says_nothing", {watch(DEVSTAT_WAIT), watch(DEVSTAT_OK)},
                    {info_event("connected, serial number A1234")}},
        events_case{"folder_fails_and_recovers",
                    {watch(DEVSTAT_OK), watch(DEVSTAT_OK, true), watch(DEVSTAT_OK, true), watch(DEVSTAT_OK, false)},
                    {info_event("connected, serial number A1234"),
                     problem_event("log folder /srv/logs cannot be written; the lines wait in memory and are tried again"),
                     info_event("log folder /srv/logs written again")}},
        events_case{"samples_missed", {watch(DEVSTAT_OK), watch(DEVSTAT_OK, false, 1), watch(DEVSTAT_OK, false, 1)},
                    {info_event("connected, serial number A1234"), problem_event("samples missed: more than 6 s without an answer")}},
        events_case{"not_polled_reports_no_connection", {watch(DEVSTAT_IDLE, false, 0, false), watch(DEVSTAT_TOUT, false, 0, false)},
                    {}}),
    [](const ::testing::TestParamInfo<events_case>& info) { return std::string(info.param.name); });

TEST(DeviceWatcherSlots, ForgetAndRearrangeFollowTheDevices)
{
    device_watcher watcher;
    const QString tag = QStringLiteral("Dryer");
    EXPECT_EQ(watcher.update(1, tag, watch(DEVSTAT_OK)).size(), 1);
    // The device moves from slot 2 to slot 1: no second "connected" there.
    std::array<int, DEV_COUNT> match;
    match.fill(-1);
    match[0] = 1;
    watcher.rearrange(match);
    EXPECT_TRUE(watcher.update(0, tag, watch(DEVSTAT_OK)).isEmpty());
    const QList<logger_event> lost = watcher.update(0, tag, watch(DEVSTAT_TOUT));
    ASSERT_EQ(lost.size(), 1);
    EXPECT_TRUE(lost[0].text.startsWith(QStringLiteral("device 1 \"Dryer\": connection lost")));
    // Slot 2 is new after the rearrangement, and a forgotten slot starts anew.
    EXPECT_EQ(watcher.update(1, tag, watch(DEVSTAT_OK)).value(0).text,
              QStringLiteral("device 2 \"Dryer\": connected, serial number A1234"));
    watcher.forget(0);
    EXPECT_EQ(watcher.update(0, tag, watch(DEVSTAT_OK)).value(0).text,
              QStringLiteral("device 1 \"Dryer\": connected, serial number A1234"));
}

TEST(EventLine, JournalGetsThePriorityMark)
{
    const logger_event started{event_level::info, QStringLiteral("started")};
    const logger_event lost{event_level::problem, QStringLiteral("lost")};
    EXPECT_EQ(event_line(started, false), QStringLiteral("started"));
    EXPECT_EQ(event_line(lost, false), QStringLiteral("lost"));
    EXPECT_EQ(event_line(started, true), QStringLiteral("<6>started"));
    EXPECT_EQ(event_line(lost, true), QStringLiteral("<4>lost"));
}

} // namespace
