/*
 * Tests the checksummed text file format. save_text_file writes each character as one byte, then
 * the 0x1A mark, then a signed decimal 32-bit checksum. load_text_file and decode_text_file return
 * the text only when all three parts match, and give an empty result otherwise. Read and write
 * failures go to the file error handler, which captured_file_errors redirects into a list for as
 * long as the fixture lives; damaged content reads as empty without any message. The last test
 * checks that the cfg helpers place files under the work folder.
 */
#include "files/cfg_text_file.h"
#include "files/file_error_report.h"
#include "files/text_file.h"
#include "files/work_dirs.h"
#include "support/temp_data_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns empty bytes when the file cannot be opened, so a missing file compares equal to an empty
// one.
QByteArray read_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT in a void helper only leaves the helper, and the calling test keeps running.
void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Collects what would be shown to the operator.
class captured_file_errors {
public:
    // Installs a handler that appends each message. The destructor puts back an empty handler, so
    // no later test writes into a destroyed object.
    captured_file_errors()
    {
        set_file_error_handler([this](const QString& m) { messages.append(m); });
    }
    ~captured_file_errors() { set_file_error_handler({}); }
    QStringList messages;
};

class TextFile : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    captured_file_errors errors;
};

TEST_F(TextFile, AbcIsItsBytesTheMarkAndTheDecimalChecksumOnly)
{
    // (0x61 ^ 0x6155) + (0x62 ^ 0x6155) + (0x63 ^ 0x6155) = 24884 + 24887 + 24886
    ASSERT_TRUE(save_text_file(path("abc.cfg"), u"abc"));
    // Each character adds its code XORed with 0x6155, and the sum is written in decimal after the
    // mark.
    EXPECT_EQ(read_bytes(path("abc.cfg")), QByteArray("abc\x1A" "74657"));
    EXPECT_EQ(load_text_file(path("abc.cfg")), "abc");
}

TEST_F(TextFile, EmptyTextIsJustTheMarkAndZero)
{
    ASSERT_TRUE(save_text_file(path("empty.cfg"), u""));
    // No characters give a sum of 0.
    EXPECT_EQ(read_bytes(path("empty.cfg")), QByteArray("\x1A" "0"));
}

TEST_F(TextFile, CharactersAreStoredAsLatin1Bytes)
{
    const QString text = QString::fromUtf8("Ölmühle ÿ\x01");
    ASSERT_TRUE(save_text_file(path("latin1.cfg"), text));
    EXPECT_TRUE(read_bytes(path("latin1.cfg")).startsWith("\xD6lm\xFChle \xFF\x01\x1A"));
    EXPECT_EQ(load_text_file(path("latin1.cfg")), text);
}

TEST_F(TextFile, CharacterAboveLatin1KeepsOnlyItsLowByteAndFailsOnReading)
{
    // U+20AC is stored as 0xAC but summed as 0x20AC: the file reads as missing.
    ASSERT_TRUE(save_text_file(path("euro.cfg"), u"a\u20ACb"));
    EXPECT_EQ(read_bytes(path("euro.cfg")).left(4), QByteArray("a\xAC" "b\x1A"));
    EXPECT_EQ(load_text_file(path("euro.cfg")), "");
}

TEST_F(TextFile, NegativeChecksumRoundTrips)
{
    // 100000 * (0x61 ^ 0x6155) = 2488400000, which wraps to -1806567296.
    const QString text(100000, u'a');
    // The sum is kept in 32 bits and wraps, and the negative value is written with its minus sign.
    ASSERT_EQ(text_file_checksum(text), -1806567296);
    ASSERT_TRUE(save_text_file(path("long.cfg"), text));
    EXPECT_TRUE(read_bytes(path("long.cfg")).endsWith("a\x1A-1806567296"));
    EXPECT_EQ(load_text_file(path("long.cfg")), text);
}

TEST_F(TextFile, DamagedContentReadsAsMissing)
{
    // 4295041953 is 2^32 + 74657, so it would wrap to the right sum, yet it is still refused.
    const struct { const char* what; QByteArray bytes; } cases[] = {
        {"one character changed", QByteArray("abd\x1A" "74657")},
        {"no mark", QByteArray("abc74657")},
        {"no digits", QByteArray("abc\x1A")},
        {"text after the digits", QByteArray("abc\x1A" "74657x")},
        {"blank after the digits", QByteArray("abc\x1A" "74657 ")},
        {"blank before the digits", QByteArray("abc\x1A" " 74657")},
        {"second mark", QByteArray("abc\x1A" "74657\x1A")},
        {"checksum beyond 32 bits", QByteArray("abc\x1A" "4295041953")},
        {"empty file", QByteArray()},
    };
    for (const auto& c : cases) {
        write_bytes(path("damaged.cfg"), c.bytes);
        EXPECT_EQ(decode_text_file(c.bytes), std::nullopt) << c.what;
        EXPECT_EQ(load_text_file(path("damaged.cfg")), "") << c.what;
    }
    EXPECT_TRUE(errors.messages.isEmpty()) << "damage is not an I/O error";
}

TEST_F(TextFile, SignedChecksumDigitsAreAccepted)
{
    // A leading plus sign, or a minus sign before zero, is read as a valid checksum.
    EXPECT_EQ(decode_text_file(QByteArray("abc\x1A+74657")), QString("abc"));
    EXPECT_EQ(decode_text_file(QByteArray("\x1A-0")), QString(""));
}

TEST_F(TextFile, MissingFileIsEmptyWithoutMessage)
{
    EXPECT_EQ(load_text_file(path("none.cfg")), "");
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(TextFile, UnreadableFileIsEmptyAndReported)
{
    // A folder bearing the file's name exists but cannot be read as a file. Unlike a missing file,
    // this counts as an I/O error with one message.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.cfg"));
    EXPECT_EQ(load_text_file(path("folder.cfg")), "");
    EXPECT_EQ(errors.messages.size(), 1);
}

TEST_F(TextFile, WriteIntoMissingFolderFailsAndIsReported)
{
    EXPECT_FALSE(save_text_file(path("no/such/folder.cfg"), u"abc"));
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_FALSE(errors.messages[0].isEmpty());
}

TEST_F(TextFile, SettingsFolderFilesLiveUnderTheWorkFolder)
{
    temp_data_home home;
    // cfg_dir is a global given with a backslash. The expected path shows it becomes two nested
    // folders under the temporary data home.
    cfg_dir = "Dravik\\Quil_Cfg";
    ASSERT_TRUE(make_work_dir(cfg_dir, "QConfig"));

    ASSERT_TRUE(save_cfg_text(LAST_PATH_FILE_NAME, u"/home/op/logs\\"));
    const QString on_disk = home.path() + "/Dravik/Quil_Cfg/last_path.cfg";
    EXPECT_EQ(cfg_file_path(LAST_PATH_FILE_NAME), on_disk);
    EXPECT_EQ(load_text_file(on_disk), "/home/op/logs\\");
    EXPECT_EQ(load_cfg_text(LAST_PATH_FILE_NAME), "/home/op/logs\\");
    // Clears the global so that later tests do not inherit this folder.
    cfg_dir.clear();
}

}  // namespace
