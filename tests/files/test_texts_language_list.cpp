/*
 * Tests how language packs are found, listed and loaded. find_language_packs searches the start
 * folder and then the installed pack folder, keeps at most five names with their files in
 * common_setup.lng_config, loads the first pack that reads into curr_texts and logs failures to
 * init_log. select_language, switch_language, remove_language and choose_start_language then work
 * on that list. The fixture resets the config, the log, the texts and the start folder around
 * every test, because all of these are globals.
 */
#include "files/init_log.h"
#include "files/language_list.h"
#include "files/language_pack.h"
#include "model/common_data.h"
#include "support/language_pack_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace {

TEST(LanguageName, IsThePartBeforeTheFirstUnderscoreOrDot)
{
    // An underscore wins over a dot, so "a.b_c" keeps "a.b". A leading underscore gives an empty
    // name, and a name with neither is kept whole.
    const struct { QString file, name; } cases[] = {
        {"Englisch_v2.lngpack", "Englisch"},
        {"Deutsch.lngpack", "Deutsch"},
        {"a.b_c.lngpack", "a.b"},
        {"_x.lngpack", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(language_name(c.file), c.name) << c.file.toStdString();
}

class LanguageList : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A reference into the global, so assigning to cfg changes what the code under test reads.
    t_lng_config& cfg = common_setup.lng_config;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Points the search at the temporary folder holding this test's packs.
        start_dir = dir.path();
        cfg = t_lng_config{};
        init_log.clear();
        reset_texts();
        app_title.clear();
    }
    void TearDown() override
    {
        cfg = t_lng_config{};
        init_log.clear();
        reset_texts();
        start_dir.clear();
    }
    // A valid pack whose application title (row 0) is `title`.
    void add_pack(const QString& file, const QString& title)
    {
        ASSERT_TRUE(write_bytes(dir.filePath(file), pack_bytes(pack_lines(sample_pack_texts(title)))));
    }
    void add_bad_pack(const QString& file)
    {
        // Too short to be a pack, so reading it fails and logs a caption count mismatch.
        ASSERT_TRUE(write_bytes(dir.filePath(file), QByteArray("\xFF\xFE" "b\0a\0d\0", 8)));
    }
    // Lists the files as the start-up search would have, in this order.
    void list(std::initializer_list<QString> files)
    {
        // Fills the list directly, without any search or load, and starts the count at zero.
        cfg.lng_cnt = 0;
        for (const QString& f : files) {
            cfg.lng_name[cfg.lng_cnt] = language_name(f);
            cfg.lng_file[cfg.lng_cnt] = f;
            ++cfg.lng_cnt;
        }
    }
    QStringList listed_names() const
    {
        QStringList names;
        for (int i = 0; i < cfg.lng_cnt; ++i)
            names += cfg.lng_name[i];
        return names;
    }
};

TEST_F(LanguageList, NoPackKeepsTheBuiltInTexts)
{
    // A .txt file is not taken as a pack. Exactly one log line is written, and the texts stay the
    // built-in ones.
    add_pack("Deutsch.txt", "not a pack name");
    find_language_packs();
    EXPECT_EQ(cfg.lng_cnt, 0);
    EXPECT_EQ(init_log, "language pack file not found\r\n");
    EXPECT_EQ(curr_texts, built_in_texts());
}

TEST_F(LanguageList, SixPacksListFiveAndTheFirstSuppliesTheTexts)
{
    const QStringList names = {"Englisch", "Deutsch", "Polski", "Cesky", "Magyar", "Dansk"};
    for (const QString& n : names)
        add_pack(n + "_v1.lngpack", n);
    find_language_packs();
    // Six packs yield five entries. Which five is not checked, only that they are distinct and
    // that each file fits its name. Since each pack's title is its name, row 0 names the first
    // entry.
    ASSERT_EQ(cfg.lng_cnt, 5);
    const QStringList listed = listed_names();
    EXPECT_EQ(std::set<QString>(listed.begin(), listed.end()).size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(names.contains(cfg.lng_name[i]));
        EXPECT_EQ(cfg.lng_file[i], cfg.lng_name[i] + "_v1.lngpack");
    }
    EXPECT_EQ(curr_texts[0], cfg.lng_name[0]);
    EXPECT_TRUE(init_log.isEmpty());
}

