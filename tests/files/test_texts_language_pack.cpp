/*
 * Tests the language-pack reader and writer: the checksum over text lines, the splitting of
 * decoded text into lines, UTF-16 decoding, and read_lng_file. On success read_lng_file replaces
 * every entry of curr_texts. On any failure it keeps them and appends one CR LF-ended line to
 * init_log. A pack is TEXT_ROWS text lines followed by one checksum line of eight upper-case
 * hexadecimal digits, and write_lng_template writes the same layout with a zero placeholder
 * checksum. The fixture puts back the built-in texts and empties the log around each test.
 */
#include "files/init_log.h"
#include "files/language_pack.h"
#include "support/language_pack_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(LngChecksum, XorsEachCodeWithLineIndexTimesPosition)
{
    // "abc" at line index 2: (97^2) + (98^4) + (99^6) = 99 + 102 + 101.
    const QString lines[] = {"", "", "abc"};
    EXPECT_EQ(lng_checksum(lines), 302u);
    const QString first[] = {"AB"};   // index 0: the plain sum of the codes
    EXPECT_EQ(lng_checksum(first), 131u);
    const QString wide[] = {QString(QChar(0xFFFF)), "x", QString(2, QChar(0x00E4))};
    // 0xFFFF + ('x' ^ 1) + (0xE4 ^ 2) + (0xE4 ^ 4)
    EXPECT_EQ(lng_checksum(wide), 0xFFFFu + 0x79u + 0xE6u + 0xE0u);
    // The checksum is shown as eight upper-case hexadecimal digits, padded with zeros on the left.
    EXPECT_EQ(lng_checksum_text(0xABu), "000000AB");
    EXPECT_EQ(lng_checksum_text(0xFFFFFFFFu), "FFFFFFFF");
}

TEST(LngChecksum, WrapsAt32Bits)
{
    // TEXT_ROWS lines of 4000 U+FFFF characters. The exact total is built in 64 bits and shown to
    // exceed 32 bits, and the checksum must equal its low 32 bits, so the sum wraps rather than
    // saturating or failing.
    QStringList lines;
    for (int a = 0; a < TEXT_ROWS; ++a)
        lines += QString(4000, QChar(0xFFFF));
    uint64_t expected = 0;
    for (uint64_t a = 0; a < TEXT_ROWS; ++a)
        for (uint64_t i = 1; i <= 4000; ++i)
            expected += 0xFFFFu ^ uint32_t(a * i);
    EXPECT_GT(expected, 0xFFFFFFFFull);
    EXPECT_EQ(lng_checksum(lines), uint32_t(expected));
}

TEST(LngLines, CrLfCrAndLfEachEndALine)
{
    // Every CR LF pair, lone CR and lone LF ends a line. A final terminator adds no empty line
    // after it, and empty input gives no lines at all.
    EXPECT_EQ(split_lng_lines(""), QStringList());
    EXPECT_EQ(split_lng_lines("a"), QStringList({"a"}));
    EXPECT_EQ(split_lng_lines("a\r\n"), QStringList({"a"}));
    EXPECT_EQ(split_lng_lines("a\r\nb\rc\nd"), QStringList({"a", "b", "c", "d"}));
    // LF ends "a", then the CR LF pair ends an empty line.
    EXPECT_EQ(split_lng_lines("a\n\r\nb"), QStringList({"a", "", "b"}));
    EXPECT_EQ(split_lng_lines("a\n\r"), QStringList({"a", ""}));   // LF then a lone CR
    EXPECT_EQ(split_lng_lines("\r\n\r\n"), QStringList({"", ""}));
}

TEST(LngDecode, SkipsTheByteOrderMarkOnlyAtTheStart)
{
    // Bytes are read as UTF-16 little-endian. FF FE is dropped only as the first two bytes and
    // elsewhere decodes to U+FEFF, and an odd last byte becomes the replacement character.
    EXPECT_EQ(decode_lng_text(QByteArray("\xFF\xFE" "a\0b\0", 6)), "ab");
    EXPECT_EQ(decode_lng_text(QByteArray("a\0\xFF\xFE", 4)), QString("a") + QChar(0xFEFF));
    EXPECT_EQ(decode_lng_text(QByteArray("\xE4\0\xAC\x20", 4)), QString::fromUtf8("ä€"));
    EXPECT_EQ(decode_lng_text(QByteArray("a\0b", 3)), QString("a") + QChar(QChar::ReplacementCharacter));
}

