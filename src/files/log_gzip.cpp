#include "files/log_gzip.h"

#include "files/log_columns.h"
#include "files/log_line.h"
#include "files/whole_file.h"

#include <QFile>
#include <QFileInfo>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {

// gzip's wrapper for deflateInit2 / inflateInit2.
constexpr int GZIP_WINDOW = 15 + 16;

bool is_gzip(QByteArrayView bytes)
{
    return bytes.size() >= 2 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b;
}

}

QString compressed_log_path(const QString& plain_path)
{
    return plain_path + QLatin1String(COMPRESSED_LOG_SUFFIX);
}

bool gzip_bytes(QByteArrayView in, QByteArray& out, int level, gz_header* header)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, GZIP_WINDOW, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    if (header && deflateSetHeader(&z, header) != Z_OK) {
        deflateEnd(&z);
        return false;
    }
    out.resize(qsizetype(deflateBound(&z, uLong(in.size()))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

namespace {

// The gzip header's extra field that marks a day stored by columns: the
// subfield "QL" holding the record length.
constexpr char COLUMNS_ID1 = 'Q';
constexpr char COLUMNS_ID2 = 'L';
// The subfield "QM": one byte, 1 when every line was as the program writes
// it (log_columns.h), then the compressed sizes of the members after the
// first, four bytes each, least significant first.
constexpr char MEMBERS_ID1 = 'Q';
constexpr char MEMBERS_ID2 = 'M';

bool whole_records(QByteArrayView text)
{
    if (text.isEmpty() || text.size() % LOG_LINE_STRIDE != 0)
        return false;
    for (qsizetype at = LOG_LINE_STRIDE; at <= text.size(); at += LOG_LINE_STRIDE)
        if (text[at - 2] != '\r' || text[at - 1] != '\n')
            return false;
    return true;
}

}

bool pack_day_log(QByteArrayView text, QByteArray& out)
{
    if (!whole_records(text))
        return gzip_bytes(text, out, 9);
    // Byte j of every line, then byte j + 1 of every line: the slot digits,
    // the slowly moving temperature and the high digits of the readings
    // become long runs that deflate takes at a fraction of their size.
    const qsizetype records = text.size() / LOG_LINE_STRIDE;
    QByteArray columns(text.size(), Qt::Uninitialized);
    char* column = columns.data();
    const char* line = text.data();
    for (qsizetype r = 0; r < records; ++r)
        for (int j = 0; j < LOG_LINE_STRIDE; ++j)
            column[j * records + r] = *line++;
    // One member per field, so that a reader inflates only the fields it
    // shows; the first member's header gives the sizes of the others.
    const auto group_bytes = [&](const t_column_group& g) {
        return QByteArrayView(columns.constData() + g.first * records, g.width * records);
    };
    const bool as_written = for_each_column_record(columns.constData(), size_t(records), [](const t_log_record&) {});
    QByteArray rest;
    unsigned char extra[5 + 4 + 1 + 4 * (LOG_COLUMN_GROUPS - 1)] = {uchar(COLUMNS_ID1), uchar(COLUMNS_ID2), 1, 0,
                                                                     uchar(LOG_LINE_STRIDE), uchar(MEMBERS_ID1),
                                                                     uchar(MEMBERS_ID2), 1 + 4 * (LOG_COLUMN_GROUPS - 1),
                                                                     0, uchar(as_written)};
    for (int g = 1; g < LOG_COLUMN_GROUPS; ++g) {
        gz_header plain{};
        plain.os = 3;   // Unix
        QByteArray member;
        if (!gzip_bytes(group_bytes(LOG_COLUMN_GROUP[g]), member, 9, &plain))
            return false;
        rest += member;
        for (int k = 0; k < 4; ++k)
            extra[10 + 4 * (g - 1) + k] = uchar(uint32_t(member.size()) >> (8 * k));
    }
    gz_header header{};
    header.extra = extra;
    header.extra_len = sizeof extra;
    header.os = 3;
    if (!gzip_bytes(group_bytes(LOG_COLUMN_GROUP[0]), out, 9, &header))
        return false;
    out += rest;
    return true;
}

namespace {

// A column stride read from a header is the one the program writes, and the
// columns fill whole lines.
bool usable_columns(const QByteArray& columns, int stride, QString* error_text)
{
    if (stride == LOG_LINE_STRIDE && columns.size() % stride == 0)
        return true;
    if (error_text)
        *error_text = QStringLiteral("compressed log damaged (columns of an unknown width)");
    return false;
}

}

QByteArray lines_of_columns(QByteArrayView columns, int stride)
{
    const qsizetype records = columns.size() / stride;
    QByteArray text(columns.size(), Qt::Uninitialized);
    // Line by line: one pass writing in order, reading from `stride` streams.
    char* line = text.data();
    const char* from = columns.data();
    for (qsizetype r = 0; r < records; ++r)
        for (int j = 0; j < stride; ++j)
            *line++ = from[j * records + r];
    return text;
}

namespace {

// Where each column group's member lies in a day kept one member per
// group; none for a day kept in one member.
struct t_member_layout {
    bool as_written = false;
    qsizetype start[LOG_COLUMN_GROUPS] = {};
    qsizetype end[LOG_COLUMN_GROUPS] = {};
};
std::optional<t_member_layout> member_layout(QByteArrayView in);

// The groups `wanted` inflated into their place among the columns; the
// others, when every line was as written, filled with what decodes as zero
// and line ends. False when the members do not fit together.
bool inflate_groups(QByteArrayView in, const t_member_layout& layout, unsigned wanted, t_log_content& content);

}

bool unpack_day_log(QByteArrayView in, QByteArray& out, QString* error_text)
{
    t_log_content day;
    if (!inflate_day(in, day, error_text))
        return false;
    out = day.column_stride == 0 ? std::move(day.bytes) : lines_of_columns(day.bytes, day.column_stride);
    return true;
}

bool inflate_day(QByteArrayView in, t_log_content& content, QString* error_text, unsigned wanted)
{
    content.whole = true;
    content.column_stride = 0;
    if (const std::optional<t_member_layout> layout = member_layout(in);
        layout && inflate_groups(in, *layout, wanted, content)) {
        content.column_stride = LOG_LINE_STRIDE;
        return true;
    }
    content.whole = true;
    return gunzip_bytes(in, content.bytes, error_text, &content.column_stride)
           && (content.column_stride == 0 || usable_columns(content.bytes, content.column_stride, error_text));
}

namespace {

// The data of the subfield `id1` `id2` of the gzip header's extra field
// (RFC 1952, 2.3.1.1); empty without one.
QByteArrayView gzip_subfield(QByteArrayView in, char id1, char id2)
{
    constexpr uchar FEXTRA = 0x04;
    const auto* b = reinterpret_cast<const uchar*>(in.data());
    if (in.size() < 12 || !is_gzip(in) || !(b[3] & FEXTRA))
        return {};
    const qsizetype end = 12 + qsizetype(b[10] | b[11] << 8);
    if (end > in.size())
        return {};
    for (qsizetype at = 12; at + 4 <= end;) {
        const qsizetype len = b[at + 2] | b[at + 3] << 8;
        if (at + 4 + len > end)
            return {};
        if (b[at] == uchar(id1) && b[at + 1] == uchar(id2))
            return in.sliced(at + 4, len);
        at += 4 + len;
    }
    return {};
}

// The line length of a day stored by columns ("QL"); 0 without one.
int column_stride_of(QByteArrayView in)
{
    const QByteArrayView ql = gzip_subfield(in, COLUMNS_ID1, COLUMNS_ID2);
    return ql.isEmpty() ? 0 : uchar(ql[0]);
}

uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const uchar*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

// A single gzip member inflated in one call into a buffer of the size its
// trailer gives. False when that does not fit the data (several members, or
// damage), and the stream reader then takes it, naming what is wrong.
bool gunzip_whole(QByteArrayView in, QByteArray& out)
{
    if (in.size() < 18)
        return false;
    const auto* t = reinterpret_cast<const uchar*>(in.data() + in.size() - 4);
    const size_t expected = size_t(t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24);
    // Deflate packs at most 1032 to 1: a larger size is a damaged trailer,
    // not a reason to take gigabytes.
    if (expected > size_t(in.size()) * 1032)
        return false;
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        return false;
    out.resize(qsizetype(expected));
    size_t used = 0;
    size_t made = 0;
    const libdeflate_result rc = libdeflate_gzip_decompress_ex(inflater.get(), in.data(), size_t(in.size()),
                                                               out.data(), expected, &used, &made);
    return rc == LIBDEFLATE_SUCCESS && used == size_t(in.size()) && made == expected;
}

}

namespace {

std::optional<t_member_layout> member_layout(QByteArrayView in)
{
    if (column_stride_of(in) != LOG_LINE_STRIDE)
        return std::nullopt;
    const QByteArrayView qm = gzip_subfield(in, MEMBERS_ID1, MEMBERS_ID2);
    if (qm.size() != 1 + 4 * (LOG_COLUMN_GROUPS - 1))
        return std::nullopt;
    t_member_layout layout;
    layout.as_written = qm[0] == 1;
    qsizetype end = in.size();
    for (int g = LOG_COLUMN_GROUPS - 1; g >= 1; --g) {
        const qsizetype size = le32(qm.data() + 1 + 4 * (g - 1));
        if (size < 18 || size > end)
            return std::nullopt;
        layout.end[g] = end;
        layout.start[g] = end - size;
        end -= size;
    }
    if (end < 18)
        return std::nullopt;
    layout.start[0] = 0;
    layout.end[0] = end;
    return layout;
}

bool inflate_groups(QByteArrayView in, const t_member_layout& layout, unsigned wanted, t_log_content& content)
{
    // The first member holds five columns of every line.
    const qsizetype records = qsizetype(le32(in.data() + layout.end[0] - 4)) / LOG_COLUMN_GROUP[0].width;
    if (records <= 0 || records > qsizetype(in.size()) * 1032)
        return false;
    content.bytes.resize(records * LOG_LINE_STRIDE);
    content.whole = true;
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        return false;
    for (int g = 0; g < LOG_COLUMN_GROUPS; ++g) {
        const t_column_group& group = LOG_COLUMN_GROUP[g];
        char* at = content.bytes.data() + group.first * records;
        const size_t expected = size_t(group.width * records);
        if (!layout.as_written || (wanted & (1u << g))) {
            size_t made = 0;
            if (libdeflate_gzip_decompress(inflater.get(), in.data() + layout.start[g],
                                           size_t(layout.end[g] - layout.start[g]), at, expected, &made)
                    != LIBDEFLATE_SUCCESS
                || made != expected)
                return false;
            continue;
        }
        content.whole = false;
        for (int j = 0; j < group.width; ++j)
            std::memset(at + j * records, group.first + j == LOG_LINE_LEN ? '\r' : group.first + j == LOG_LINE_LEN + 1 ? '\n' : '0', size_t(records));
    }
    return true;
}

}

bool gunzip_bytes(QByteArrayView in, QByteArray& out, QString* error_text, int* column_stride)
{
    if (gunzip_whole(in, out)) {
        if (column_stride)
            *column_stride = column_stride_of(in);
        return true;
    }

    auto fail = [error_text](const QString& why) {
        if (error_text)
            *error_text = why;
        return false;
    };
    out.clear();
    // The trailer of the last member gives the size (modulo 4 GiB).
    if (in.size() >= 18) {
        const auto* t = reinterpret_cast<const uchar*>(in.data() + in.size() - 4);
        out.reserve(std::min(qsizetype(t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24), in.size() * 1032));
    }
    z_stream z{};
    if (inflateInit2(&z, GZIP_WINDOW) != Z_OK)
        return fail(QStringLiteral("zlib cannot start"));
    // The first member's extra field says whether the day is kept by columns.
    unsigned char extra[64] = {};
    gz_header header{};
    header.extra = extra;
    header.extra_max = sizeof extra;
    inflateGetHeader(&z, &header);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    char buffer[256 * 1024];
    int rc = Z_OK;
    while (true) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0)
                break;
            inflateReset(&z);   // another member follows
            continue;
        }
        if (rc != Z_OK) {
            const QString why = z.msg ? QString::fromLatin1(z.msg) : QStringLiteral("damaged data");
            inflateEnd(&z);
            return fail(QStringLiteral("compressed log damaged (%1)").arg(why));
        }
        if (z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            return fail(QStringLiteral("compressed log cut short"));
        }
    }
    inflateEnd(&z);
    if (column_stride) {
        *column_stride = 0;
        if (header.done == 1 && header.extra_len >= 5 && extra[0] == uchar(COLUMNS_ID1) && extra[1] == uchar(COLUMNS_ID2))
            *column_stride = extra[4];
    }
    return true;
}

