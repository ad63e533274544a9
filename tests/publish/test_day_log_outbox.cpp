// The day logs read as the publisher's outbox, from files written by hand in
// the line format: days in order (a day without a log skipped), bad lines
// skipped and counted once, a line taken only with its line end, a resume
// after a cursor, the backlog limit, a day read to its end before the next,
// and the cursor file itself.

#include "files/log_file_name.h"
#include "files/log_gzip.h"
#include "files/log_upkeep.h"
#include "files/log_line.h"
#include "publish/day_log_outbox.h"
#include "publish/publish_cursor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString STEM = QStringLiteral("Dryer 1_A1234");
const QDate DAY1(2024, 3, 5);
const QDate DAY3(2024, 3, 7);
const QDate TODAY(2024, 3, 8);

class DayLogOutbox : public ::testing::Test {
public:
    QTemporaryDir dir;

    QString path(QDate day) const { return dir.filePath(QStringLiteral("Dryer 1_A1234_%1.qlog").arg(day.toString(u"yyyyMMdd"))); }

    // A well-formed line for `slot`: temperature 20.0 degC, raw = slot, value 1.0.
    static QByteArray line(int slot)
    {
        return QString::asprintf("%05X0C8%08X3F800000\r\n", slot, slot).toLatin1();
    }

    void append(QDate day, const QByteArray& text)
    {
        QFile f(path(day));
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write(text), text.size());
    }

    // Everything readable now, as (day, slot) pairs in the order handed out.
    static std::vector<std::pair<QDate, uint32_t>> drain(day_log_outbox& box, int max = 3)
    {
        std::vector<std::pair<QDate, uint32_t>> out;
        for (;;) {
            const t_outbox_batch b = box.read(max, TODAY);
            if (b.records.empty())
                return out;
            EXPECT_LE(int(b.records.size()), max);
            for (const t_log_record& r : b.records) {
                EXPECT_EQ(r.raw, r.index) << "a record of another line";
                out.emplace_back(b.day, r.index);
            }
        }
    }
};

