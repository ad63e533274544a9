/*
 * Writes and reads the checksummed text format. encode_text_file appends the end mark and the
 * decimal checksum. decode splits the bytes at the first end mark, parses the digits and compares
 * them with a checksum computed afresh. save_text_file writes through write_file_atomically and
 * reports failures. load_text_file tells a missing file from an unreadable or damaged one through
 * its optional state and damage outputs.
 */
#include "files/text_file.h"

#include "files/atomic_write.h"
#include "files/file_error_report.h"
#include "files/stored_numbers.h"

#include <QFile>

int32_t text_file_checksum(QStringView text)
{
    uint32_t sum = 0;   // unsigned, so the wrap-around is defined
    for (QChar c : text)
        sum += static_cast<uint32_t>(c.unicode() ^ TEXT_FILE_KEY);
    return static_cast<int32_t>(sum);
}

QByteArray encode_text_file(QStringView text)
{
    QByteArray bytes;
    // The twelve extra bytes cover the end mark and the longest checksum, the eleven characters of
    // -2147483648.
    bytes.reserve(text.size() + 12);
    for (QChar c : text)
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(TEXT_FILE_END_MARK));
    bytes.append(QByteArray::number(text_file_checksum(text)));
    return bytes;
}

namespace {

// The decoded text, or what is wrong with the bytes.
struct t_decoded {
    std::optional<QString> text;
    QString damage;
};

t_decoded decode(const QByteArray& bytes)
{
    // The first end mark ends the text, which is why a stored text may not contain one.
    const qsizetype mark = bytes.indexOf(static_cast<char>(TEXT_FILE_END_MARK));
    if (mark < 0)
        return {std::nullopt, QStringLiteral("no end mark (byte 0x1A) before the checksum")};
    const QString text = QString::fromLatin1(bytes.constData(), mark);
    const QString digits = QString::fromLatin1(bytes.constData() + mark + 1, bytes.size() - mark - 1);
    // parse_stored_int refuses blanks, so even a line break after the digits makes the file
    // damaged.
    const std::optional<int32_t> stored = parse_stored_int(digits);
    if (!stored)
        return {std::nullopt, QStringLiteral("the checksum after the end mark is not a number")};
    if (*stored != text_file_checksum(text))
        return {std::nullopt, QStringLiteral("the checksum does not match the text (changed after it was written)")};
    return {text, {}};
}

}

std::optional<QString> decode_text_file(const QByteArray& bytes)
{
    return decode(bytes).text;
}

QString text_file_damage(const QByteArray& bytes)
{
    return decode(bytes).damage;
}

bool save_text_file(const QString& path, QStringView text)
{
    QString message;
    if (write_file_atomically(path, encode_text_file(text), &message))
        return true;
    report_file_error(message);
    return false;
}

QString load_text_file(const QString& path, text_file_state* state, QString* damage)
{
    const auto found = [state](text_file_state s) {
        if (state)
            *state = s;
    };
    QFile file(path);
    // A missing file is not reported; only open and read failures reach report_file_error.
    if (!file.exists()) {
        found(text_file_state::missing);
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        found(text_file_state::unreadable);
        report_file_error(file.errorString());
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        found(text_file_state::unreadable);
        report_file_error(file.errorString());
        return {};
    }
    t_decoded decoded = decode(bytes);
    // A damaged file is not reported here. The caller learns of it through state and damage, and
    // gets an empty text.
    found(decoded.text ? text_file_state::intact : text_file_state::damaged);
    if (damage)
        *damage = decoded.damage;
    return decoded.text.value_or(QString());
}
