// The events quil-logger reports from the watched state of a device slot: a
// table of watch sequences and the lines they give, and the line form for a
// terminal and for the journal.

#include "app/logger_events.h"
#include "comm/port_hold.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every watch carries this port text, and NO_ANSWER, NO_PORT, HELD and TOOK_OVER below repeat it
// word for word, so changing it means changing those too.
const QString PORT = QStringLiteral("COM1 (/dev/ttyUSB0)");
const QString FOLDER = QStringLiteral("/srv/logs");

// Builds one observation of a slot with everything well unless the caller says otherwise. Only a
// DEVSTAT_OK watch gets a serial number, so "connected, serial number A1234" can only come from an
// OK watch in the table.
t_slot_watch watch(device_stat_t state, bool append_failed = false, int32_t gap_cnt = 0, bool polled = true)
{
    t_slot_watch w;
    w.polled = polled;
    w.state = state;
    w.append_failed = append_failed;
    // The problem text is set only for a failing append; it comes back in the parentheses of the
    // expected folder problem line.
    if (append_failed)
        w.append_problem = QStringLiteral("/srv/logs/Dryer_20240305.qlog: File name too long");
    w.gap_cnt = gap_cnt;
    if (state == DEVSTAT_OK)
        w.serial = QStringLiteral("A1234");
    w.port = PORT;
    w.folder = FOLDER;
    return w;
}

// The port held by another program: the service marks the slot COMERR.
t_slot_watch held_watch(const char* holder = "in use by quil-logger (process 4711)", device_stat_t state = DEVSTAT_COMERR)
{
    // Starts from an ordinary watch and marks the port held, by default in the COMERR state. This
    // lets the table tell a held port (an info line) apart from a port that cannot be opened (a
    // problem line), as in holder_gone_with_the_port.
    t_slot_watch w = watch(state);
    w.held = true;
    w.holder = QString::fromUtf8(holder);
    return w;
}

logger_event info_event(const char* text)
{
    // The table always updates slot 1, and the expected text names it "device 2". The slot test
    // below shows the same one-based numbering: slot 0 is "device 1".
    return {event_level::info, QStringLiteral("device 2 \"Dryer\": ") + QString::fromUtf8(text)};
}

logger_event problem_event(const char* text)
{
    return {event_level::problem, QStringLiteral("device 2 \"Dryer\": ") + QString::fromUtf8(text)};
}

// One table row. Its watches are fed in order to a single watcher, and expected is the
// concatenation of every event all those updates return, in order.
struct events_case {
    const char* name;
    std::vector<t_slot_watch> watches;
    std::vector<logger_event> expected;
};

class DeviceWatcher : public ::testing::TestWithParam<events_case> {};

TEST_P(DeviceWatcher, ReportsEachChangeOnce)
{
    const events_case& c = GetParam();
    // A new watcher for each row, so no state from an earlier row affects the next one.
    device_watcher watcher;
    std::vector<logger_event> got;
    for (const t_slot_watch& w : c.watches)
        for (const logger_event& e : watcher.update(1, QStringLiteral("Dryer"), w))
            got.push_back(e);
    EXPECT_EQ(got, c.expected);
}

const char* const NO_ANSWER = "no answer on COM1 (/dev/ttyUSB0)";
const char* const NO_PORT = "port COM1 (/dev/ttyUSB0) cannot be opened";
const char* const HELD = "port COM1 (/dev/ttyUSB0) in use by quil-logger (process 4711)";
const char* const TOOK_OVER = "took over port COM1 (/dev/ttyUSB0)";

// Each case is named by its name field. The rows pin down when a change is reported and when it is
// not. For example, in lost_and_back the first OK reports "connected", WAIT reports nothing, the
// first TOUT reports a lost connection and the second TOUT nothing, and the last OK reports
// "connection back" rather than "connected" again. A state repeated on later watches, a held port
// or a repeated gap, is reported once.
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
                     problem_event("log folder /srv/logs cannot be written (/srv/logs/Dryer_20240305.qlog: File name too long); "
                                   "the lines wait in memory and are tried again"),
                     info_event("log folder /srv/logs written again")}},
        events_case{"samples_missed", {watch(DEVSTAT_OK), watch(DEVSTAT_OK, false, 1), watch(DEVSTAT_OK, false, 1)},
                    {info_event("connected, serial number A1234"), problem_event("samples missed: more than 6 s without an answer")}},
        events_case{"held_port_reported_once", {held_watch(), held_watch(), held_watch(), held_watch()},
                    {info_event(HELD)}},
        events_case{"held_before_first_visit", {held_watch("in use by quil-logger (process 4711)", DEVSTAT_IDLE), held_watch()},
                    {info_event(HELD)}},
        events_case{"held_by_unknown_program", {held_watch("in use by another program")},
                    {info_event("port COM1 (/dev/ttyUSB0) in use by another program")}},
        events_case{"held_then_taken_over", {held_watch(), held_watch(), watch(DEVSTAT_OK), watch(DEVSTAT_OK)},
                    {info_event(HELD), info_event(TOOK_OVER), info_event("connected, serial number A1234")}},
        events_case{"taken_over_wait_before_first_answer",
                    {held_watch(), watch(DEVSTAT_WAIT), watch(DEVSTAT_OK)},
                    {info_event(HELD), info_event(TOOK_OVER), info_event("connected, serial number A1234")}},
        events_case{"taken_over_but_silent", {held_watch(), watch(DEVSTAT_TOUT)},
                    {info_event(HELD), info_event(TOOK_OVER), problem_event(NO_ANSWER)}},
        events_case{"connected_then_held_then_back",
                    {watch(DEVSTAT_OK), held_watch(), held_watch(), watch(DEVSTAT_OK)},
                    {info_event("connected, serial number A1234"), info_event(HELD), info_event(TOOK_OVER),
                     info_event("connection back")}},
        events_case{"holder_gone_with_the_port", {held_watch(), watch(DEVSTAT_COMERR)},
                    {info_event(HELD), problem_event(NO_PORT)}},
        events_case{"not_polled_reports_no_connection", {watch(DEVSTAT_IDLE, false, 0, false), watch(DEVSTAT_TOUT, false, 0, false)},
                    {}}),
    [](const ::testing::TestParamInfo<events_case>& info) { return std::string(info.param.name); });