TEST_F(LanguageList, UnreadablePacksInFrontOfTheFirstGoodOneLeaveTheList)
{
    add_bad_pack("Bad1.lngpack");
    add_bad_pack("Bad2.lngpack");
    add_bad_pack("Bad3.lngpack");
    add_pack("Good.lngpack", "Good");
    find_language_packs();
    ASSERT_GE(cfg.lng_cnt, 1);
    EXPECT_EQ(cfg.lng_file[0], "Good.lngpack");
    EXPECT_EQ(curr_texts[0], "Good");
    // Every bad pack that was tried before the good one logged one line.
    const int tried_bad = 4 - cfg.lng_cnt;
    EXPECT_EQ(init_log, QString("Language file read failed! Captions count mismatch!\r\n").repeated(tried_bad));
}

TEST_F(LanguageList, OnlyBadPacksLeaveAnEmptyListAndTheBuiltInTexts)
{
    add_bad_pack("Bad1.lngpack");
    add_bad_pack("Bad2.lngpack");
    find_language_packs();
    EXPECT_EQ(cfg.lng_cnt, 0);
    EXPECT_EQ(curr_texts, built_in_texts());
    // One log line for each bad pack.
    EXPECT_EQ(init_log.count("\r\n"), 2);
}

TEST_F(LanguageList, RemoveShiftsTheLaterEntriesDown)
{
    list({"A.lngpack", "B.lngpack", "C.lngpack", "D.lngpack", "E.lngpack"});
    remove_language(1);
    EXPECT_EQ(cfg.lng_cnt, 4);
    EXPECT_EQ(listed_names(), QStringList({"A", "C", "D", "E"}));
    EXPECT_EQ(cfg.lng_file[1], "C.lngpack");
    remove_language(3);
    EXPECT_EQ(listed_names(), QStringList({"A", "C", "D"}));
    // Indexes outside the list are ignored.
    remove_language(3);    // beyond the list: nothing happens
    remove_language(-1);
    EXPECT_EQ(listed_names(), QStringList({"A", "C", "D"}));
}

TEST_F(LanguageList, SelectLoadsTheFirstEntryOfThatName)
{
    add_pack("Deutsch_a.lngpack", "first");
    add_pack("Deutsch_b.lngpack", "second");
    add_pack("Englisch.lngpack", "english");
    list({"Englisch.lngpack", "Deutsch_a.lngpack", "Deutsch_b.lngpack"});
    // Of the two Deutsch entries, the first listed one is loaded.
    EXPECT_TRUE(select_language("Deutsch"));
    EXPECT_EQ(curr_texts[0], "first");
    EXPECT_EQ(cfg.curr_lng, "Deutsch");
    EXPECT_FALSE(select_language("deutsch"));   // names match exactly
    EXPECT_FALSE(select_language("Polski"));
    // Failed selections leave the loaded texts and the list as they were.
    EXPECT_EQ(curr_texts[0], "first");
    EXPECT_EQ(cfg.lng_cnt, 3);
}

TEST_F(LanguageList, SelectRemovesAPackThatFails)
{
    add_pack("Englisch.lngpack", "english");
    add_bad_pack("Deutsch.lngpack");
    list({"Englisch.lngpack", "Deutsch.lngpack"});
    cfg.curr_lng = "Englisch";
    // The failing pack is removed from the list. The stored language stays, and no pack texts were
    // loaded.
    EXPECT_FALSE(select_language("Deutsch"));
    EXPECT_EQ(listed_names(), QStringList({"Englisch"}));
    EXPECT_EQ(cfg.curr_lng, "Englisch");
    EXPECT_EQ(curr_texts, built_in_texts());
}

TEST_F(LanguageList, StartChoiceTakesTheStoredLanguageThenEnglischThenTheFirst)
{
    add_pack("Polski.lngpack", "polski");
    add_pack("Englisch.lngpack", "english");
    add_pack("Deutsch.lngpack", "deutsch");
    add_bad_pack("Cesky.lngpack");

    struct choice { const char* stored; std::initializer_list<QString> files; QString curr_lng, title; };
    // The stored language is used if it loads, then Englisch, then the pack already loaded from
    // the first entry. A stored pack that fails to read counts as absent.
    const choice cases[] = {
        {"Deutsch", {"Polski.lngpack", "Englisch.lngpack", "Deutsch.lngpack"}, "Deutsch", "deutsch"},
        {"Magyar", {"Polski.lngpack", "Englisch.lngpack", "Deutsch.lngpack"}, "Englisch", "english"},
        {"Cesky", {"Polski.lngpack", "Cesky.lngpack", "Englisch.lngpack"}, "Englisch", "english"},
        {"Magyar", {"Polski.lngpack", "Deutsch.lngpack"}, "Polski", "polski"},
    };
    for (const choice& c : cases) {
        SCOPED_TRACE(c.stored);
        list(c.files);
        // Loads the first entry as start-up would have, so the last case shows that this pack is
        // kept.
        ASSERT_TRUE(read_lng_file(lng_pack_path(0)));   // start-up loaded the first pack
        cfg.curr_lng = c.stored;
        choose_start_language();
        EXPECT_EQ(cfg.curr_lng, c.curr_lng);
        EXPECT_EQ(curr_texts[0], c.title);
        EXPECT_EQ(app_title, c.title);
    }
}