TEST_F(DayLogOutbox, DaysInOrderWithBadLinesSkipped)
{
    // The file name is the one the logging writes.
    EXPECT_EQ(day_log_path(dir.path(), log_file_stem(QStringLiteral("Dryer 1"), QStringLiteral("A1234")), DAY1),
              path(DAY1));
    append(DAY1, line(5) + "\r\n" + line(6) + "0000GC8000000073F8000000\r\n"   // blank line, then not hexadecimal
                     + line(7).left(20) + "\r\n"                                 // too short
                     + line(8).chopped(2) + "  \r\n"                             // trailing blanks
                     + "697810000000000000000000\r\n"                            // index above 432000
                     + line(6)                                                   // not after the one before
                     + line(9) + line(10).chopped(2) + "\n");                    // LF alone ends a line too
    append(DAY3, line(1) + line(2));
    // The day between has no log.
    day_log_outbox box(dir.path(), STEM);
    box.start_after(DAY1, -1, DAY1.addDays(-7));
    const auto got = drain(box);
    const std::vector<std::pair<QDate, uint32_t>> want = {{DAY1, 5}, {DAY1, 6}, {DAY1, 9}, {DAY1, 10}, {DAY3, 1}, {DAY3, 2}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(box.bad_lines(), 5);
}

// A backlog through days kept compressed reads as through the plain days,
// also when it resumes inside one and rewinds there.
TEST_F(DayLogOutbox, CompressedDaysReadAsPlain)
{
    QByteArray day1;
    for (int slot = 0; slot < 3000; slot += 3)
        day1 += line(slot);
    append(DAY1, day1);
    append(DAY1.addDays(1), line(7) + line(8));
    append(DAY3, line(1) + line(2));
    day_log_outbox plain(dir.path(), STEM);
    plain.start_after(DAY1, 299, DAY1.addDays(-7));
    const auto want = drain(plain, 250);
    ASSERT_EQ(want.size(), 1000u - 100u + 2u + 2u);

    for (QDate day : {DAY1, DAY1.addDays(1)}) {
        QString problem;
        ASSERT_TRUE(compress_day_log(path(day), &problem)) << problem.toStdString();
        ASSERT_FALSE(QFile::exists(path(day)));
    }
    day_log_outbox box(dir.path(), STEM);
    box.start_after(DAY1, 299, DAY1.addDays(-7));
    const t_outbox_position start = box.position();
    EXPECT_EQ(box.read(10, TODAY).records.size(), 10u);
    box.rewind(start);
    EXPECT_EQ(drain(box, 250), want);
}

TEST_F(DayLogOutbox, LineTakenOnlyWithItsEndAndDayKeptWhileItMayGrow)
{
    append(DAY1, line(1) + line(2).left(10));
    day_log_outbox box(dir.path(), STEM);
    box.start_after(DAY1, -1, DAY1);
    EXPECT_EQ(drain(box), (std::vector<std::pair<QDate, uint32_t>>{{DAY1, 1}}));
    // The writer finishes the line; no later day has a log yet, so the
    // day's log is still the one read.
    append(DAY1, line(2).mid(10) + line(3));
    EXPECT_EQ(drain(box), (std::vector<std::pair<QDate, uint32_t>>{{DAY1, 2}, {DAY1, 3}}));
    append(DAY3, line(4));
    EXPECT_EQ(drain(box), (std::vector<std::pair<QDate, uint32_t>>{{DAY3, 4}}));
    append(DAY1, line(9));   // too late: the next day had begun
    append(DAY3, line(5));
    EXPECT_EQ(drain(box), (std::vector<std::pair<QDate, uint32_t>>{{DAY3, 5}}));
}

TEST_F(DayLogOutbox, ResumesAfterCursorAndRewinds)
{
    QByteArray many;
    for (int s = 100; s < 1100; ++s)
        many += line(s);
    append(DAY1, many);
    append(DAY3, line(0) + line(1));
    day_log_outbox box(dir.path(), STEM);
    box.start_after(DAY1, 1096, DAY1);
    const t_outbox_position start = box.position();
    EXPECT_EQ(drain(box), (std::vector<std::pair<QDate, uint32_t>>{
                              {DAY1, 1097}, {DAY1, 1098}, {DAY1, 1099}, {DAY3, 0}, {DAY3, 1}}));
    // Back to a position handed out before: the same samples again.
    box.rewind(start);
    EXPECT_EQ(drain(box, 500).size(), 5u);

    // A cursor older than the backlog limit starts at the limit.
    day_log_outbox late(dir.path(), STEM);
    late.start_after(DAY1, 500, DAY1.addDays(1));
    EXPECT_EQ(drain(late), (std::vector<std::pair<QDate, uint32_t>>{{DAY3, 0}, {DAY3, 1}}));
    // No cursor at all: from the limit.
    day_log_outbox fresh(dir.path(), STEM);
    fresh.start_after(QDate(), -1, DAY1);
    EXPECT_EQ(drain(fresh, 500).size(), 1002u);
}

TEST_F(DayLogOutbox, CursorFileRoundTripAndDamage)
{
    const publish_cursor_store store(dir.path());
    EXPECT_FALSE(store.load(STEM).has_value());
    ASSERT_TRUE(store.save(STEM, {DAY3, 431999}));
    EXPECT_EQ(store.load(STEM), (t_publish_cursor{DAY3, 431999}));
    ASSERT_TRUE(store.save(STEM, {DAY1, -1}));
    EXPECT_EQ(store.load(STEM), (t_publish_cursor{DAY1, -1}));
    // The format of earlier versions, written by hand.
    {
        QFile f(store.path(STEM));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("20240307 17\n");
    }
    QString problem;
    EXPECT_EQ(store.load(STEM, &problem), (t_publish_cursor{DAY3, 17}));
    EXPECT_TRUE(problem.isEmpty());
    for (const char* damaged : {"", "20240305", "2024030x 5", "20240305 432001", "20241305 5"}) {
        QFile f(store.path(STEM));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        problem.clear();
        EXPECT_FALSE(store.load(STEM, &problem).has_value()) << damaged;
        EXPECT_TRUE(problem.contains(QStringLiteral("yyyymmdd slot"))) << damaged;
    }
    // Never saved: no position and no problem.
    problem.clear();
    EXPECT_FALSE(store.load(QStringLiteral("other"), &problem).has_value());
    EXPECT_TRUE(problem.isEmpty());
}

// After a restart the lines up to the cursor were published before: they
// are neither bad lines nor waiting ones, and a rewind does not count a bad
// line a second time.
TEST_F(DayLogOutbox, ResumeCountsOnlyDamagedLinesAfterTheCursor)
{
    QByteArray many;
    for (int s = 100; s < 600; ++s)
        many += s == 300 ? QByteArray("damaged before\r\n") : line(s);
    const QByteArray published = many;
    many += "damaged after\r\n" + line(600) + line(601);
    append(DAY1, many);
    day_log_outbox box(dir.path(), STEM);
    box.start_after(DAY1, 599, DAY1);
    EXPECT_EQ(box.bad_lines(), 0);
    EXPECT_EQ(box.position().offset, published.size()) << "the published lines are waiting";
    const t_outbox_position start = box.position();
    EXPECT_EQ(drain(box), (std::vector<std::pair<QDate, uint32_t>>{{DAY1, 600}, {DAY1, 601}}));
    EXPECT_EQ(box.bad_lines(), 1);
    box.rewind(start);
    EXPECT_EQ(drain(box).size(), 2u);
    EXPECT_EQ(box.bad_lines(), 1);

    // The newest line of the logs, for a cursor that lies beyond it.
    append(DAY3, line(7) + "damaged\r\n");
    EXPECT_EQ(box.newest_line(TODAY, DAY1), (t_outbox_position{DAY3, 0, 7, 0}));
    EXPECT_EQ(box.newest_line(DAY1.addDays(1), DAY1), (t_outbox_position{DAY1, 0, 601, 0}));
    EXPECT_FALSE(box.newest_line(DAY1.addDays(-1), DAY1.addDays(-5)).has_value());
}

// The writer appends the last lines of a day and then starts the next day's
// log at the worst moment for the reader: just before it looks for a later
// day. Those lines are still handed out before the day is left.
TEST_F(DayLogOutbox, DayReadToItsEndBeforeTheNextOne)
{
    class writer_at_midnight : public day_log_outbox {
    public:
        writer_at_midnight(DayLogOutbox& test, const QString& folder)
            : day_log_outbox(folder, STEM), test_(test) {}

    protected:
        bool log_exists(QDate day) const override
        {
            if (day == DAY3 && !done_) {
                done_ = true;
                test_.append(DAY1, line(3) + line(4));
                test_.append(DAY3, line(0));
            }
            return day_log_outbox::log_exists(day);
        }

    private:
        DayLogOutbox& test_;
        mutable bool done_ = false;
    };
    append(DAY1, line(1) + line(2));
    writer_at_midnight box(*this, dir.path());
    box.start_after(DAY1, -1, DAY1);
    EXPECT_EQ(box.read(10, DAY1).records.size(), 2u);
    EXPECT_EQ(drain(box), (std::vector<std::pair<QDate, uint32_t>>{{DAY1, 3}, {DAY1, 4}, {DAY3, 0}}));
    EXPECT_EQ(box.bad_lines(), 0);

    // A day that is over with its last line cut short: that line is bad.
    append(DAY3, line(1).left(9));
    append(TODAY, line(0));
    EXPECT_EQ(drain(box), (std::vector<std::pair<QDate, uint32_t>>{{TODAY, 0}}));
    EXPECT_EQ(box.bad_lines(), 1);
}

}

