#include "files/stored_text.h"

#include "files/text_file.h"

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
    for (QChar c : text)
        if (!is_storable(c))
            return false;
    return true;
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
