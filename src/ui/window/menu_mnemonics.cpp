/*
 * Gives menu captions Alt letters one level at a time. add_level first collects the letters that
 * captions already claim with "&". It then passes each remaining caption to with_mnemonic with
 * that shared set, so a letter given out once is not given again on the same level. It descends
 * into each submenu, which starts a set of its own.
 */
#include "window/menu_mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// The letter a caption names with "&" ("&&" is a plain ampersand), or 0.
QChar own_mnemonic(const QString& caption)
{
    // The loop stops one character short of the end, so a lone trailing "&" names nothing. "&&"
    // skips both characters, so in "Save && E&xit" the letter is x.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return QChar();
}

bool program_named(const QAction* item)
{
    QString name = item->objectName();
    if (name.isEmpty() && item->menu())
        name = item->menu()->objectName();
    return name.startsWith(u'x');
}

void add_level(const QList<QAction*>& items)
{
    QSet<QChar> taken;
    for (const QAction* item : items) {
        if (const QChar own = own_mnemonic(item->text()); !own.isNull())
            taken.insert(own);
    }
    for (QAction* item : items) {
        if (item->isSeparator())
            continue;
        if (!program_named(item))
            item->setText(with_mnemonic(item->text(), taken));
        // An item whose name begins with "x" keeps its caption, and its submenu is not entered
        // either.
        if (item->menu() && !program_named(item))
            add_mnemonics(item->menu());
    }
}

} // namespace

QString with_mnemonic(const QString& caption, QSet<QChar>& taken)
{
    if (!own_mnemonic(caption).isNull())
        return caption;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        if (!c.isLetterOrNumber() || taken.contains(c.toLower()))
            continue;
        taken.insert(c.toLower());
        QString marked = caption;
        marked.insert(i, u'&');
        return marked;
    }
    return caption;
}

void add_mnemonics(QMenuBar* bar)
{
    add_level(bar->actions());
}

void add_mnemonics(QMenu* menu)
{
    add_level(menu->actions());
}
