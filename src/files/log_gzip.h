#pragma once
// Day logs kept compressed: a day log "<name>.qlog" may be replaced by
// "<name>.qlog.gz", a gzip file (zlib) of its bytes. A day of whole lines is
// stored by columns: byte 1 of every line, then byte 2 of every line, and so
// on to the line end, which deflate packs about twice as tightly as the
// lines; the gzip header's extra field says so (subfield "QL", one byte: the
// line length, 26). A day with a damaged line is stored as it is. Every
// reader of the logs reads a compressed day as if it were plain through
// read_log_file; the plain file, when there is one, is the day.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

inline constexpr char COMPRESSED_LOG_SUFFIX[] = ".gz";

// "<plain>.gz".
QString compressed_log_path(const QString& plain_path);

// Reads a day log whole into `content`, as plain text: the file at `path`
// (gzip content is recognised by its first bytes and inflated), or when it
// is missing its compressed sibling compressed_log_path(path). On failure
// the result is false and `error_text` (when given) receives the reason.
bool read_log_file(const QString& path, QByteArray& content, QString* error_text = nullptr);

// The day log `plain_path` exists, plain or compressed.
bool log_file_exists(const QString& plain_path);

// Bytes of the day's text: the plain file's size, or the size a compressed
// one inflates to (its gzip trailer); -1 when neither exists.
int64_t log_text_size(const QString& plain_path);

struct gz_header_s;

// gzip format in memory (zlib level `level`, with `header` when given);
// false when zlib fails.
bool gzip_bytes(QByteArrayView in, QByteArray& out, int level = 6, gz_header_s* header = nullptr);
// Inflates gzip data (several members in a row are read one after the
// other); false with the reason for data that is damaged or cut short.
// `column_stride` (when given) receives the line length of a day stored by
// columns, 0 otherwise.
bool gunzip_bytes(QByteArrayView in, QByteArray& out, QString* error_text = nullptr, int* column_stride = nullptr);

// A day log's text as it is kept compressed (by columns when it is whole
// lines), and back.
bool pack_day_log(QByteArrayView text, QByteArray& out);
bool unpack_day_log(QByteArrayView in, QByteArray& out, QString* error_text = nullptr);
