// The upkeep of the day logs on real files: days compressed to gzip read back
// through every log reader as the plain day (the truth: lines written from
// the format description, and Debian's gzip inflating the compressed file),
// what an interrupted compression leaves is finished, and neither
// compression nor retention touches a day that may still be written, that
// publishing still needs, or a folder the other program looks after.

#include "files/archive_reader.h"
#include "files/day_log_reader.h"
#include "files/log_file_name.h"
#include "files/log_gzip.h"
#include "files/log_upkeep.h"
#include "model/common_data.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <bit>
#include <set>

namespace {

const QDate TODAY(2026, 3, 20);
const QString STEM = QStringLiteral("Dryer 1_A1234");
const QString OTHER = QStringLiteral("Dryer 2");

// A day of `lines` samples written from the format: five hex digits of the
// slot, three of the temperature (0.1 degC, 12-bit two's complement), eight
// of the raw word, eight of the calibrated float's bits, CR LF.
QByteArray day_text(int lines, int seed)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        const int slot = i * 3 + seed % 3;
        const int temp = (i % 500) - 250;
        const uint32_t raw = (150000u + uint32_t((i * 7 + seed) % 90000)) | (uint32_t(i / 1000 % 16) << 28);
        const float cal = float(i % 1000) / 10.0f;
        text += QString::asprintf("%05X%03X%08X%08X\r\n", slot, temp & 0xFFF, raw, std::bit_cast<uint32_t>(cal)).toLatin1();
    }
    return text;
}

// The documented layout of a day kept by columns, undone independently of
// the program: byte j of line r is at j * lines + r.
QByteArray lines_from_columns(const QByteArray& columns)
{
    const qsizetype lines = columns.size() / 26;
    QByteArray text(columns.size(), '\0');
    for (qsizetype j = 0; j < 26; ++j)
        for (qsizetype r = 0; r < lines; ++r)
            text[r * 26 + j] = columns[j * lines + r];
    return text;
}

class LogUpkeep : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString folder() const { return dir.path(); }
    QString plain(const QString& stem, QDate day) const { return day_log_path(folder(), stem, day); }
    QString gz(const QString& stem, QDate day) const { return compressed_log_path(plain(stem, day)); }

    QByteArray write_day(const QString& stem, QDate day, int lines = 2000)
    {
        const QByteArray text = day_text(lines, int(day.toJulianDay()));
        QFile f(plain(stem, day));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(text), text.size());
        return text;
    }

    t_upkeep_job job(const t_log_upkeep_settings& s, std::set<QDate> needed = {}) const
    {
        t_upkeep_job j;
        j.devices = {{folder(), STEM}, {folder(), OTHER}};
        j.today = TODAY;
        j.settings = s;
        j.needed_for_publishing = [needed](const QString& stem, QDate day) {
            return stem == STEM && needed.count(day) > 0;
        };
        return j;
    }

    static t_log_upkeep_settings compress_after(int days)
    {
        t_log_upkeep_settings s;
        s.compress = true;
        s.compress_after_days = days;
        return s;
    }

    // Debian's gzip, not the program's zlib code, inflates the file.
    static QByteArray gunzip_with_gzip(const QString& path)
    {
        QProcess p;
        p.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }

    QTemporaryDir dir;
};

