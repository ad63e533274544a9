#include "files/log_gzip.h"

#include "files/log_line.h"
#include "files/whole_file.h"

#include <QFile>
#include <QFileInfo>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>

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
    unsigned char extra[] = {uchar(COLUMNS_ID1), uchar(COLUMNS_ID2), 1, 0, uchar(LOG_LINE_STRIDE)};
    gz_header header{};
    header.extra = extra;
    header.extra_len = sizeof extra;
    header.os = 3;   // Unix
    return gzip_bytes(columns, out, 9, &header);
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

bool unpack_day_log(QByteArrayView in, QByteArray& out, QString* error_text)
{
    int stride = 0;
    if (!gunzip_bytes(in, out, error_text, &stride))
        return false;
    if (stride == 0)
        return true;
    if (!usable_columns(out, stride, error_text))
        return false;
    out = lines_of_columns(out, stride);
    return true;
}

namespace {

// The line length of a day stored by columns, from the "QL" subfield of the
// gzip header's extra field (RFC 1952, 2.3.1.1); 0 without one.
int column_stride_of(QByteArrayView in)
{
    constexpr uchar FEXTRA = 0x04;
    const auto* b = reinterpret_cast<const uchar*>(in.data());
    if (in.size() < 12 || !is_gzip(in) || !(b[3] & FEXTRA))
        return 0;
    const qsizetype end = 12 + qsizetype(b[10] | b[11] << 8);
    if (end > in.size())
        return 0;
    for (qsizetype at = 12; at + 4 <= end;) {
        const qsizetype len = b[at + 2] | b[at + 3] << 8;
        if (b[at] == uchar(COLUMNS_ID1) && b[at + 1] == uchar(COLUMNS_ID2) && len >= 1 && at + 4 < end)
            return b[at + 4];
        at += 4 + len;
    }
    return 0;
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

bool read_log_content(const QString& path, t_log_content& content, QString* error_text)
{
    const QString compressed = compressed_log_path(path);
    const QString from = !QFile::exists(path) && QFile::exists(compressed) ? compressed : path;
    content.column_stride = 0;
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
    return gunzip_bytes(bytes, content.bytes, error_text, &content.column_stride)
           && (content.column_stride == 0 || usable_columns(content.bytes, content.column_stride, error_text));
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
    if (!gz.open(QIODevice::ReadOnly) || gz.size() < 18 || !gz.seek(gz.size() - 4))
        return -1;
    const QByteArray t = gz.read(4);
    if (t.size() != 4)
        return -1;
    const auto* u = reinterpret_cast<const uchar*>(t.constData());
    return int64_t(u[0] | u[1] << 8 | u[2] << 16 | uint32_t(u[3]) << 24);
}
