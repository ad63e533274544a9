/*
 * Tests where work folders go: app_data_dir resolves the XDG data home, and disk_path turns
 * backslash-separated folder names into slash paths. make_work_dir normalises a folder name in
 * place and creates each level of it under that home, with make_work_dirs doing this for the
 * global cfg_dir and data_dir.
 */
#include "files/app_data_dir.h"
#include "files/work_dirs.h"
#include "support/temp_data_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(AppDataDir, FollowsXdgDataHome)
{
    temp_data_home home;
    EXPECT_EQ(app_data_dir(), home.path());
    // Trailing slashes, even doubled, are dropped from the variable's value.
    qputenv("XDG_DATA_HOME", (home.path() + "//").toLocal8Bit());
    EXPECT_EQ(app_data_dir(), home.path());
}

// Unset, empty and relative values all mean ~/.local/share.
TEST(AppDataDir, DefaultsToLocalShareInHome)
{
    // HOME and XDG_DATA_HOME are saved and put back before any check runs, so every value under
    // test is taken first.
    QTemporaryDir fake_home;
    const QByteArray old_home = qgetenv("HOME");
    const bool had_xdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray old_xdg = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", fake_home.path().toLocal8Bit());
    qunsetenv("XDG_DATA_HOME");

    const QString dir = app_data_dir();
    qputenv("XDG_DATA_HOME", "");
    const QString dir_empty = app_data_dir();
    qputenv("XDG_DATA_HOME", "relative/share");
    const QString dir_relative = app_data_dir();
    qunsetenv("XDG_DATA_HOME");
    // A fresh account has no ~/.local/share yet; the work folder still comes up.
    QString cfg = "Dravik\\Quil_Cfg";
    const bool made = make_work_dir(cfg, "QConfig");

    qputenv("HOME", old_home);
    if (had_xdg)
        qputenv("XDG_DATA_HOME", old_xdg);

    EXPECT_EQ(dir, fake_home.path() + "/.local/share");
    EXPECT_EQ(dir_empty, dir);
    EXPECT_EQ(dir_relative, dir);
    EXPECT_TRUE(made);
    EXPECT_TRUE(QFileInfo(fake_home.path() + "/.local/share/Dravik/Quil_Cfg").isDir());
}

TEST(AppDataDir, DiskPathUsesSlashes)
{
    EXPECT_EQ(disk_path("\\Dravik\\Quil_Cfg\\DODureva.cfg"), "/Dravik/Quil_Cfg/DODureva.cfg");
}

TEST(WorkDirs, NormalisesAndCreatesEveryLevel)
{
    const struct { QString in, fallback, out; } cases[] = {
        {"Dravik\\Quil_Cfg", "QConfig", "\\Dravik\\Quil_Cfg"},
        {"\\Dravik\\Quil_Cfg\\", "QConfig", "\\Dravik\\Quil_Cfg"},
        {"Quil", "QConfig", "\\Quil"},
        {"A\\B\\C", "QConfig", "\\A\\B\\C"},
        {"", "QConfig", "\\Dravik\\QConfig"},
        {"\\", "Quil_Data", "\\Dravik\\Quil_Data"},
        {"\\\\", "Quil_Data", "\\Dravik\\Quil_Data"},
    };
    for (const auto& c : cases) {
        temp_data_home home;
        QString folder = c.in;
        EXPECT_TRUE(make_work_dir(folder, c.fallback)) << c.in.toStdString();
        EXPECT_EQ(folder, c.out) << c.in.toStdString();
        // disk_path of the normalised name, appended to the data home, must be an existing folder.
        EXPECT_TRUE(QFileInfo(home.path() + disk_path(c.out)).isDir()) << c.in.toStdString();
    }
}

TEST(WorkDirs, ExistingFolderIsKept)
{
    temp_data_home home;
    ASSERT_TRUE(QDir(home.path()).mkpath("Dravik/Quil_Cfg"));
    QFile marker(home.path() + "/Dravik/Quil_Cfg/keep");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    QString folder = "Dravik\\Quil_Cfg";
    EXPECT_TRUE(make_work_dir(folder, "QConfig"));
    // An existing folder is neither an error nor emptied.
    EXPECT_TRUE(marker.exists());
}

TEST(WorkDirs, BlockedLevelFailsAndKeepsTheNormalisedName)
{
    temp_data_home home;
    QFile blocker(home.path() + "/Dravik");   // a file where a folder must go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QString folder = "\\Dravik\\Quil_Cfg\\";
    EXPECT_FALSE(make_work_dir(folder, "QConfig"));
    // On failure the name is left trimmed of its outer backslashes, without the leading one that a
    // success adds.
    EXPECT_EQ(folder, "Dravik\\Quil_Cfg");
    // ensure_dir also fails when a file holds the folder's name.
    EXPECT_FALSE(ensure_dir("Dravik"));
}

TEST(WorkDirs, StartUpCreatesSettingsAndDataFolders)
{
    temp_data_home home;
    cfg_dir = "";                   // text table gave no name: fallback
    data_dir = "Dravik\\Quil_Data";
    EXPECT_TRUE(make_work_dirs());
    EXPECT_EQ(cfg_dir, "\\Dravik\\QConfig");
    EXPECT_EQ(data_dir, "\\Dravik\\Quil_Data");
    EXPECT_TRUE(QFileInfo(home.path() + "/Dravik/QConfig").isDir());
    EXPECT_TRUE(QFileInfo(home.path() + "/Dravik/Quil_Data").isDir());
    // The globals are cleared so that later tests start without them.
    cfg_dir.clear();
    data_dir.clear();
}

}  // namespace
