#include "files/log_gzip.h"

#include "files/whole_file.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <limits>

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

bool gzip_bytes(QByteArrayView in, QByteArray& out, int level)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, GZIP_WINDOW, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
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

bool gunzip_bytes(QByteArrayView in, QByteArray& out, QString* error_text)
{
    auto fail = [error_text](const QString& why) {
        if (error_text)
            *error_text = why;
        return false;
    };
    out.clear();
    // The trailer of the last member gives the size (modulo 4 GiB).
    if (in.size() >= 18) {
        const auto* t = reinterpret_cast<const uchar*>(in.data() + in.size() - 4);
        out.reserve(qsizetype(t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24));
    }
    z_stream z{};
    if (inflateInit2(&z, GZIP_WINDOW) != Z_OK)
        return fail(QStringLiteral("zlib cannot start"));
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
    return true;
}

bool read_log_file(const QString& path, QByteArray& content, QString* error_text)
{
    const QString compressed = compressed_log_path(path);
    const QString from = !QFile::exists(path) && QFile::exists(compressed) ? compressed : path;
    QByteArray bytes;
    if (!read_whole_file(from, bytes, error_text))
        return false;
    if (!is_gzip(bytes)) {
        content = std::move(bytes);
        return true;
    }
    return gunzip_bytes(bytes, content, error_text);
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
