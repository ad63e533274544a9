/*
 * Compresses and inflates day logs in the gzip format with zlib, and reads a day log whether it is
 * kept plain or compressed. pack_day_log stores a day of whole 26-byte lines by columns and marks
 * this with a "QL" extra subfield. gunzip_bytes reports that subfield's stride, and unpack_day_log
 * uses it to put the lines back in order. read_log_file inflates only content that starts with the
 * gzip magic bytes, so a plain file passes through unchanged.
 */
#include "files/log_gzip.h"

#include "files/log_line.h"
#include "files/whole_file.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <limits>

namespace {

// gzip's wrapper for deflateInit2 / inflateInit2.
constexpr int GZIP_WINDOW = 15 + 16;

// 0x1f 0x8b are the two bytes every gzip member begins with; anything else is treated as plain
// text.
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
    // deflateBound is taken after the header is set, so out is large enough for the single
    // Z_FINISH call below; out is then trimmed to total_out.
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

// True only for a non-empty text made of whole 26-byte records, each ending in CR LF; for example,
// 52 bytes pass when bytes 24-25 and 50-51 are CR LF.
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
    // Text that is not whole records, such as a half line or a run of NUL bytes, is stored as it
    // is; it then carries no subfield and unpacks without a column step.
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
    // Subfield ID "QL", then a two-byte little-endian length of 1, then the stride as the single
    // data byte, which gunzip_bytes reads back from extra[4].
    unsigned char extra[] = {uchar(COLUMNS_ID1), uchar(COLUMNS_ID2), 1, 0, uchar(LOG_LINE_STRIDE)};
    gz_header header{};
    header.extra = extra;
    header.extra_len = sizeof extra;
    header.os = 3;   // Unix
    return gzip_bytes(columns, out, 9, &header);
}

bool unpack_day_log(QByteArrayView in, QByteArray& out, QString* error_text)
{
    int stride = 0;
    if (!gunzip_bytes(in, out, error_text, &stride))
        return false;
    if (stride == 0)
        return true;
    // Only LOG_LINE_STRIDE is undone; a stride that does not divide the inflated size cannot have
    // come from pack_day_log.
    if (stride != LOG_LINE_STRIDE || out.size() % stride != 0) {
        if (error_text)
            *error_text = QStringLiteral("compressed log damaged (columns of an unknown width)");
        return false;
    }
    const qsizetype records = out.size() / stride;
    QByteArray text(out.size(), Qt::Uninitialized);
    // Line by line: one pass writing in order, reading from 26 streams.
    char* line = text.data();
    const char* columns = out.constData();
    for (qsizetype r = 0; r < records; ++r)
        for (int j = 0; j < stride; ++j)
            *line++ = columns[j * records + r];
    out = std::move(text);
    return true;
}

bool gunzip_bytes(QByteArrayView in, QByteArray& out, QString* error_text, int* column_stride)
{
    auto fail = [error_text](const QString& why) {
        if (error_text)
            *error_text = why;
        return false;
    };
    out.clear();
    // The trailer of the last member gives the size (modulo 4 GiB).
    if (in.size() >= 18) {
        // 18 bytes is the 10-byte header plus the 8-byte trailer; the last four bytes are ISIZE,
        // little-endian, used here only to reserve space.
        const auto* t = reinterpret_cast<const uchar*>(in.data() + in.size() - 4);
        out.reserve(qsizetype(t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24));
    }
    z_stream z{};
    if (inflateInit2(&z, GZIP_WINDOW) != Z_OK)
        return fail(QStringLiteral("zlib cannot start"));
    // The first member's extra field says whether the day is kept by columns.
    unsigned char extra[64] = {};
    gz_header header{};
    header.extra = extra;
    header.extra_max = sizeof extra;
    // Registers the header buffer before inflating starts; header.done becomes 1 once a header has
    // been read into it.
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
            // A member ended with input still left: concatenated gzip members are read as one
            // text, each after a reset.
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
        // The input is used up while zlib still had output room and saw no stream end, so the data
        // stopped in the middle of a member.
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

bool read_log_file(const QString& path, QByteArray& content, QString* error_text)
{
    const QString compressed = compressed_log_path(path);
    // The plain file wins whenever it exists; the compressed sibling is read only when the plain
    // one is missing.
    const QString from = !QFile::exists(path) && QFile::exists(compressed) ? compressed : path;
    QByteArray bytes;
    if (!read_whole_file(from, bytes, error_text))
        return false;
    if (!is_gzip(bytes)) {
        content = std::move(bytes);
        return true;
    }
    return unpack_day_log(bytes, content, error_text);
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
    // ISIZE is the inflated size modulo 4 GiB; a full day of 432000 lines of 26 bytes is 11232000
    // bytes, well below that.
    return int64_t(u[0] | u[1] << 8 | u[2] << 16 | uint32_t(u[3]) << 24);
}
