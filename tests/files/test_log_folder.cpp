/*
 * Checks how a stored per-slot log folder becomes the folder the logs really use. Absolute paths
 * are kept with backslashes turned into slashes and trailing separators dropped. Relative paths
 * are placed under the default data folder. Drive-letter paths fall back to that default folder.
 * The fixture swaps the global data_dir and clears every dev_conn slot in both SetUp and TearDown,
 * so no case inherits another's settings. The second test checks the start-up problem report and
 * that a flushed log lands in the default folder rather than the current directory.
 */
#include "files/log_file_name.h"
#include "files/log_files.h"
#include "files/log_folder.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "support/temp_data_home.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Device slot whose connection settings and statistics both tests fill in.
constexpr int slot = 5;

// A fresh data home with the default data folder "Dravik/Quil_Data" in it.
class LogFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // data_dir is global, so it is saved here and restored in TearDown for the tests that run
        // later.
        saved_data_dir = data_dir;
        data_dir = QStringLiteral("\\Dravik\\Quil_Data");
        for (t_dev_conn& c : common_setup.dev_conn)
            c = t_dev_conn();
    }
    void TearDown() override
    {
        for (t_dev_conn& c : common_setup.dev_conn)
            c = t_dev_conn();
        data_dir = saved_data_dir;
    }
    // The expected default folder is the temporary home plus data_dir with its backslashes written
    // as slashes.
    QString default_folder() const { return home.path() + QStringLiteral("/Dravik/Quil_Data"); }

    temp_data_home home;
    QString saved_data_dir;
};

TEST_F(LogFolder, StoredFolderToTheFolderUsed)
{
    const QString d = default_folder();
    // Blank and all-space entries give the default folder without fell_back, so only a drive
    // letter counts as a fallback; "./logs/../x" is normalised to d + "/x".
    const struct {
        QString stored, used;
        bool fell_back;
    } cases[] = {
        {"/var/log/quil", "/var/log/quil", false},
        {"\\srv\\quil\\", "/srv/quil", false},
        {"logs", d + "/logs", false},
        {"plant\\dryer\\", d + "/plant/dryer", false},
        {"./logs/../x", d + "/x", false},
        {"C:\\logs\\quil", d, true},
        {"c:/x", d, true},
        {"Z:", d, true},
        {"", d, false},
        {"   ", d, false},
    };
    for (const auto& c : cases) {
        const t_log_folder folder = resolve_log_folder(c.stored);
        EXPECT_EQ(folder.path, c.used) << c.stored.toStdString();
        EXPECT_EQ(folder.fell_back, c.fell_back) << c.stored.toStdString();
        // Drive-letter detection agrees with fell_back in every case, so empty and blank strings
        // count as having no drive letter.
        EXPECT_EQ(has_drive_letter(c.stored), c.fell_back) << c.stored.toStdString();
        // The log files go exactly there.
        common_setup.dev_conn[slot].log_dir = c.stored;
        EXPECT_EQ(log_folder(slot), c.used) << c.stored.toStdString();
    }
    EXPECT_EQ(default_data_folder(), d);
}

// A settings file from another computer: the active slot with a drive-letter
// folder is reported for the start-up report, and its log goes into the
// default data folder, not below the program's current folder.
TEST_F(LogFolder, ADriveLetterFolderIsReportedAndLogsIntoTheDefaultDataFolder)
{
    t_dev_conn& conn = common_setup.dev_conn[slot];
    conn.active = true;
    conn.tag = QStringLiteral("Dryer");
    conn.log_dir = QStringLiteral("C:\\logs\\quil");
    common_setup.dev_conn[1].active = true;
    common_setup.dev_conn[1].log_dir = QStringLiteral("/var/log/quil");
    // Only active slots are checked: slot 1 is active but absolute, and slot 2 is inactive, which
    // leaves exactly one problem.
    common_setup.dev_conn[2].log_dir = QStringLiteral("d:\\inactive");   // slot not in use

    const QStringList problems = log_folder_problems();
    ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems[0].contains(QStringLiteral("C:\\logs\\quil"))) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(QStringLiteral("Dryer"))) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(default_folder())) << problems[0].toStdString();

    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    const QString saved_current = QDir::currentPath();
    // The current folder becomes an empty temporary folder, so any file written relative to it
    // shows up in left_in_current.
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    manual_clock clock{QDate(2024, 3, 5), 36000000};
    set_clock_source(&clock);
    reset_dev_stat(slot);
    clear_smp_buffers(slot);
    drop_pending_log(slot);
    t_dev_stat& d = m_stat.dev_stat[slot];
    d.last_date = QDate(2024, 3, 5);
    // Index 10 sits just past the last written index 9, with a sample stored there, so flush_log
    // has one line to write.
    d.last_written_idx = 9;
    d.smp_raw[10] = 0x30000010u;
    d.smp_cal[10] = 2.5f;
    d.last_saved_idx = 10;
    flush_log(slot);
    const QStringList left_in_current = QDir(current.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Read while the clock and current folder are still set, because log_file_name depends on
    // them.
    const bool written = QFileInfo(log_file_name(slot)).isFile();
    drop_pending_log(slot);
    set_clock_source(nullptr);
    QDir::setCurrent(saved_current);

    EXPECT_TRUE(left_in_current.isEmpty()) << left_in_current.join(u',').toStdString();
    EXPECT_TRUE(log_file_name(slot).startsWith(default_folder() + u'/')) << log_file_name(slot).toStdString();
    EXPECT_TRUE(written);
}

} // namespace
