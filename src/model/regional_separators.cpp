#include "model/regional_separators.h"

#include <QLocale>
#include <QString>

QChar dec_sep = u'.';
QChar list_sep = u',';
QChar time_sep = u':';
QChar date_sep = u'.';
QDateTime time_base;

namespace {

// The first character of `format` that is not part of a field (letters) and not
// quoted text: the separator the locale puts between its fields.
QChar first_separator(const QString& format, QChar fallback)
{
    for (const QChar c : format) {
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return c;
    }
    return fallback;
}

}

void read_regional_separators()
{
    const QLocale locale = QLocale::system();
    const QString decimal = locale.decimalPoint();
    dec_sep = decimal.isEmpty() ? QChar(u'.') : decimal.front();
    // Qt has no list separator of its own; locales that write the decimal
    // comma separate lists with ";", the others with ",".
    list_sep = dec_sep == u',' ? QChar(u';') : QChar(u',');
    time_sep = first_separator(locale.timeFormat(QLocale::ShortFormat), u':');
    date_sep = first_separator(locale.dateFormat(QLocale::ShortFormat), u'.');
}

void set_time_base()
{
    time_base = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
}
