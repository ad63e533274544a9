#pragma once
// Language packs: files that replace all texts of the table at once.
//
// A pack is UTF-16 little-endian text, optionally starting with the byte-order
// mark FF FE. Lines end with CR LF, a lone CR or a lone LF; a break after the
// last line starts no further line. Lines 1..675 are the texts of rows 0..674;
// line 676 is the checksum as exactly 8 upper-case hexadecimal digits.

#include "files/texts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

constexpr int LNG_PACK_LINES = TEXT_ROWS + 1;

// Sum over lines a = 0.. and their characters i = 1..length of
// (UTF-16 code of character i) XOR (a * i), wrapping at 32 bits.
uint32_t lng_checksum(std::span<const QString> lines);

// The checksum as a pack writes it: 8 upper-case hexadecimal digits.
QString lng_checksum_text(uint32_t sum);

// Decodes UTF-16 LE bytes, skipping a leading byte-order mark. Code units are
// kept as they are; a lone trailing byte becomes U+FFFD.
QString decode_lng_text(QByteArrayView bytes);

// Splits at CR LF, CR or LF; a break at the very end adds no empty line.
QStringList split_lng_lines(const QString& text);

enum class lng_pack_status { ok, count_mismatch, checksum_bad };

// Checks the raw bytes of a pack; on ok, texts holds the 675 texts. texts is
// not touched otherwise.
lng_pack_status parse_lng_pack(QByteArrayView bytes, text_set& texts);

// Reads the pack at path into curr_texts. On any failure curr_texts stays as it
// was, a line goes to init_log and the result is false.
bool read_lng_file(const QString& path);

// The bytes of a pack: byte-order mark, one CR LF-ended line per text and the
// given checksum line.
QByteArray encode_lng_pack(const text_set& texts, const QString& checksum_line);

// Writes the active texts as the starting point of a translation, with the
// placeholder checksum "00000000" (so it fails the check until a real one is
// put in). The file is replaced whole or not at all.
constexpr const char* LNG_TEMPLATE_NAME = "RUDoz_basic_lng.txt";
bool write_lng_template(const QString& path = QString::fromLatin1(LNG_TEMPLATE_NAME));
