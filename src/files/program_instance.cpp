/*
 * Keeps this process's instance name in one file-scope string. It derives from that name the unit
 * name, the suffixed names and the reload command. Every helper reads the same string, so
 * set_program_instance must run before any of them gives instance-specific results.
 */
#include "files/program_instance.h"

#include <algorithm>

namespace {

QString instance_name;

}

bool instance_name_ok(const QString& name)
{
    if (name.isEmpty() || name.size() > INSTANCE_NAME_MAX)
        return false;
    // The characters are compared as UTF-16 values, so any non-ASCII letter fails even though
    // QChar would call it a letter.
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
               || u == u'_';
    });
}

QString program_instance() { return instance_name; }

void set_program_instance(const QString& name) { instance_name = name; }

QString with_instance(const QString& name)
{
    // An empty name leaves `name` unchanged. With instance "line2", "quil-logger" becomes
    // "quil-logger@line2".
    return instance_name.isEmpty() ? name : name + u'@' + instance_name;
}

QString logger_unit_name() { return with_instance(QStringLiteral("quil-logger")); }

QString with_instance_reload(QString text)
{
    // Without an instance, the plain command already names the right unit.
    if (instance_name.isEmpty())
        return text;
    const QString plain = QStringLiteral("systemctl --user reload quil-logger");
    qsizetype at = 0;
    while ((at = text.indexOf(plain, at)) >= 0) {
        // Only the whole unit name ("quil-logger" at the end of a word).
        const qsizetype end = at + plain.size();
        // A command already followed by "@x", or a longer unit such as "quil-logger-x", is
        // skipped, so that text is never rewritten twice.
        if (end < text.size() && (text[end].isLetterOrNumber() || text[end] == u'-' || text[end] == u'@')) {
            at = end;
            continue;
        }
        text.replace(at, plain.size(), QStringLiteral("systemctl --user reload ") + logger_unit_name());
        // The replacement is longer than `plain`, so this lands inside it, past its start, and the
        // same command is not found again.
        at += plain.size();
    }
    return text;
}