class LanguagePack : public ::testing::Test {
protected:
    QTemporaryDir dir;
    text_set before;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        reset_texts();
        curr_texts[5] = "texts in use";   // not the built-in state, to see it kept
        // before is the state that every failed read must leave behind.
        before = curr_texts;
        init_log.clear();
    }
    void TearDown() override
    {
        reset_texts();
        init_log.clear();
    }
    QString path(const QString& name = "pack.lngpack") const { return dir.filePath(name); }
    // Writes the bytes as pack.lngpack in the temporary folder and reads that file into
    // curr_texts.
    bool read_bytes(const QByteArray& bytes)
    {
        EXPECT_TRUE(write_bytes(path(), bytes));
        return read_lng_file(path());
    }
};

TEST_F(LanguagePack, AValidPackReplacesAllTexts)
{
    const text_set texts = sample_pack_texts("Deutsch");
    ASSERT_TRUE(read_bytes(pack_bytes(pack_lines(texts))));
    for (int i = 0; i < TEXT_ROWS; ++i)
        ASSERT_EQ(curr_texts[i], texts[i]) << i;
    // The sample's entry 7 carries non-ASCII characters and entry 11 is empty; both must come
    // through unchanged.
    EXPECT_EQ(curr_texts[7], "Deutsch 7|\u00e4\u00b0");
    EXPECT_TRUE(curr_texts[11].isEmpty());
    EXPECT_TRUE(init_log.isEmpty());
}

TEST_F(LanguagePack, LineEndingsAndByteOrderMarkVariantsAreRead)
{
    const QStringList lines = pack_lines(sample_pack_texts("X"));
    // Each layout gives byte-order mark, line end and final line break. All five must read the
    // same, from the first entry to the last, index 674.
    const pack_layout layouts[] = {
        {true, "\r\n", false},
        {false, "\r\n", true},
        {true, "\n", true},
        {false, "\r", true},
        {true, "\r", false},
    };
    for (const pack_layout& layout : layouts) {
        reset_texts();
        EXPECT_TRUE(read_bytes(pack_bytes(lines, layout)))
            << layout.bom << " " << layout.eol.size() << " " << layout.trailing_break;
        EXPECT_EQ(curr_texts[0], "X");
        EXPECT_EQ(curr_texts[674], "X 674");
    }
    EXPECT_TRUE(init_log.isEmpty());
}

// A checksum line whose hexadecimal digits include letters, for the
// lower-case test.
QStringList lines_with_letters_in_checksum()
{
    text_set texts = sample_pack_texts("Y");
    // Appending to text 1 changes the checksum, and the loop stops at the first checksum whose
    // digits include A to F, so lowering it really changes the line.
    for (;;) {
        QStringList lines = pack_lines(texts);
        if (lines.last() != lines.last().toLower())
            return lines;
        texts[1] += u'x';
    }
}

TEST_F(LanguagePack, BadPacksLeaveTheTextsAndLogTheReason)
{
    const QString count_line = "Language file read failed! Captions count mismatch!\r\n";
    const QString sum_line = "Language file read failed! Check sum bad!\r\n";
    const QStringList good = pack_lines(sample_pack_texts("Z"));

    QStringList short_pack = good;
    // A good pack has TEXT_ROWS text lines plus the checksum line, 676 in all. The short pack's
    // checksum is recomputed over its remaining text lines so that only the count is wrong.
    short_pack.removeAt(600);   // 675 lines
    short_pack.last() = lng_checksum_text(lng_checksum(short_pack.mid(0, TEXT_ROWS - 1)));
    QStringList long_pack = good;
    // Inserting a line shifts the later lines and so also spoils the checksum, yet the count
    // message is expected: the count is checked first.
    long_pack.insert(3, "extra");   // 677 lines
    QStringList extra_empty_line = good;
    extra_empty_line += "";         // an empty line after the checksum: 677 lines
    QStringList bad_sum = good;
    bad_sum[300] += u'!';
    QStringList lower_case = lines_with_letters_in_checksum();
    lower_case.last() = lower_case.last().toLower();
    QStringList template_sum = good;
    template_sum.last() = "00000000";
    QStringList short_sum = good;
    short_sum.last() = short_sum.last().mid(1);   // seven digits
    QStringList sum_with_blank = good;
    sum_with_blank.last() += u' ';

    // The same lines as UTF-8. Decoded as UTF-16 they do not split into the right number of lines.
    QByteArray utf8 = good.join("\r\n").toUtf8() + "\r\n";

    const struct { const char* name; QByteArray bytes; QString log; } cases[] = {
        {"675 lines", pack_bytes(short_pack), count_line},
        {"677 lines", pack_bytes(long_pack), count_line},
        {"extra empty line", pack_bytes(extra_empty_line), count_line},
        {"empty file", QByteArray(), count_line},
        {"only a byte-order mark", QByteArray("\xFF\xFE"), count_line},
        {"UTF-8", utf8, count_line},
        {"changed text", pack_bytes(bad_sum), sum_line},
        {"lower-case checksum", pack_bytes(lower_case), sum_line},
        {"template checksum", pack_bytes(template_sum), sum_line},
        {"seven digits", pack_bytes(short_sum), sum_line},
        {"blank after the checksum", pack_bytes(sum_with_blank), sum_line},
    };
    // Each case must fail, keep curr_texts exactly as before, and leave only its own message in
    // the cleared log.
    for (const auto& c : cases) {
        init_log.clear();
        EXPECT_FALSE(read_bytes(c.bytes)) << c.name;
        EXPECT_EQ(curr_texts, before) << c.name;
        EXPECT_EQ(init_log, c.log) << c.name;
    }
}