bool read_log_content(const QString& path, t_log_content& content, QString* error_text, unsigned wanted)
{
    const QString compressed = compressed_log_path(path);
    const QString from = !QFile::exists(path) && QFile::exists(compressed) ? compressed : path;
    content.column_stride = 0;
    content.whole = true;
    QByteArray bytes;
    if (!read_whole_file(from, bytes, error_text)) {
        // The upkeep (of this program or the other) may have compressed the
        // day between the look and the read: then it is the compressed file.
        if (from != path || QFile::exists(path) || !QFile::exists(compressed)
            || !read_whole_file(compressed, bytes, error_text))
            return false;
    }
    if (!is_gzip(bytes)) {
        content.bytes = std::move(bytes);
        return true;
    }
    return inflate_day(bytes, content, error_text, wanted);
}

bool read_log_file(const QString& path, QByteArray& content, QString* error_text)
{
    t_log_content kept;
    if (!read_log_content(path, kept, error_text))
        return false;
    content = kept.column_stride == 0 ? std::move(kept.bytes) : lines_of_columns(kept.bytes, kept.column_stride);
    return true;
}

bool log_file_exists(const QString& plain_path)
{
    return QFile::exists(plain_path) || QFile::exists(compressed_log_path(plain_path));
}

int64_t log_text_size(const QString& plain_path)
{
    const QFileInfo plain(plain_path);
    if (plain.exists())
        return plain.size();
    QFile gz(compressed_log_path(plain_path));
    if (!gz.open(QIODevice::ReadOnly) || gz.size() < 18)
        return -1;
    const QByteArray head = gz.read(256);
    if (!gz.seek(gz.size() - 4))
        return -1;
    const QByteArray t = gz.read(4);
    if (t.size() != 4)
        return -1;
    const int64_t last = le32(t.constData());
    // One member per column group: the last holds the line ends.
    if (!gzip_subfield(head, MEMBERS_ID1, MEMBERS_ID2).isEmpty() && column_stride_of(head) == LOG_LINE_STRIDE)
        return last / LOG_COLUMN_GROUP[LOG_COLUMN_GROUPS - 1].width * LOG_LINE_STRIDE;
    return last;
}
