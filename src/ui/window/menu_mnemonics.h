#pragma once
// Alt letters for the main menu: each top menu, and each item of a menu, gets
// the first letter of its caption that no other entry of the same level has
// taken yet, so Alt+F opens "File" and S then picks "Save configuration". The
// letters come from the captions in use, so a language pack gets letters of
// its own words; a caption that names its letter with "&" keeps it.

#include <QSet>
#include <QString>

class QMenu;
class QMenuBar;

// `caption` with "&" before its first letter or digit not in `taken`, which
// gets that letter (lower case). A caption with a letter of its own ("E&xit")
// is returned as it is; one without a free letter too.
QString with_mnemonic(const QString& caption, QSet<QChar>& taken);

// Gives the top menus of `bar` and the items of every menu below them their
// letters. Items whose name begins with "x" (captions the program sets itself:
// device names, language names) are left alone.
void add_mnemonics(QMenuBar* bar);
void add_mnemonics(QMenu* menu);
