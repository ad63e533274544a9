// Which days publishing still needs, from the files the logger's publishing
// keeps: publishing.conf (on or off, the backlog days) and the device's
// cursor of the newest acknowledged sample. Upkeep keeps those days.

#include "app/disk_budget.h"
#include "publish/publish_cursor.h"
#include "publish/publish_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QDate TODAY(2026, 3, 20);
const QString STEM = QStringLiteral("Dryer 1_A1234");

TEST(DiskBudget, PublishingNeedsTheDaysItsCursorHasNotPassedWithinTheBacklog)
{
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    // No publishing file: publishing is off and needs nothing.
    EXPECT_FALSE(publishing_needs_day(settings.path(), STEM, TODAY.addDays(-3), TODAY));

    t_publish_settings s;
    s.enabled = true;
    s.host = QStringLiteral("broker.example");
    s.backlog_days = 7;
    ASSERT_TRUE(write_publish_settings(settings.path(), s));
    // On, and no sample acknowledged yet: every day of the backlog.
    EXPECT_TRUE(publishing_needs_day(settings.path(), STEM, TODAY.addDays(-7), TODAY));
    EXPECT_FALSE(publishing_needs_day(settings.path(), STEM, TODAY.addDays(-8), TODAY)) << "beyond the backlog";

    ASSERT_TRUE(publish_cursor_store(settings.path()).save(STEM, {TODAY.addDays(-4), 1200}));
    struct t_case {
        int age;
        bool needed;
    };
    for (const t_case c : {t_case{6, false}, t_case{5, false}, t_case{4, true}, t_case{3, true}}) {
        SCOPED_TRACE(c.age);
        EXPECT_EQ(publishing_needs_day(settings.path(), STEM, TODAY.addDays(-c.age), TODAY), c.needed);
    }
    // Another device's cursor says nothing of this one.
    EXPECT_TRUE(publishing_needs_day(settings.path(), QStringLiteral("Dryer 2"), TODAY.addDays(-6), TODAY));

    // Publishing settings that cannot be read keep every day.
    QFile bad(publish_settings_path(settings.path()));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("enabled = perhaps\n");
    bad.close();
    EXPECT_TRUE(publishing_needs_day(settings.path(), STEM, TODAY.addDays(-30), TODAY));

    s.enabled = false;
    ASSERT_TRUE(write_publish_settings(settings.path(), s));
    EXPECT_FALSE(publishing_needs_day(settings.path(), STEM, TODAY.addDays(-3), TODAY));
}

}