TEST_F(LogUpkeep, ACompressedDayReadsBackAsThePlainDayThroughEveryReader)
{
    const QDate day = TODAY.addDays(-10);
    const QByteArray text = write_day(STEM, day, 20000);
    // What the readers make of the plain day.
    ASSERT_EQ(load_day_log(plain(STEM, day), 0), LOGRD_OK);
    std::vector<uint32_t> raw_before(m_stat.dev_stat[0].smp_raw, m_stat.dev_stat[0].smp_raw + SMP_BUF_LEN);
    t_dsp_chan chan;
    chan.meas_mode = MEAS_TEMP;
    std::vector<float> table_before(SMP_BUF_LEN), table_after(SMP_BUF_LEN);
    ASSERT_EQ(load_archive_table(plain(STEM, day), chan, table_before.data()), LOGRD_OK);

    const t_upkeep_result r = run_log_upkeep(job(compress_after(7)));
    ASSERT_TRUE(r.problems.isEmpty()) << r.problems.join(u'\n').toStdString();
    ASSERT_EQ(r.done.size(), 1);
    EXPECT_TRUE(r.done[0].contains(QStringLiteral("compressed"))) << r.done[0].toStdString();
    EXPECT_FALSE(QFile::exists(plain(STEM, day)));
    ASSERT_TRUE(QFile::exists(gz(STEM, day)));
    EXPECT_FALSE(QFile::exists(gz(STEM, day) + QStringLiteral(".part")));
    if (!QStandardPaths::findExecutable(QStringLiteral("gzip")).isEmpty()) {
        EXPECT_EQ(lines_from_columns(gunzip_with_gzip(gz(STEM, day))), text);
    }
    EXPECT_LT(QFile(gz(STEM, day)).size(), text.size());

    // Every reader, by the day's plain name (as a stored off-line channel
    // names it) and by the compressed file's own name (as the file dialog
    // lists it).
    for (const QString& path : {plain(STEM, day), gz(STEM, day)}) {
        SCOPED_TRACE(path.toStdString());
        QByteArray content;
        ASSERT_TRUE(read_log_file(path, content));
        EXPECT_EQ(content, text);
        EXPECT_TRUE(log_file_exists(plain(STEM, day)));
        EXPECT_EQ(log_text_size(plain(STEM, day)), text.size());
        ASSERT_EQ(load_day_log(path, 0), LOGRD_OK);
        EXPECT_TRUE(std::equal(raw_before.begin(), raw_before.end(), m_stat.dev_stat[0].smp_raw));
        ASSERT_EQ(load_archive_table(path, chan, table_after.data()), LOGRD_OK);
        EXPECT_EQ(0, std::memcmp(table_before.data(), table_after.data(), table_before.size() * sizeof(float)));
    }
    // A compressed file cut short is unreadable, not a shorter day.
    const QByteArray packed = [&] {
        QFile f(gz(STEM, day));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    {
        QFile f(gz(STEM, day));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(packed.left(packed.size() / 2));
    }
    QString why;
    EXPECT_EQ(load_day_log(plain(STEM, day), 0, &why), LOGRD_UNREADABLE);
    EXPECT_FALSE(why.isEmpty());
}

// Which days a pass compresses: only days old enough, never today's or
// yesterday's, never one publishing still needs, and nothing in a folder
// whose lock the other program holds.
TEST_F(LogUpkeep, CompressesOnlyOldDaysNobodyStillNeeds)
{
    struct t_case {
        const char* what;
        int age;                 // days before today
        int after_days;
        bool needed_for_publishing;
        bool folder_locked;
        bool compressed;
    };
    const t_case cases[] = {
        {"old enough", 8, 7, false, false, true},
        {"just old enough", 7, 7, false, false, true},
        {"one day too young", 6, 7, false, false, false},
        {"two days old, the youngest allowed", 2, 2, false, false, true},
        {"yesterday, may still be written", 1, 2, false, false, false},
        {"yesterday, even when a job asks after one day", 1, 1, false, false, false},
        {"today", 0, 2, false, false, false},
        {"still due for publishing", 9, 7, true, false, false},
        {"the other program holds the folder", 9, 7, false, true, false},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        const QDate day = TODAY.addDays(-c.age);
        QFile::remove(gz(STEM, day));
        const QByteArray text = write_day(STEM, day);
        int other_lock = -1;
        if (c.folder_locked) {
            other_lock = ::open(QFile::encodeName(QDir(folder()).filePath(UPKEEP_LOCK_FILE)).constData(),
                                O_RDWR | O_CREAT, 0644);
            ASSERT_EQ(::flock(other_lock, LOCK_EX | LOCK_NB), 0);
        }
        t_log_upkeep_settings s = compress_after(c.after_days);
        run_log_upkeep(job(s, c.needed_for_publishing ? std::set<QDate>{day} : std::set<QDate>{}));
        if (other_lock >= 0)
            ::close(other_lock);
        EXPECT_EQ(QFile::exists(gz(STEM, day)), c.compressed);
        EXPECT_EQ(QFile::exists(plain(STEM, day)), !c.compressed);
        QByteArray content;
        ASSERT_TRUE(read_log_file(plain(STEM, day), content));
        EXPECT_EQ(content, text);
    }
}

// Retention: the oldest days go first, one line each, and never a day that
// publishing still needs, nor a newer day past it.
TEST_F(LogUpkeep, RetentionRemovesTheOldestDaysButNoUnpublishedOne)
{
    for (int age = 1; age <= 8; ++age) {
        write_day(STEM, TODAY.addDays(-age));
        write_day(OTHER, TODAY.addDays(-age));
    }
    t_log_upkeep_settings keep;
    keep.keep_days = 4;
    // Day -6 of the first device is not published yet.
    const t_upkeep_result r = run_log_upkeep(job(keep, {TODAY.addDays(-6)}));
    EXPECT_TRUE(r.problems.isEmpty());
    for (int age = 1; age <= 8; ++age) {
        SCOPED_TRACE(age);
        EXPECT_EQ(QFile::exists(plain(STEM, TODAY.addDays(-age))), age <= 6);
        EXPECT_EQ(QFile::exists(plain(OTHER, TODAY.addDays(-age))), age <= 4);
    }
    EXPECT_EQ(r.done.size(), 2 + 4);
    for (const QString& line : r.done)
        EXPECT_TRUE(line.contains(QStringLiteral("removed"))) << line.toStdString();

}

TEST_F(LogUpkeep, UnderASizeTheOldestDaysOfAllDevicesGoFirst)
{
    // Five days of 520,000 bytes for each device, today's and yesterday's
    // among them: 5.2 MB.
    for (int age = 0; age <= 4; ++age) {
        write_day(STEM, TODAY.addDays(-age), 20000);
        write_day(OTHER, TODAY.addDays(-age), 20000);
    }
    auto left_bytes = [this] {
        int64_t left = 0;
        for (const QString& name : QDir(folder()).entryList({QStringLiteral("*.qlog*")}, QDir::Files))
            left += QFileInfo(QDir(folder()).filePath(name)).size();
        return left;
    };
    t_log_upkeep_settings size;
    size.max_folder_mb = 1;
    // The oldest day is not published yet: nothing newer goes in its place.
    const t_upkeep_result held = run_log_upkeep(job(size, {TODAY.addDays(-4)}));
    EXPECT_TRUE(held.done.isEmpty());
    EXPECT_EQ(left_bytes(), 10 * 520'000);

    // The old days go; today's and yesterday's stay, over the size or not.
    const t_upkeep_result r = run_log_upkeep(job(size));
    EXPECT_EQ(r.done.size(), 6);
    EXPECT_EQ(left_bytes(), 4 * 520'000);
    for (int age = 0; age <= 1; ++age)
        EXPECT_TRUE(QFile::exists(plain(STEM, TODAY.addDays(-age))) && QFile::exists(plain(OTHER, TODAY.addDays(-age))));
}

// What a compression interrupted at each of its steps leaves: the next pass
// finishes it, and the day reads whole at every point.
TEST_F(LogUpkeep, AnInterruptedCompressionIsFinishedAndTheDayStaysWhole)
{
    const QDate day = TODAY.addDays(-9);
    struct t_case {
        const char* what;
        bool part;        // the temporary file was being written
        bool gz;          // renamed, the plain day not yet removed
        bool gz_differs;  // (a damaged compressed copy)
    };
    const t_case cases[] = {
        {"killed while writing the temporary file", true, false, false},
        {"killed after the rename", false, true, false},
        {"a compressed copy that is not the day", false, true, true},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray text = write_day(STEM, day);
        QByteArray packed;
        ASSERT_TRUE(gzip_bytes(c.gz_differs ? text.left(text.size() - 26) : text, packed));
        if (c.part) {
            QFile f(gz(STEM, day) + QStringLiteral(".part"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(packed.left(packed.size() / 3));
        }
        if (c.gz) {
            QFile f(gz(STEM, day));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(packed);
        }
        // Meanwhile the plain day is what every reader reads.
        QByteArray content;
        ASSERT_TRUE(read_log_file(plain(STEM, day), content));
        EXPECT_EQ(content, text);

        const t_upkeep_result r = run_log_upkeep(job(compress_after(7)));
        EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join(u'\n').toStdString();
        EXPECT_FALSE(QFile::exists(gz(STEM, day) + QStringLiteral(".part")));
        EXPECT_FALSE(QFile::exists(plain(STEM, day)));
        ASSERT_TRUE(read_log_file(gz(STEM, day), content));
        EXPECT_EQ(content, text);
        ASSERT_TRUE(QFile::remove(gz(STEM, day)));
    }
}

}
