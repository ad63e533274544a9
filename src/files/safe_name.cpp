/*
 * Masks a text to a fixed character set by replacing each character outside it with "~". The
 * length of the text stays the same.
 */
#include "files/safe_name.h"

namespace {
bool is_safe(char16_t c)
{
    if (c == u' ' || c == u'+' || c == u'-' || c == u'_' || c == u'~')
        return true;
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return true;
    switch (c) {
    // These six code points above ASCII are allowed in addition to the ASCII set above.
    case 196: case 214: case 220: case 228: case 246: case 252:
        return true;
    default:
        return false;
    }
}
}

QString safe_name(const QString& text)
{
    QString out = text;
    // The replacement works per UTF-16 unit, so a character outside the BMP becomes two "~".
    for (QChar& c : out)
        if (!is_safe(c.unicode()))
            c = u'~';
    return out;
}
