#include "files/day_log_reader.h"
#include "files/file_error_report.h"
#include "files/log_file_name.h"
#include "files/work_dirs.h"
#include "support/small_file_system.h"
#include "support/temp_data_home.h"
#include "files/log_files.h"
#include "model/common_data.h"
#include "model/day_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <bit>

namespace {

constexpr int slot = 3;

void set_serial(int s, const std::u16string& text)
{
    for (int i = 0; i < 12; ++i)
        m_stat.dev_stat[s].read_stat[66 + i] = i < int(text.size()) ? text[i] : 0;
}

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LogFileName, JoinsFolderDescriptionSerialAndDay)
{
    t_dev_conn& conn = common_setup.dev_conn[slot];
    m_stat.dev_stat[slot].last_date = QDate(2024, 3, 5);
    const struct {
        QString log_dir, tag;
        std::u16string serial;
        QString name;
    } cases[] = {
        {"/var/log/quil", "Dryer 1", u"A1234", "/var/log/quil/Dryer 1_A1234_20240305.qlog"},
        {"\\var\\log\\quil\\", "Dryer 1", u"A1234", "/var/log/quil/Dryer 1_A1234_20240305.qlog"},
        {"/l", "Dryer 1", u"", "/l/Dryer 1_20240305.qlog"},
        {"/l", "Dryer 1", u"   \t ", "/l/Dryer 1_20240305.qlog"},
        {"/l", "Dryer 1", std::u16string(u"\x01 A1\0" "2 \x1f", 8), "/l/Dryer 1_A1 2_20240305.qlog"},
        {"/l", "a/b:c", u"X", "/l/a~b~c_X_20240305.qlog"},
        {"/l", "D", u"../../etc", "/l/D_~~~~~~etc_20240305.qlog"},
        {"/l", "D", u"x/y", "/l/D_x~y_20240305.qlog"},
    };
    for (const auto& c : cases) {
        conn.log_dir = c.log_dir;
        conn.tag = c.tag;
        set_serial(slot, c.serial);
        EXPECT_EQ(log_file_name(slot), c.name);
    }
    set_serial(slot, u"");
}

TEST(LogFileName, EmptyFolderMeansTheDefaultDataFolder)
{
    temp_data_home home;
    const QString saved_data_dir = data_dir;
    data_dir = QStringLiteral("\\Dravik\\Quil_Data");
    t_dev_conn& conn = common_setup.dev_conn[slot];
    m_stat.dev_stat[slot].last_date = QDate(2024, 3, 5);
    conn.tag = "D";
    set_serial(slot, u"");
    for (const QString& empty : {QString(), QStringLiteral("  ")}) {
        conn.log_dir = empty;
        EXPECT_EQ(log_file_name(slot), home.path() + "/Dravik/Quil_Data/D_20240305.qlog");
    }
    data_dir = saved_data_dir;
}

