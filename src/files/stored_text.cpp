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

QString stored_text_refusal()
{
    return QStringLiteral("This text cannot be stored. Do not use the character \"|\" or "
                          "characters outside the Western European (Latin-1) character set.");
}
