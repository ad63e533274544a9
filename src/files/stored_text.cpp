/*
 * Decides which characters can go into a stored text and offers three ways of handling the others.
 * Input can be refused with a message, bad characters can be replaced by "~", or they can be
 * escaped reversibly as "&#N;". All three share is_storable: a code up to U+00FF that is neither
 * "|" nor the file's end mark.
 */
#include "files/stored_text.h"

#include "files/text_file.h"
#include "files/texts.h"
#include "model/message_numbers.h"

namespace {
constexpr char16_t FIELD_SEPARATOR = u'|';
constexpr char16_t REPLACEMENT = u'~';

bool is_storable(QChar c)
{
    return c.unicode() <= 0xFF && c.unicode() != FIELD_SEPARATOR && c.unicode() != TEXT_FILE_END_MARK;
}
}

bool is_storable_text(const QString& text)
{
    return first_unstorable(text) < 0;
}

qsizetype first_unstorable(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!is_storable(text[i]))
            return i;
    return -1;
}

QString unstorable_text_message(const QString& caption, const QString& text)
{
    const qsizetype at = first_unstorable(text);
    // The end mark and other control characters show as their code.
    const QChar c = at >= 0 ? text[at] : QChar();
    const QString shown =
        c.isPrint() ? QString(c) : QStringLiteral("U+") + QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
    QString message = field_message(MSG_TEXT_NOT_STORABLE, caption, text);
    // Only the message's own "%1", not one in the caption or the value.
    const qsizetype mark = message.indexOf(QStringLiteral("%1"));
    // field_message puts the message first. A "%1" found within the message's own length therefore
    // belongs to it, and one further on lies in the caption or the value.
    if (mark >= 0 && mark < get_msg_text(MSG_TEXT_NOT_STORABLE).size())
        message.replace(mark, 2, shown);
    return message;
}

QString make_storable_text(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (!is_storable(c))
            c = REPLACEMENT;
    return out;
}

QString escape_stored_text(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // An "&" is escaped only before "#". So "a&#b" becomes "a&#38;#b" and reads back
        // unchanged, and "|" becomes "&#124;".
        const bool starts_escape = c == u'&' && i + 1 < text.size() && text[i + 1] == u'#';
        if (is_storable(c) && !starts_escape)
            out += c;
        else
            out += QStringLiteral("&#%1;").arg(c.unicode());
    }
    return out;
}

QString unescape_stored_text(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size() && text[i + 1] == u'#') {
            const qsizetype end = text.indexOf(u';', i + 2);
            bool ok = false;
            // A sequence with no ";", no digits or a code above 0xFFFF is not decoded. Its "&" is
            // copied and the scan goes on with the next character.
            const uint code = end > i + 2 ? text.mid(i + 2, end - i - 2).toUInt(&ok, 10) : 0;
            if (ok && code <= 0xFFFF) {
                out += QChar(char16_t(code));
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