TEST(DeviceWatcherSlots, ForgetAndRearrangeFollowTheDevices)
{
    device_watcher watcher;
    const QString tag = QStringLiteral("Dryer");
    // The first OK on slot 1 gives exactly one event, "connected".
    EXPECT_EQ(watcher.update(1, tag, watch(DEVSTAT_OK)).size(), 1);
    // The device moves from slot 2 to slot 1: no second "connected" there.
    std::array<int, DEV_COUNT> match;
    match.fill(-1);
    // New slot 0 takes over what the watcher knew of old slot 1. Slots left at -1, including slot
    // 1 itself, start with no history.
    match[0] = 1;
    watcher.rearrange(match);
    // The device is already known as connected, so no second "connected" appears in its new slot.
    EXPECT_TRUE(watcher.update(0, tag, watch(DEVSTAT_OK)).isEmpty());
    const QList<logger_event> lost = watcher.update(0, tag, watch(DEVSTAT_TOUT));
    ASSERT_EQ(lost.size(), 1);
    // Events of a moved slot are numbered by the slot they are in now.
    EXPECT_TRUE(lost[0].text.startsWith(QStringLiteral("device 1 \"Dryer\": connection lost")));
    // Slot 2 is new after the rearrangement, and a forgotten slot starts anew.
    EXPECT_EQ(watcher.update(1, tag, watch(DEVSTAT_OK)).value(0).text,
              QStringLiteral("device 2 \"Dryer\": connected, serial number A1234"));
    // Forgetting drops slot 0's history, so its next OK reports "connected" as if seen for the
    // first time.
    watcher.forget(0);
    EXPECT_EQ(watcher.update(0, tag, watch(DEVSTAT_OK)).value(0).text,
              QStringLiteral("device 1 \"Dryer\": connected, serial number A1234"));
}

TEST(WatchSlot, TakesTheHolderFromThePortHold)
{
    constexpr int slot = 3;
    // The port hold state is kept per slot; slot 3 starts with no hold.
    EXPECT_FALSE(watch_slot(slot).held);
    // A holder with a process id and a name is reported by both.
    set_port_held(slot, t_port_holder{4711, QStringLiteral("quil-logger")});
    const t_slot_watch by_logger = watch_slot(slot);
    EXPECT_TRUE(by_logger.held);
    EXPECT_EQ(by_logger.holder, QStringLiteral("in use by quil-logger (process 4711)"));
    // A hold with a default holder still counts as held, but the text cannot name the program.
    set_port_held(slot, t_port_holder{});
    EXPECT_EQ(watch_slot(slot).holder, QStringLiteral("in use by another program"));
    // Once the hold is cleared, the slot is not held and the holder text is empty.
    clear_port_hold(slot);
    const t_slot_watch free_port = watch_slot(slot);
    EXPECT_FALSE(free_port.held);
    EXPECT_TRUE(free_port.holder.isEmpty());
}

TEST(EventLine, JournalGetsThePriorityMark)
{
    const logger_event started{event_level::info, QStringLiteral("started")};
    const logger_event lost{event_level::problem, QStringLiteral("lost")};
    EXPECT_EQ(event_line(started, false), QStringLiteral("started"));
    EXPECT_EQ(event_line(lost, false), QStringLiteral("lost"));
    // For the journal, a line gets the syslog priority prefix: "<6>" (informational) for info and
    // "<4>" (warning) for problem. A terminal line is the text alone.
    EXPECT_EQ(event_line(started, true), QStringLiteral("<6>started"));
    EXPECT_EQ(event_line(lost, true), QStringLiteral("<4>lost"));
}

} // namespace