TEST_F(LanguagePack, AnUnreadableFileLeavesTheTextsAndLogsTheSystemMessage)
{
    const QString suffix = ". Language file read failed!\r\n";
    // A folder with the pack's extension cannot be read as a file, just like a missing path.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.lngpack"));
    const QString paths[] = {path("missing.lngpack"), path("folder.lngpack")};
    for (const QString& p : paths) {
        init_log.clear();
        EXPECT_FALSE(read_lng_file(p)) << p.toStdString();
        EXPECT_EQ(curr_texts, before);
        EXPECT_TRUE(init_log.endsWith(suffix)) << init_log.toStdString();
        // The log line is the system's error text, then the fixed suffix, which ends with the only
        // CR LF.
        EXPECT_GT(init_log.size(), suffix.size()) << "the system's message comes first";
        EXPECT_EQ(init_log.count("\r\n"), 1);
    }
}

TEST_F(LanguagePack, FailuresAccumulateInTheStartUpReport)
{
    init_log = "earlier problem\r\n";
    // A failure appends to init_log instead of replacing what is already there.
    EXPECT_FALSE(read_bytes(QByteArray("\xFF\xFE")));
    EXPECT_EQ(init_log, "earlier problem\r\nLanguage file read failed! Captions count mismatch!\r\n");
}

TEST_F(LanguagePack, TemplateHoldsTheActiveTextsAndAPlaceholderChecksum)
{
    const text_set texts = sample_pack_texts("Template");
    curr_texts = texts;
    const QString file = path("RUDoz_basic_lng.txt");
    ASSERT_TRUE(write_lng_template(file));

    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QStringList expected(texts.begin(), texts.end());
    expected += "00000000";
    // The template is the active texts and a line of eight zeros, written with a byte-order mark,
    // CR LF line ends and a final line break.
    EXPECT_EQ(bytes, pack_bytes(expected, {true, "\r\n", true}));

    // As written it fails the check; with the real checksum put in it is a pack.
    reset_texts();
    EXPECT_FALSE(read_lng_file(file));
    EXPECT_EQ(init_log, "Language file read failed! Check sum bad!\r\n");
    // The real checksum covers only the TEXT_ROWS text lines, not the checksum line itself.
    expected.last() = lng_checksum_text(lng_checksum(expected.mid(0, TEXT_ROWS)));
    ASSERT_TRUE(write_bytes(file, pack_bytes(expected)));
    EXPECT_TRUE(read_lng_file(file));
    EXPECT_EQ(curr_texts, texts);
}

TEST_F(LanguagePack, TemplateOfTheBuiltInTextsKeepsEveryCharacter)
{
    reset_texts();
    const text_set built_in = curr_texts;
    const QString file = path("t.txt");
    ASSERT_TRUE(write_lng_template(file));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Decoding and splitting the template must give back each built-in text unchanged, so no
    // built-in text holds a line end or a character the writer alters.
    const QStringList lines = split_lng_lines(decode_lng_text(in.readAll()));
    ASSERT_EQ(lines.size(), TEXT_ROWS + 1);
    for (int i = 0; i < TEXT_ROWS; ++i)
        EXPECT_EQ(lines[i], built_in[i]) << i;
    EXPECT_EQ(lines[TEXT_ROWS], "00000000");
}

}
