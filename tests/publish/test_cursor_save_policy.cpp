// When a device's publishing position is saved: each save is a synchronous
// write on the plant computer's card, so it happens once a minute while
// publishing keeps up with the logs and once a second while a backlog of
// more than a minute of samples is caught up; and never for a position that
// did not move (a save of an older position would be a repeat, never a loss).

#include "publish/publish_cursor.h"

#include <gtest/gtest.h>

#include <QDate>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(CursorSavePolicy, OnceAMinuteLiveOnceASecondThroughABacklogNeverWithoutAMove)
{
    const QDate day(2024, 3, 5);
    const t_publish_cursor at_1000{day, 1000};
    const struct {
        const char* what;
        t_publish_cursor saved;
        t_publish_cursor acked;
        std::chrono::milliseconds since;
        bool due;
    } cases[] = {
        {"live, 59 s of samples after 59 s", at_1000, {day, 1295}, 59s, false},
        {"live, 60 s after the last save", at_1000, {day, 1300}, 60s, true},
        {"live, one sample after a minute", at_1000, {day, 1001}, 60s, true},
        {"a minute of samples within a second", at_1000, {day, 1300}, 999ms, false},
        {"a minute of samples after a second", at_1000, {day, 1300}, 1s, true},
        {"one sample short of a minute after 30 s", at_1000, {day, 1299}, 30s, false},
        {"a backlog into the next day", {day, 431990}, {day.addDays(1), 300}, 2s, true},
        {"a day later with fewer slots", {day, 431000}, {day.addDays(1), 10}, 2s, true},
        {"nothing saved yet", {}, {day, 5}, 2s, true},
        {"nothing saved yet, within the second", {}, {day, 5}, 500ms, false},
        {"no move, an hour later", at_1000, at_1000, 3600s, false},
        {"nothing acknowledged", at_1000, {}, 3600s, false},
        {"moved back (another log folder), within the minute", at_1000, {day, 10}, 30s, false},
        {"moved back, a minute later", at_1000, {day, 10}, 60s, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cursor_save_due(c.saved, c.acked, c.since), c.due) << c.what;
}

} // namespace