// Whatever the description, the name stays within the 255 bytes a file
// system takes; the serial number and the day are kept whole, and the name
// without a serial number is the start of the one with it. The file system
// itself is the judge: the file must be creatable.
TEST(LogFileName, StaysWithinTheFileSystemsLimitWhateverTheDescription)
{
    QTemporaryDir tmp;
    const QDate day(2024, 3, 5);
    const struct {
        const char* what;
        QString tag;
        QString serial;
    } cases[] = {
        {"300 characters", QString(300, u'x'), "A1234"},
        {"230 characters, no serial number", QString(230, u'D'), ""},
        {"300 two-byte letters", QString(300, QChar(0xE4)), "A1234"},
        {"two-byte serial number", QString(240, u'x'), QString(12, QChar(0xD6))},
        {"short", "Dryer 1", "A1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = log_file_base_name(c.tag, c.serial, day);
        EXPECT_LE(QFile::encodeName(name).size(), 255);
        const QString tail = (c.serial.isEmpty() ? QString() : u'_' + c.serial) + "_20240305.qlog";
        ASSERT_TRUE(name.endsWith(tail)) << name.toStdString();
        const QString description = name.chopped(tail.size());
        EXPECT_TRUE(c.tag.startsWith(description));
        EXPECT_GE(description.size(), std::min<qsizetype>(c.tag.size(), 100)) << "a description the dialog takes is whole";
        EXPECT_TRUE(name.startsWith(log_file_base_name(c.tag, QString(), day).chopped(14)));
        QFile file(QDir(tmp.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    }
}

// A power cut leaves half a line, a run of NUL bytes or a line without its LF
// at the end of today's log (written here from the line format: 24
// hexadecimal characters and CR LF per slot). The file is never cut or
// rewritten; the next append starts on a line of its own, so it stays whole
// and readable, and the reader leaves out the damage only.
TEST(DamagedLog, TheNextAppendStaysWholeAndOnlyTheDamageIsSkipped)
{
    QTemporaryDir tmp;
    const QByteArray slot9 = "00009F83000003E841480000\r\n";    // -12.5 degC, raw 1000, 12.5
    const QByteArray cut = "0000A0C8000003E94150\r\n";          // slot 10 cut short mid-day
    const QByteArray slot11 = "0000B0C8000003E941500000\r\n";   // 20.0 degC, raw 1001, 13.0
    const QByteArray appended = "0000C0C8000003EA41580000\r\n"; // raw 1002, 13.5
    const struct {
        const char* what;
        QByteArray end;   // what the day ends with
        int skipped;
        bool new_line;    // the append must end the last line first
    } cases[] = {
        {"half a line", slot11 + "0000C0C80000", 2, true},
        {"700 NUL bytes", slot11 + QByteArray(700, '\0'), 2, true},
        {"a line without its LF", slot11.chopped(1), 1, false},
        {"no damage at the end", slot11, 1, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = tmp.filePath(QStringLiteral("day%1.qlog").arg(++n));
        const QByteArray before = slot9 + cut + c.end;
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(before), before.size());
        }
        ASSERT_TRUE(append_text_file(path, appended));
        // Nothing rewritten or cut; the line appended stands on its own.
        EXPECT_EQ(read_all(path), before + (c.new_line ? "\r\n" : "") + appended);

        constexpr int s = 4;
        t_log_scan scan;
        ASSERT_EQ(load_day_log(path, s, nullptr, &scan), LOGRD_OK);
        EXPECT_EQ(scan.skipped, c.skipped);
        EXPECT_EQ(scan.first_fault, LOGRD_LENGTH);
        const t_dev_stat& d = m_stat.dev_stat[s];
        EXPECT_EQ(d.smp_raw[9], 1000u);
        EXPECT_EQ(d.smp_cal[9], 12.5f);
        EXPECT_EQ(d.smp_raw[10], EMPTY_RAW);
        EXPECT_EQ(d.smp_raw[11], 1001u);
        EXPECT_EQ(int16_t(d.smp_temp[11]), 200);
        EXPECT_EQ(d.smp_raw[12], 1002u) << "the line appended after the damage";
        EXPECT_EQ(d.smp_cal[12], 13.5f);
        EXPECT_EQ(d.last_arch_idx, 12);
    }
}

TEST(AppendTextFile, CreatesMissingFoldersAndAppends)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("a/b/c.qlog");
    ASSERT_TRUE(append_text_file(path, "one\r\n"));
    ASSERT_TRUE(append_text_file(path, "two\r\n"));
    EXPECT_EQ(read_all(path), "one\r\ntwo\r\n");
}

TEST(AppendTextFile, FailsWhereTheFolderCannotBe)
{
    QTemporaryDir tmp;
    QFile blocker(tmp.filePath("logs"));   // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList shown;
    set_file_error_handler([&](const QString& message) { shown << message; });
    EXPECT_FALSE(append_text_file(tmp.filePath("logs/x.qlog"), "x", true));
    EXPECT_FALSE(append_text_file(tmp.path(), "x", true)) << "appending to a folder";
    EXPECT_FALSE(append_text_file(tmp.path(), "x")) << "without error display";
    set_file_error_handler({});
    EXPECT_EQ(shown.size(), 2);
}

// A device slot with a log folder in a temporary directory and a few samples.
class FlushLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        set_clock_source(&clock);
        reset_dev_stat(slot);
        clear_smp_buffers(slot);
        drop_pending_log(slot);
        srv_stat.dev[slot].acq_flags = 0;
        set_serial(slot, u"SN7");
        t_dev_conn& conn = common_setup.dev_conn[slot];
        conn.tag = "Dryer 1";
        conn.log_dir = tmp.filePath("logs");
        d().last_date = QDate(2024, 3, 5);
    }
    void TearDown() override
    {
        drop_pending_log(slot);
        set_clock_source(nullptr);
    }

    static t_dev_stat& d() { return m_stat.dev_stat[slot]; }
    static int32_t flags() { return srv_stat.dev[slot].acq_flags; }

    // Stores a recognisable sample at index i and marks it saved.
    static void put(int i)
    {
        d().smp_raw[i] = 0x30000000u | uint32_t(i);
        d().smp_cal[i] = float(i) / 4;
        d().smp_temp[i] = uint16_t(int16_t(i % 4000 - 2000));
        d().last_saved_idx = i;
    }

    static QByteArray lines(int first, int last)
    {
        QByteArray text;
        for (int i = first; i <= last; ++i)
            text += QByteArray::number(i, 16).toUpper().rightJustified(5, '0')
                + QByteArray::number(uint(i % 4000 - 2000) & 0xFFF, 16).toUpper().rightJustified(3, '0')
                + QByteArray::number(0x30000000u | uint(i), 16).toUpper()
                + QByteArray::number(std::bit_cast<uint32_t>(float(i) / 4), 16).toUpper().rightJustified(8, '0')
                + "\r\n";
        return text;
    }

    QString file() const { return tmp.filePath("logs/Dryer 1_SN7_20240305.qlog"); }

    void block_folder()
    {
        QFile blocker(tmp.filePath("logs"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    void unblock_folder() { ASSERT_TRUE(QFile::remove(tmp.filePath("logs"))); }
    // A folder that went away after some lines were written, and comes back.
    void take_folder_away()
    {
        ASSERT_TRUE(QDir(tmp.path()).rename("logs", "logs.away"));
        block_folder();
    }
    void bring_folder_back()
    {
        unblock_folder();
        ASSERT_TRUE(QDir(tmp.path()).rename("logs.away", "logs"));
    }

    QTemporaryDir tmp;
    manual_clock clock{QDate(2024, 3, 5), 36000000};
};

TEST_F(FlushLog, AppendsPendingSlotsOnceInOrder)
{
    d().last_written_idx = 4;
    for (int i = 5; i <= 9; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(d().last_written_idx, 9);
    EXPECT_EQ(read_all(file()), lines(5, 9));

    flush_log(slot);   // nothing new
    for (int i = 10; i <= 110; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(read_all(file()), lines(5, 110));
    EXPECT_EQ(flags(), 0);
}

TEST_F(FlushLog, WrittenFileLoadsBackIntoTheSameBuffers)
{
    d().last_written_idx = -1;
    for (int i = 0; i <= 2500; i += (i % 7 == 3) ? 5 : 1)   // with a few holes
        put(i);
    put(SLOTS_PER_DAY - 1);
    d().smp_raw[200] = EMPTY_RAW;                             // a slot without a sample
    d().smp_cal[200] = empty_cal();
    flush_log(slot);

    std::vector<uint32_t> raw(d().smp_raw, d().smp_raw + SMP_BUF_LEN);
    std::vector<uint32_t> cal(SMP_BUF_LEN);
    for (int i = 0; i < SMP_BUF_LEN; ++i)
        cal[i] = std::bit_cast<uint32_t>(d().smp_cal[i]);
    std::vector<uint16_t> temp(d().smp_temp, d().smp_temp + SMP_BUF_LEN);

    d().smp_raw[17] = 1;
    d().smp_cal[18] = 1;
    d().last_arch_idx = -1;
    ASSERT_EQ(load_day_log(file(), slot), LOGRD_OK);
    EXPECT_EQ(d().last_arch_idx, SLOTS_PER_DAY - 1);
    for (int i = 0; i < SMP_BUF_LEN; ++i) {
        ASSERT_EQ(d().smp_raw[i], raw[i]) << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(d().smp_cal[i]), cal[i]) << i;
        ASSERT_EQ(d().smp_temp[i], temp[i]) << i;
    }
}

TEST_F(FlushLog, FailedAppendKeepsLinesPendingUntilTheFolderIsBack)
{
    block_folder();
    d().last_written_idx = -1;
    for (int i = 0; i <= 150; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(flags() & 2, 2);
    EXPECT_EQ(d().last_written_idx, 150);
    EXPECT_EQ(pending_log_bytes(slot), 151 * 26);

    for (int i = 151; i <= 300; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(flags() & 2, 2) << "still failing";

    unblock_folder();
    clock.advance_ms(1000);
    flush_log(slot);   // nothing new: the pending lines alone are retried
    EXPECT_EQ(read_all(file()), lines(0, 300));
    EXPECT_EQ(flags() & 2, 0);
    EXPECT_EQ(pending_log_bytes(slot), 0);

    for (int i = 301; i <= 302; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(read_all(file()), lines(0, 302)) << "no line twice";
}

// A log folder on a disk that fills: the batch that finds the disk full
// (part way through, or before its first byte) waits in memory, the log
// keeps whole lines only, and the reason is the system's words, not
// "Unknown error".
TEST_F(FlushLog, AFullDiskIsNamedInTheSystemsWordsAndLeavesWholeLines)
{
    const QString logs = tmp.filePath("logs");
    const struct {
        const char* name;
        qint64 room;   // bytes left free before the batch
    } cases[] = {{"part of the batch fits", 8192}, {"nothing fits", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        small_file_system fs(logs, 256 * 1024);
        if (!fs.mounted())
            GTEST_SKIP() << fs.error().toStdString();
        drop_pending_log(slot);
        srv_stat.dev[slot].acq_flags = 0;
        d().last_written_idx = -1;
        for (int i = 0; i <= 9; ++i)
            put(i);
        flush_log(slot);
        ASSERT_EQ(read_all(file()), lines(0, 9));
        {
            QFile filler(tmp.filePath("logs/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray page(4096, 'x');
            while (filler.write(page) == page.size() && filler.flush())
                ;
            filler.close();
            filler.resize(filler.size() - c.room);
        }
        for (int i = 10; i <= 2009; ++i)   // 52,000 bytes
            put(i);
        flush_log(slot);
        EXPECT_EQ(flags() & 2, 2);
        const QString problem = log_append_problem(slot);
        EXPECT_EQ(problem.toStdString(),
                  (QDir::toNativeSeparators(file()) + QStringLiteral(": No space left on device")).toStdString());
        EXPECT_EQ(read_all(file()), lines(0, 9)) << "half a batch left in the log";
        EXPECT_EQ(pending_log_bytes(slot), 2000 * 26);

        ASSERT_TRUE(QFile::remove(tmp.filePath("logs/filler")));
        clock.advance_ms(1000);
        flush_log(slot);
        EXPECT_EQ(read_all(file()), lines(0, 2009));
        EXPECT_EQ(flags() & 2, 0);
        drop_pending_log(slot);
    }
}

// The service visits a slot whose acquisition is off about a hundred times a
// second and flushes it each time; with a failing folder each try creates
// folders and opens the file. Without new lines it is tried once a second.
TEST_F(FlushLog, AFailingFolderIsTriedAtMostOnceASecondWithoutNewLines)
{
    block_folder();
    d().last_written_idx = -1;
    for (int i = 0; i <= 20; ++i)
        put(i);
    flush_log(slot);
    ASSERT_EQ(pending_log_bytes(slot), 21 * 26);

    for (int visit = 0; visit < 100; ++visit) {
        clock.advance_ms(9);
        flush_log(slot);
    }
    unblock_folder();
    flush_log(slot);   // 900 ms after the failed try
    EXPECT_EQ(pending_log_bytes(slot), 21 * 26) << "not tried again within the second";
    EXPECT_FALSE(QFile::exists(file()));

    clock.advance_ms(100);
    flush_log(slot);
    EXPECT_EQ(read_all(file()), lines(0, 20));
    EXPECT_EQ(pending_log_bytes(slot), 0);
    EXPECT_EQ(flags() & ACQ_APPEND_FAILED, 0);

    // New lines are a flush point of their own: tried at once.
    take_folder_away();
    for (int i = 21; i <= 30; ++i)
        put(i);
    flush_log(slot);
    ASSERT_EQ(pending_log_bytes(slot), 10 * 26);
    bring_folder_back();
    for (int i = 31; i <= 32; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(read_all(file()), lines(0, 32));
}

// Lines waiting for the folder of a slot that is no longer in use are written
// once the folder is back, not kept in memory; the flags of the slot's next
// device are not touched.
TEST_F(FlushLog, PendingLinesOfASlotNoLongerInUseAreRetried)
{
    block_folder();
    d().last_written_idx = -1;
    for (int i = 0; i <= 40; ++i)
        put(i);
    flush_log(slot);
    ASSERT_EQ(pending_log_bytes(slot), 41 * 26);
    srv_stat.dev[slot].acq_flags = 0;   // the next device in the slot

    unblock_folder();
    retry_pending_log(slot);
    EXPECT_EQ(pending_log_bytes(slot), 41 * 26) << "within the second";
    clock.advance_ms(1000);
    retry_pending_log(slot);
    EXPECT_EQ(read_all(file()), lines(0, 40));
    EXPECT_EQ(pending_log_bytes(slot), 0);
    EXPECT_EQ(flags(), 0);

    take_folder_away();
    for (int i = 41; i <= 50; ++i)
        put(i);
    flush_log(slot);
    srv_stat.dev[slot].acq_flags = 0;
    bring_folder_back();
    retry_pending_log(slot, true);   // the service ending: at once
    EXPECT_EQ(read_all(file()), lines(0, 50));
}

TEST_F(FlushLog, PendingLinesKeepTheirDayAcrossTheDayChange)
{
    block_folder();
    d().last_written_idx = SLOTS_PER_DAY - 201;
    for (int i = SLOTS_PER_DAY - 200; i < SLOTS_PER_DAY; ++i)
        put(i);
    flush_log(slot);
    ASSERT_EQ(flags() & 2, 2);

    // The new day starts while the folder is still away.
    clear_smp_buffers(slot);
    d().last_date = QDate(2024, 3, 6);
    d().last_written_idx = -1;
    for (int i = 0; i <= 120; ++i)
        put(i);
    unblock_folder();
    flush_log(slot);

    EXPECT_EQ(read_all(file()), lines(SLOTS_PER_DAY - 200, SLOTS_PER_DAY - 1));
    EXPECT_EQ(read_all(tmp.filePath("logs/Dryer 1_SN7_20240306.qlog")), lines(0, 120));
    EXPECT_EQ(flags() & 2, 0);
}

TEST_F(FlushLog, PendingLinesStopAtOneDayAndTheOldestGiveWay)
{
    block_folder();
    d().last_written_idx = -1;
    for (int i = 0; i < SLOTS_PER_DAY; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(pending_log_bytes(slot), qsizetype(SLOTS_PER_DAY) * 26);

    d().last_date = QDate(2024, 3, 6);
    d().last_written_idx = -1;
    for (int i = 0; i < 100; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(pending_log_bytes(slot), qsizetype(SLOTS_PER_DAY) * 26);

    unblock_folder();
    clock.advance_ms(1000);
    flush_log(slot);
    EXPECT_EQ(read_all(file()), lines(100, SLOTS_PER_DAY - 1));
    EXPECT_EQ(read_all(tmp.filePath("logs/Dryer 1_SN7_20240306.qlog")), lines(0, 99));
}

TEST_F(FlushLog, ClockSetBackWritesNothingAndMovesTheMarkBack)
{
    d().last_written_idx = 999;
    d().last_saved_idx = 900;
    flush_log(slot);
    EXPECT_EQ(d().last_written_idx, 900);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(flags(), 0);
}

// The log stays open from one append to the next. A log moved away or
// removed between two appends (by hand, or by a program tidying the log
// folder) gets no more lines: they go into a file under the log's name. A
// log another writer appended to meanwhile, ending in half a line, gets the
// next lines on a line of their own.
TEST_F(FlushLog, ALogMovedRemovedOrGrownBetweenAppendsGetsTheNextLinesUnderItsName)
{
    d().last_written_idx = -1;
    for (int i = 0; i <= 9; ++i)
        put(i);
    flush_log(slot);
    ASSERT_EQ(read_all(file()), lines(0, 9));

    const QString moved = file() + QStringLiteral(".moved");
    ASSERT_TRUE(QFile::rename(file(), moved));
    for (int i = 10; i <= 19; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(read_all(file()), lines(10, 19));
    EXPECT_EQ(read_all(moved), lines(0, 9));

    ASSERT_TRUE(QFile::remove(file()));
    for (int i = 20; i <= 29; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(read_all(file()), lines(20, 29));

    {
        QFile other(file());
        ASSERT_TRUE(other.open(QIODevice::Append));
        ASSERT_EQ(other.write("0000C0C80000"), 12);
    }
    for (int i = 30; i <= 31; ++i)
        put(i);
    flush_log(slot);
    EXPECT_EQ(read_all(file()), lines(20, 29) + "0000C0C80000\r\n" + lines(30, 31));
    EXPECT_EQ(flags(), 0);
}

// Today's log reader on small files.
class DayLogReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_dev_stat(slot);
        clear_smp_buffers(slot);
    }
    QString write(const QByteArray& content)
    {
        const QString path = tmp.filePath(QString::number(++count) + ".qlog");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    static t_dev_stat& d() { return m_stat.dev_stat[slot]; }
    QTemporaryDir tmp;
    int count = 0;
};

// A bad line costs only itself: the reader goes on with the next line and
// counts what it left out, with the reason of the first one.
TEST_F(DayLogReader, SkipsEachBadLineAndCountsIt)
{
    const QByteArray good = "00009F83000003E841480000\r\n";
    const QByteArray next = "0000AF83000003E841480000\r\n";   // slot 10
    const struct {
        QByteArray content;
        t_log_scan scan;
        int32_t last;
    } cases[] = {
        {"", {}, -1},
        {good + "\r\n\r\n" + next, {}, 10},
        {good + "00009F83000003E841480000  \r\n" + next, {1, LOGRD_LENGTH}, 10},
        {good + "0000A\r\n" + next, {1, LOGRD_LENGTH}, 10},
        {"0000X000000000000000000\r\n" + next, {1, LOGRD_LENGTH}, 10},
        {"0000X0000000000000000000\r\n" + next, {1, LOGRD_INDEX}, 10},
        {"000-00000000000000000000\r\n" + next, {1, LOGRD_INDEX}, 10},
        {"00000-000000000000000000\r\n" + next, {1, LOGRD_TEMP}, 10},
        {"00000000000000g000000000\r\n" + next, {1, LOGRD_RAW}, 10},
        {"000000000000000000000\xFF" "00\r\n" + next, {1, LOGRD_CAL}, 10},
        {"69780000000000000000000F\r\n", {}, 432000},
        {"69781000000000000000000F\r\n" + good, {1, LOGRD_INDEX_RANGE}, 9},
        // Slots go back or repeat (a restart that wrote a slot again): the
        // first line of a slot stays, the later ones are left out.
        {next + good, {1, LOGRD_ORDER}, 10},
        {good + good + next + next, {2, LOGRD_ORDER}, 10},
        {good + "0000XF83000003E841480000\r\n" + "00000000000000g000000000\r\n" + next, {2, LOGRD_INDEX}, 10},
    };
    for (const auto& c : cases) {
        t_log_scan scan{99, LOGRD_UNREADABLE};
        EXPECT_EQ(load_day_log(write(c.content), slot, nullptr, &scan), LOGRD_OK) << c.content.toStdString();
        EXPECT_EQ(scan, c.scan) << c.content.toStdString();
        EXPECT_EQ(d().last_arch_idx, c.last) << c.content.toStdString();
    }
}

TEST_F(DayLogReader, LoadsEveryGoodLineAroundBlankAndBadOnes)
{
    d().smp_raw[500] = 1;   // from before: cleared by the load
    d().smp_temp[7] = 77;   // temperatures are not cleared
    const QString path = write("00009F83000003E841480000\r\n"
                               "\r\n"
                               "0000AFFF0000000100000000\r\n"
                               "0000B000000000020000000\r\n"
                               "0000C000000000030000000\r\n"
                               "0000D00000000004BF800000\r\n"
                               "0000AFFF0000000900000000\r\n");
    t_log_scan scan;
    EXPECT_EQ(load_day_log(path, slot, nullptr, &scan), LOGRD_OK);
    EXPECT_EQ(scan, (t_log_scan{3, LOGRD_LENGTH}));
    EXPECT_EQ(d().smp_raw[9], 1000u);
    EXPECT_EQ(d().smp_cal[9], 12.5f);
    EXPECT_EQ(int16_t(d().smp_temp[9]), -125);
    EXPECT_EQ(d().smp_raw[10], 1u) << "a repeated slot keeps its first line";
    EXPECT_EQ(int16_t(d().smp_temp[10]), -1);
    EXPECT_EQ(d().smp_raw[11], EMPTY_RAW);
    EXPECT_EQ(d().smp_raw[12], EMPTY_RAW);
    EXPECT_EQ(d().smp_raw[13], 4u) << "reading goes on after bad lines";
    EXPECT_EQ(d().smp_cal[13], -1.0f);
    EXPECT_EQ(d().smp_raw[500], EMPTY_RAW);
    EXPECT_EQ(d().smp_temp[7], 77);
    EXPECT_EQ(d().last_arch_idx, 13);
}

TEST_F(DayLogReader, UnreadableFileGivesCodeSevenWithTheSystemMessage)
{
    d().smp_raw[3] = 5;
    QString error;
    EXPECT_EQ(load_day_log(tmp.filePath("missing.qlog"), slot, &error), LOGRD_UNREADABLE);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(d().smp_raw[3], EMPTY_RAW);
    error.clear();
    EXPECT_EQ(load_day_log(tmp.path(), slot, &error), LOGRD_UNREADABLE) << "a folder";
    EXPECT_FALSE(error.isEmpty());
}

}
