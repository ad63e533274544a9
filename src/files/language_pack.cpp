/*
 * Reads and writes language packs. Bytes are decoded as UTF-16 little-endian and split into lines;
 * the lines are counted and checked against the checksum line before any text is used.
 * read_lng_file changes curr_texts only when parse_lng_pack returns ok. encode_lng_pack and
 * write_lng_template produce the same format, with a leading byte-order mark and CR LF line ends.
 */
#include "files/language_pack.h"

#include "files/atomic_write.h"
#include "files/init_log.h"

#include <QFile>

uint32_t lng_checksum(std::span<const QString> lines)
{
    uint32_t sum = 0;
    for (size_t a = 0; a < lines.size(); ++a) {
        const QString& line = lines[a];
        for (qsizetype i = 1; i <= line.size(); ++i) {
            const uint32_t code = line[i - 1].unicode();
            sum += code ^ (uint32_t(a) * uint32_t(i));
        }
    }
    return sum;
}

QString lng_checksum_text(uint32_t sum)
{
    return QStringLiteral("%1").arg(sum, 8, 16, QLatin1Char('0')).toUpper();
}

QString decode_lng_text(QByteArrayView bytes)
{
    qsizetype pos = 0;
    // The mark is skipped only when present; a file without it decodes from byte 0.
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
        pos = 2;
    QString text;
    text.reserve((bytes.size() - pos + 1) / 2);
    for (; pos + 1 < bytes.size(); pos += 2)
        text += QChar(char16_t(uint8_t(bytes[pos]) | (uint8_t(bytes[pos + 1]) << 8)));
    // An odd byte count leaves one byte without a partner, which becomes a replacement character.
    if (pos < bytes.size())
        text += QChar::ReplacementCharacter;
    return text;
}

namespace {
// Calls on_line(start, length) for every line of text; returns the line count.
template <typename F>
qsizetype for_each_line(const QString& text, F on_line)
{
    qsizetype count = 0;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n') {
            on_line(start, i - start);
            ++count;
            // CR LF is consumed as one break, so it does not produce an empty line between CR and
            // LF.
            i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last break still forms a line; a break at the very end leaves start == n and
    // adds nothing.
    if (start < n) {
        on_line(start, n - start);
        ++count;
    }
    return count;
}
}

QStringList split_lng_lines(const QString& text)
{
    QStringList lines;
    for_each_line(text, [&](qsizetype start, qsizetype len) { lines += text.mid(start, len); });
    return lines;
}

lng_pack_status parse_lng_pack(QByteArrayView bytes, text_set& texts)
{
    const QString text = decode_lng_text(bytes);
    // Count first, so an oversized file is refused without splitting it.
    if (for_each_line(text, [](qsizetype, qsizetype) {}) != LNG_PACK_LINES)
        return lng_pack_status::count_mismatch;
    const QStringList lines = split_lng_lines(text);
    // The count check above guarantees LNG_PACK_LINES lines, so lines[TEXT_ROWS] is the checksum
    // line and the span holds exactly the text rows.
    const std::span<const QString> text_lines(lines.constData(), TEXT_ROWS);
    // The comparison is on text, so a checksum written in lower-case digits is refused even when
    // its value matches.
    if (lines[TEXT_ROWS] != lng_checksum_text(lng_checksum(text_lines)))
        return lng_pack_status::checksum_bad;
    std::copy(text_lines.begin(), text_lines.end(), texts.begin());
    return lng_pack_status::ok;
}

bool read_lng_file(const QString& path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Checking error() after the open covers both a failed open and a failed read; an empty but
    // readable file goes on to the count check.
    if (file.error() != QFileDevice::NoError) {
        add_init_log_line(file.errorString() + QStringLiteral(". Language file read failed!"));
        return false;
    }
    text_set texts;
    switch (parse_lng_pack(bytes, texts)) {
    case lng_pack_status::count_mismatch:
        add_init_log_line(QStringLiteral("Language file read failed! Captions count mismatch!"));
        return false;
    case lng_pack_status::checksum_bad:
        add_init_log_line(QStringLiteral("Language file read failed! Check sum bad!"));
        return false;
    case lng_pack_status::ok:
        break;
    }
    curr_texts = std::move(texts);
    return true;
}

QByteArray encode_lng_pack(const text_set& texts, const QString& checksum_line)
{
    QString text;
    for (const QString& line : texts)
        text += line + QStringLiteral("\r\n");
    text += checksum_line + QStringLiteral("\r\n");
    QByteArray bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes += char(0xFF);
    bytes += char(0xFE);
    for (QChar c : text) {
        // The low byte goes first, matching the little-endian order that decode_lng_text expects.
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

bool write_lng_template(const QString& path)
{
    return write_file_atomically(path, encode_lng_pack(curr_texts, QStringLiteral("00000000")));
}
