/*
 * Builds language-pack contents for tests: sample texts from a tag, the lines followed by the
 * checksum the program itself computes, and those lines as UTF-16 little-endian bytes in a chosen
 * layout, then written to a file with a success flag.
 */
#include "language_pack_files.h"

#include "files/language_pack.h"

#include <QFile>

text_set sample_pack_texts(const QString& tag)
{
    text_set texts;
    texts[0] = tag;
    for (int i = 1; i < TEXT_ROWS; ++i) {
        texts[i] = tag + u' ' + QString::number(i);
        // Row 7 gets the extra characters, row 11 is cleared, and row 77 gets both and so ends up
        // empty.
        if (i % 7 == 0)
            texts[i] += QStringLiteral("|\u00e4\u00b0");
        if (i % 11 == 0)
            texts[i].clear();
    }
    return texts;
}

QStringList pack_lines(const text_set& texts)
{
    QStringList lines(texts.begin(), texts.end());
    lines += lng_checksum_text(lng_checksum(texts));
    return lines;
}

QByteArray pack_bytes(const QStringList& lines, const pack_layout& layout)
{
    QString text = lines.join(layout.eol);
    if (layout.trailing_break)
        text += layout.eol;
    QByteArray bytes;
    if (layout.bom)
        bytes += "\xFF\xFE";
    for (QChar c : text) {
        // Low byte first: 'A' (0x0041) gives 0x41, then 0x00.
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}