// The log being read stays open between reads; lines appended to it are
// read from there, and a log replaced under its name (put back from a copy,
// or removed and written anew) is opened afresh once it has been looked up
// again (at most a second later), not read from the file no longer named.
TEST_F(DayLogOutbox, LinesAppendedToTheOpenLogAndALogReplacedUnderItsName)
{
    append(TODAY, line(1) + line(2) + line(3));
    day_log_outbox box(dir.path(), STEM);
    box.start_after(TODAY, -1, TODAY.addDays(-7));
    using day_slots = std::vector<std::pair<QDate, uint32_t>>;
    EXPECT_EQ(drain(box), (day_slots{{TODAY, 1}, {TODAY, 2}, {TODAY, 3}}));
    append(TODAY, line(4));
    EXPECT_EQ(drain(box), (day_slots{{TODAY, 4}}));

    // A copy with two more lines renamed over the log.
    const QString copy = dir.filePath(QStringLiteral("copy"));
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray text = line(1) + line(2) + line(3) + line(4) + line(5) + line(6);
        ASSERT_EQ(f.write(text), text.size());
    }
    ASSERT_TRUE(QFile::remove(path(TODAY)));
    ASSERT_TRUE(QFile::rename(copy, path(TODAY)));
    QThread::msleep(1100);
    drain(box);   // finds nothing new in the open file and looks the path up
    EXPECT_EQ(drain(box), (day_slots{{TODAY, 5}, {TODAY, 6}}));
}
