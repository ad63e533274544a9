#pragma once
// Builds language-pack files for tests, byte by byte, independent of the
// program's own pack writer.

#include "files/texts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct pack_layout {
    bool bom = true;
    QString eol = QStringLiteral("\r\n");
    bool trailing_break = true;   // a line break after the checksum line
};

// 675 texts that differ from the built-in ones: row 0 is `tag`, row i is
// "tag i" with a "|" and a non-ASCII character in some rows.
text_set sample_pack_texts(const QString& tag);

// The 675 texts followed by their correct checksum line.
QStringList pack_lines(const text_set& texts);

// UTF-16 LE bytes of the lines joined as the layout says.
QByteArray pack_bytes(const QStringList& lines, const pack_layout& layout = {});

// Writes bytes to path; false on failure.
bool write_bytes(const QString& path, const QByteArray& bytes);
