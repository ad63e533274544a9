// The archive reader: each measured quantity from a small log file, the bad
// lines it leaves out, and the raw count through the display filters with the restart at
// gaps in the file.

#include "chart/archive_reader.h"
#include "chart/raw_filter.h"
#include "files/log_gzip.h"
#include "files/log_line.h"
#include "files/log_upkeep.h"
#include "model/common_data.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int CH = 5;

QByteArray line(uint32_t index, int16_t temp, uint32_t raw, float cal)
{
    QByteArray text(LOG_LINE_LEN, '?');
    encode_log_line(text.data(), index, static_cast<uint16_t>(temp), raw, std::bit_cast<uint32_t>(cal));
    return text + "\r\n";
}

// A day as the first compressed days were kept, made here from the layout's
// description: the columns (byte j of line r at j * lines + r) in one gzip
// member whose header's extra field holds the subfield "QL" with the line
// length.
QByteArray one_member_columns(const QByteArray& text)
{
    const qsizetype lines = text.size() / LOG_LINE_STRIDE;
    QByteArray columns(text.size(), '\0');
    for (qsizetype r = 0; r < lines; ++r)
        for (qsizetype j = 0; j < LOG_LINE_STRIDE; ++j)
            columns[j * lines + r] = text[r * LOG_LINE_STRIDE + j];
    unsigned char extra[] = {'Q', 'L', 1, 0, LOG_LINE_STRIDE};
    gz_header header{};
    header.extra = extra;
    header.extra_len = sizeof extra;
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    EXPECT_EQ(deflateSetHeader(&z, &header), Z_OK);
    QByteArray out(qsizetype(deflateBound(&z, uLong(columns.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(columns.data());
    z.avail_in = uInt(columns.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

class ArchiveReader : public ::testing::Test {
protected:
    void SetUp() override { chan() = t_dsp_chan{}; }
    void TearDown() override { chan() = t_dsp_chan{}; }

    static t_dsp_chan& chan() { return common_setup.dsp_chan_arch[CH]; }
    static const t_arch_stat& arch() { return m_stat.arch_stat[CH]; }
    static bool empty_at(int index) { return is_empty_cal(arch().smp_tab[index]); }

    QString write(const QByteArray& content)
    {
        const QString path = tmp.filePath(QString("a%1.qlog").arg(count++));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    log_read_code load(int meas_mode, const QByteArray& content)
    {
        chan().active = true;
        chan().meas_mode = meas_mode;
        return load_archive(write(content), CH);
    }

    QTemporaryDir tmp;
    int count = 0;
};

// Lines of a small day: slot 9 the example line, then inputs switched on one
// by one, a negative and a positive temperature, flag bits above the count.
QByteArray small_day()
{
    return line(9, -125, 1000, 12.5f) + line(10, -1, 0x10000000u | 2000, 0.25f) + "\r\n"
           + line(12, 0, 0x20000000u | 0x100000 | 3000, -1.5f) + line(200, 2047, 0x40000000u | 4000, 99.0f)
           + line(432000, -2048, 0x80000000u | 0xFFFFE, 1e6f);
}

TEST_F(ArchiveReader, LoadsEachQuantityOfASmallDay)
{
    const int lines_at[] = {9, 10, 12, 200, 432000};
    const struct {
        const char* what;
        int meas_mode;
        std::vector<float> values;
    } cases[] = {
        {"scaled value", 0, {12.5f, 0.25f, -1.5f, 99.0f, 1e6f}},
        {"raw count, unfiltered", 1, {1000, 2000, 3000, 4000, 0xFFFFE}},
        {"temperature", 2, {-12.5f, -0.1f, 0.0f, 204.7f, -204.8f}},
        {"digital input 1", 3, {0, 1, 0, 0, 0}},
        {"digital input 2", 4, {0, 0, 1, 0, 0}},
        {"digital input 3", 5, {0, 0, 0, 1, 0}},
        {"digital input 4", 6, {0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(load(c.meas_mode, small_day()), LOGRD_OK) << c.what;
        EXPECT_EQ(arch().meas_idx, c.meas_mode);
        EXPECT_FALSE(arch().load_file.isEmpty());
        for (size_t k = 0; k < std::size(lines_at); ++k)
            EXPECT_EQ(arch().smp_tab[lines_at[k]], c.values[k]) << c.what << ", slot " << lines_at[k];
        for (int empty : {0, 8, 11, 13, 199, 431999})
            EXPECT_TRUE(empty_at(empty)) << c.what << ", slot " << empty;
    }
}

TEST_F(ArchiveReader, ReloadEmptiesTheTableFirst)
{
    ASSERT_EQ(load(0, line(5, 0, 0, 1.0f) + line(6, 0, 0, 2.0f)), LOGRD_OK);
    ASSERT_EQ(load(0, line(6, 0, 0, 3.0f)), LOGRD_OK);
    EXPECT_TRUE(empty_at(5));
    EXPECT_EQ(arch().smp_tab[6], 3.0f);
}

// Every bad line is left out and counted, the channel loads the rest. A line
// counts as good as the start-up reader counts it: all four fields, not only
// the quantity's.
TEST_F(ArchiveReader, SkipsEachBadLineAndCountsIt)
{
    const QByteArray good = line(9, -125, 1000, 12.5f);
    const QByteArray next = line(11, 0, 7, 7.0f);
    const struct {
        const char* what;
        int meas_mode;
        QByteArray content;
        t_log_scan scan;
    } cases[] = {
        {"empty file", 0, "", {}},
        {"blank lines of every kind", 0, "\r\n\n" + good + "\r\r\n\n" + line(10, 0, 0, 1.0f), {}},
        {"last line without line end", 1, good + "0000A000000003E841480000", {}},
        {"trailing blanks", 0, good + "00009F83000003E841480000  \r\n" + next, {1, LOGRD_LENGTH}},
        {"too short", 0, good + "0000A000000003E84148000\r\n" + next, {1, LOGRD_LENGTH}},
        {"short line, field of the quantity missing", 2, "0000A\r\n" + next, {1, LOGRD_LENGTH}},
        {"index not hexadecimal", 0, good + "0000X000000003E841480000\r\n" + next, {1, LOGRD_INDEX}},
        {"index with a byte above 127", 0, "0000\xC3" "000000003E841480000\r\n" + next, {1, LOGRD_INDEX}},
        {"scaled value not hexadecimal", 0, "0000A00000000000414800G0\r\n" + next, {1, LOGRD_CAL}},
        {"raw field not hexadecimal", 1, "0000A0000000-00041480000\r\n" + next, {1, LOGRD_RAW}},
        {"digital inputs read the raw field", 4, "0000A0000000-00041480000\r\n" + next, {1, LOGRD_RAW}},
        {"temperature not hexadecimal", 2, "0000A0Z0000003E841480000\r\n" + next, {1, LOGRD_TEMP}},
        {"another field damaged", 1, "0000A000000003E8XXXXXXXX\r\n" + next, {1, LOGRD_CAL}},
        {"index 432000 is the last slot", 0, "69780000000000003F800000\r\n", {}},
        {"index 432001", 0, good + "69781000000000003F800000\r\n" + next, {1, LOGRD_INDEX_RANGE}},
        {"index 432001, filtered", 1, good + "69781000000000003F800000\r\n" + next, {1, LOGRD_INDEX_RANGE}},
        {"slot repeated", 0, good + next + line(11, 0, 0, 9.0f), {1, LOGRD_ORDER}},
        {"slot goes back", 1, good + next + line(10, 0, 0, 9.0f), {1, LOGRD_ORDER}},
        {"a run of NUL bytes", 0, good + QByteArray(700, '\0') + "\r\n" + next, {1, LOGRD_LENGTH}},
    };
    for (const auto& c : cases) {
        chan().active = true;
        chan().meas_mode = c.meas_mode;
        t_log_scan scan{99, LOGRD_UNREADABLE};
        EXPECT_EQ(load_archive(write(c.content), CH, nullptr, &scan), LOGRD_OK) << c.what;
        EXPECT_EQ(scan, c.scan) << c.what;
        EXPECT_FALSE(arch().load_file.isEmpty()) << c.what;
        if (c.content.contains(next)) {
            EXPECT_FALSE(empty_at(11)) << c.what << ": the line after the bad one";
        }
    }
}

TEST_F(ArchiveReader, ReadingGoesOnAfterABadLine)
{
    t_log_scan scan;
    chan().meas_mode = 0;
    EXPECT_EQ(load_archive(write(line(1, 0, 0, 1.0f) + "00002000000000003F80\r\n" + line(3, 0, 0, 3.0f)
                                 + line(2, 0, 0, 2.0f)),
                           CH, nullptr, &scan),
              LOGRD_OK);
    EXPECT_EQ(arch().smp_tab[1], 1.0f);
    EXPECT_TRUE(empty_at(2)) << "neither the cut line nor the one that goes back";
    EXPECT_EQ(arch().smp_tab[3], 3.0f);
    EXPECT_EQ(scan, (t_log_scan{2, LOGRD_LENGTH}));
    EXPECT_FALSE(arch().load_file.isEmpty());
}

TEST_F(ArchiveReader, UnreadableFileGivesCodeSevenWithTheSystemMessage)
{
    chan().meas_mode = 0;
    for (const QString& path : {tmp.filePath("missing.qlog"), tmp.path()}) {
        QString error;
        EXPECT_EQ(load_archive(path, CH, &error), LOGRD_UNREADABLE) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(arch().load_file.isEmpty());
        EXPECT_TRUE(empty_at(0));
    }
}

TEST_F(ArchiveReader, RawCountsPassTheChannelFilters)
{
    chan().filt_pt = 10;   // Pt1 over 5 samples
    QByteArray day;
    const uint32_t raws[] = {0, 0, 1000, 1000, 1000, 1000, 1000};
    for (uint32_t i = 0; i < std::size(raws); ++i)
        day += line(100 + i, 0, 0x30000000u | raws[i], 0.0f);
    ASSERT_EQ(load(1, day), LOGRD_OK);
    const float expected[] = {0, 0, 200, 360, 488, 590, 672};
    for (uint32_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(arch().smp_tab[100 + i], expected[i]) << "slot " << 100 + i;
}

TEST_F(ArchiveReader, GapOfMoreThanTwoSlotsRestartsTheFilter)
{
    chan().filt_pt = 10;
    const struct {
        const char* what;
        uint32_t next;
        float value;
    } cases[] = {
        {"next slot", 3, 1200},
        {"one slot missing", 4, 1200},
        {"two lines_at missing", 5, 2000},
        {"long gap", 1000, 2000},
    };
    for (const auto& c : cases) {
        // steady at 1000, then 2000 after the gap: restarted it starts at 2000
        const QByteArray day = line(0, 0, 1000, 0) + line(1, 0, 1000, 0) + line(2, 0, 1000, 0)
                               + line(c.next, 0, 2000, 0);
        ASSERT_EQ(load(1, day), LOGRD_OK) << c.what;
        EXPECT_EQ(arch().smp_tab[c.next], c.value) << c.what;
    }
}

TEST_F(ArchiveReader, RawDayMatchesTheFilterLineByLine)
{
    // Several thousand lines with gaps of every size, flag bits and empty raw
    // counts, through all three filters: the table holds what filter_raw gives
    // line by line with the restart rule.
    chan().filt_med = 4;
    chan().filt_pt = 123;
    chan().filt_screw = 7;
    std::mt19937 rng(11);
    QByteArray day;
    std::vector<std::pair<uint32_t, float>> expected;
    t_filt_state state{};
    int64_t prev = -10;
    uint32_t index = 0;
    for (int n = 0; n < 12000 && index <= 432000; ++n) {
        uint32_t raw = 0x50000000u | (300000 + rng() % 900);
        if (n % 1500 == 7)
            raw = 0xFFFFF;
        day += line(index, 0, raw, 1.0f);
        if (prev + 2 < static_cast<int64_t>(index))
            state.restart = true;
        prev = index;
        expected.emplace_back(index, static_cast<float>(filter_raw(raw & 0xFFFFF, 4, 123, state, 7)));
        const uint32_t r = rng() % 100;
        index += r < 80 ? 1 : r < 90 ? 2 : r < 95 ? 3 : 1 + rng() % 50;
    }
    ASSERT_EQ(load(1, day), LOGRD_OK);
    for (const auto& [slot, value] : expected)
        ASSERT_EQ(arch().smp_tab[slot], value) << "slot " << slot;
}

// A compressed day kept by columns is decoded from its columns; it must give
// every quantity exactly as the same day read as lines, also when a line in
// it is damaged (the whole day is then read as lines, which leave that line
// out) and across the decoder's blocks of lines.
TEST_F(ArchiveReader, ACompressedDayLoadsAsItsPlainLines)
{
    std::mt19937 rng(5);
    QByteArray whole;
    uint32_t index = 3;
    for (int n = 0; n < 7000; ++n) {
        const auto temp = static_cast<int16_t>(int(rng() % 4096) - 2048);
        const uint32_t raw = (rng() % 16) << 28 | (rng() % 4) << 24 | (rng() % 3) << 20 | (300000 + rng() % 900);
        whole += line(index, temp, raw, float(rng() % 100000) / 7.0f);
        index += rng() % 10 < 8 ? 1 : 1 + rng() % 40;
    }
    const qsizetype at = 4321 * LOG_LINE_STRIDE;   // a line in the third block
    auto changed = [&](const QByteArray& replacement) {
        QByteArray day = whole;
        day.replace(at, LOG_LINE_STRIDE, replacement);
        return day;
    };
    const struct {
        const char* what;
        QByteArray day;
        int skipped;
    } cases[] = {
        {"a whole day", whole, 0},
        {"lower-case digits", changed(whole.mid(at, LOG_LINE_STRIDE).toLower()), 0},
        {"a line with a character that is no digit", changed(whole.mid(at, LOG_LINE_STRIDE).replace(17, 1, "G")), 1},
        {"a line of NUL bytes", changed(QByteArray(LOG_LINE_LEN, '\0') + "\r\n"), 1},
        {"a slot index not above the one before", changed(line(0, 0, 1, 1.0f)), 1},
        {"a slot index beyond the day", changed(line(432001, 0, 1, 1.0f)), 1},
        {"a line with a blank for its CR", changed(whole.mid(at, LOG_LINE_LEN) + " \n"), 1},
    };
    chan().filt_med = 3;
    chan().filt_pt = 40;
    chan().filt_screw = 2;
    std::vector<float> from_lines(SMP_BUF_LEN), from_columns(SMP_BUF_LEN);
    for (const auto& c : cases) {
        const QString plain = write(c.day);
        // As the program keeps a day now, and as it kept the first ones.
        QByteArray packed;
        ASSERT_TRUE(pack_day_log(c.day, packed)) << c.what;
        const QByteArray kinds[] = {packed, one_member_columns(c.day)};
        for (const QByteArray& kind : kinds) {
            const QString gz = tmp.filePath(QString("c%1.qlog.gz").arg(count++));
            {
                QFile f(gz);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                ASSERT_EQ(f.write(kind), kind.size());
            }
            for (int mode = MEAS_SCALED; mode <= MEAS_DIN_4; ++mode) {
                SCOPED_TRACE(std::string(c.what) + (&kind == kinds ? "" : ", one member") + ", quantity "
                             + std::to_string(mode));
                chan().meas_mode = mode;
                t_log_scan scan_lines, scan_columns;
                ASSERT_EQ(load_archive_table(plain, chan(), from_lines.data(), nullptr, nullptr, &scan_lines), LOGRD_OK);
                std::fill(from_columns.begin(), from_columns.end(), 0.0f);
                ASSERT_EQ(load_archive_table(gz, chan(), from_columns.data(), nullptr, nullptr, &scan_columns),
                          LOGRD_OK);
                EXPECT_EQ(scan_columns, scan_lines);
                EXPECT_EQ(scan_lines.skipped, c.skipped);
                EXPECT_EQ(0, std::memcmp(from_lines.data(), from_columns.data(), from_lines.size() * sizeof(float)));
            }
            // Every other reader gets the day's bytes.
            QByteArray content;
            ASSERT_TRUE(read_log_file(gz, content));
            EXPECT_TRUE(content == c.day) << c.what;
        }
    }
}

// A day kept compressed (as log upkeep leaves it) loads as the plain day,
// whether the channel names the day's plain file (as a stored channel does)
// or the compressed file itself (as the file dialog lists it).
TEST_F(ArchiveReader, ACompressedDayLoadsAsThePlainDay)
{
    QByteArray day;
    for (uint32_t n = 0; n < 20000; ++n)
        day += line(n * 3, static_cast<int16_t>(int(n % 500) - 250), 0x30000000u | (150000 + (n * 7) % 90000),
                    float(n % 1000) / 10.0f);
    const QString plain = write(day);
    const QString packed = compressed_log_path(plain);
    const std::vector<int32_t> quantities{MEAS_SCALED, MEAS_RAW, MEAS_TEMP, MEAS_DIN_1};
    std::vector<std::vector<float>> before;
    for (const int32_t quantity : quantities) {
        t_dsp_chan c;
        c.meas_mode = quantity;
        before.emplace_back(SMP_BUF_LEN);
        ASSERT_EQ(load_archive_table(plain, c, before.back().data()), LOGRD_OK);
    }
    QString problem;
    ASSERT_TRUE(compress_day_log(plain, &problem)) << problem.toStdString();
    ASSERT_FALSE(QFile::exists(plain));
    ASSERT_TRUE(QFile::exists(packed));
    std::vector<float> after(SMP_BUF_LEN);
    for (const QString& path : {plain, packed})
        for (size_t q = 0; q < quantities.size(); ++q) {
            t_dsp_chan c;
            c.meas_mode = quantities[q];
            ASSERT_EQ(load_archive_table(path, c, after.data()), LOGRD_OK) << path.toStdString();
            EXPECT_EQ(0, std::memcmp(before[q].data(), after.data(), after.size() * sizeof(float)))
                << path.toStdString() << " quantity " << quantities[q];
        }
}

} // namespace
