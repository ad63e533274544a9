#pragma once
// The text file with checksum, the one format of every file in the settings
// folder (settings, service mode, last dialog folder, start-up report):
//
//   text  |  0x1A  |  checksum in decimal ("-" first when negative)
//
// One byte per character (the low 8 bits of its code); read back as
// ISO 8859-1. The checksum is the sum over the text of (code XOR 24917),
// wrapping as a signed 32-bit integer. Nothing follows the digits; there is no
// header and no line structure. A stored text therefore cannot hold U+001A or
// characters above U+00FF (see stored_text.h).

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

inline constexpr char16_t TEXT_FILE_END_MARK = 0x1A;
inline constexpr int32_t TEXT_FILE_KEY = 24917;

int32_t text_file_checksum(QStringView text);

// The bytes of a file holding `text`.
QByteArray encode_text_file(QStringView text);

// The stored text, or nothing when the mark is missing, the characters after
// it are not a decimal integer, or the checksum does not match.
std::optional<QString> decode_text_file(const QByteArray& bytes);

// What is wrong with `bytes` as a text file with checksum, in a few words
// ("no end mark", ...); empty when they decode.
QString text_file_damage(const QByteArray& bytes);

// Replaces the file at `path` (a path on disk) with `text` in this format. The
// file is written to a temporary file and renamed over the old one, so a
// failed write leaves the previous file whole. A failure is reported with the
// system's message (file_error_report.h) and gives false.
bool save_text_file(const QString& path, QStringView text);

// What load_text_file found at the path.
enum class text_file_state {
    missing,      // no file
    intact,       // the stored text was read
    damaged,      // a file without the mark, with a bad number or a wrong checksum
    unreadable,   // reading failed (reported with the system's message)
};

// The stored text; empty when the file is missing, damaged or fails its
// checksum. A read error is reported with the system's message. `state`, when
// given, tells which of these it was; `damage`, when given, what is wrong with
// a damaged file (text_file_damage).
QString load_text_file(const QString& path, text_file_state* state = nullptr, QString* damage = nullptr);