TEST_F(LanguageList, WithOnePackTheStoredNameStaysAndItsTextsAreUsed)
{
    add_pack("Deutsch.lngpack", "deutsch");
    find_language_packs();
    ASSERT_EQ(cfg.lng_cnt, 1);
    cfg.curr_lng = "Magyar";
    // With a single pack, the stored name is kept even though no pack has it.
    choose_start_language();
    EXPECT_EQ(cfg.curr_lng, "Magyar");
    EXPECT_EQ(curr_texts[0], "deutsch");
}

TEST_F(LanguageList, SwitchingKeepsAFailingPackInTheList)
{
    add_pack("Englisch.lngpack", "english");
    add_bad_pack("Deutsch.lngpack");
    list({"Englisch.lngpack", "Deutsch.lngpack"});
    EXPECT_TRUE(switch_language(0));
    EXPECT_EQ(cfg.curr_lng, "Englisch");
    // Unlike select_language, a failed switch keeps the pack listed and leaves the previous texts
    // and name in place. Index 2 lies beyond the list.
    EXPECT_FALSE(switch_language(1));
    EXPECT_EQ(cfg.curr_lng, "Englisch");
    EXPECT_EQ(cfg.lng_cnt, 2);
    EXPECT_EQ(curr_texts[0], "english");
    EXPECT_EQ(init_log, "Language file read failed! Captions count mismatch!\r\n");
    EXPECT_FALSE(switch_language(2));
}

TEST_F(LanguageList, PacksAreFoundInTheStartFolderNotTheCurrentOne)
{
    add_pack("Deutsch.lngpack", "deutsch");
    QTemporaryDir elsewhere;
    const QString old_cwd = QDir::currentPath();
    // The working directory is moved away to show that the search uses start_dir. It is put back
    // right after the call.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    find_language_packs();
    QDir::setCurrent(old_cwd);
    EXPECT_EQ(cfg.lng_cnt, 1);
    EXPECT_EQ(curr_texts[0], "deutsch");
}

}

// The installed program finds the packs shipped in its data folder when the
// start folder (the operator's home, for a program started from the menu)
// holds none, and a pack in the start folder still comes first.
class InstalledPackFolder : public LanguageList {
protected:
    QTemporaryDir installed;
    // Set when the fixture is built, before SetUp changes the folder, so TearDown restores the
    // original one.
    QString saved = installed_pack_dir();

    void SetUp() override
    {
        LanguageList::SetUp();
        ASSERT_TRUE(installed.isValid());
        set_installed_pack_dir(installed.path());
    }
    void TearDown() override
    {
        set_installed_pack_dir(saved);
        LanguageList::TearDown();
    }
    void add_installed_pack(const QString& file, const QString& title)
    {
        ASSERT_TRUE(write_bytes(installed.filePath(file), pack_bytes(pack_lines(sample_pack_texts(title)))));
    }
};

TEST_F(InstalledPackFolder, PacksOfTheDataFolderFollowThoseOfTheStartFolder)
{
    add_installed_pack("Deutsch.lngpack", "installed");
    // The template file in that folder is not listed and adds nothing to the log.
    ASSERT_TRUE(write_lng_template(installed.filePath(LNG_TEMPLATE_NAME)));   // not a pack
    find_language_packs();
    ASSERT_EQ(cfg.lng_cnt, 1);
    EXPECT_EQ(cfg.lng_name[0], "Deutsch");
    EXPECT_EQ(lng_pack_path(0), QDir(installed.path()).absoluteFilePath("Deutsch.lngpack"));
    EXPECT_EQ(curr_texts[0], "installed");
    EXPECT_EQ(init_log, "");

    add_pack("Polski.lngpack", "local");
    find_language_packs();
    // Packs in the start folder come before the installed ones, and the first of them supplies the
    // texts.
    EXPECT_EQ(listed_names(), QStringList({"Polski", "Deutsch"}));
    EXPECT_EQ(curr_texts[0], "local");
    ASSERT_TRUE(select_language("Deutsch"));
    EXPECT_EQ(curr_texts[0], "installed");
}

TEST_F(InstalledPackFolder, SameFolderAsTheStartFolderIsListedOnce)
{
    // With both folders the same, the pack is found only once.
    set_installed_pack_dir(dir.path());
    add_pack("Deutsch.lngpack", "only");
    find_language_packs();
    EXPECT_EQ(listed_names(), QStringList({"Deutsch"}));
}
