/*
 * Reads logging.conf into t_log_upkeep_settings as all or nothing. Each non-blank, non-comment
 * line is split at its first "=", and a known key's value is checked against its range. An unknown
 * key is skipped, and a key given twice keeps its last value. A missing "=" or a bad value ends
 * the read with the defaults and a problem naming the line. An absent file gives the defaults with
 * no problem.
 */
#include "files/log_upkeep_settings.h"

#include <QDir>
#include <QFile>

namespace {

// Rejects text that toLongLong cannot read, and any value outside low..high with both ends
// included.
bool parse_int(const QString& text, int64_t low, int64_t high, int64_t& out)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Goes through the 64-bit parse so that a value beyond int's range fails the range test instead of
// being narrowed first.
bool parse_int(const QString& text, int low, int high, int& out)
{
    int64_t v = 0;
    if (!parse_int(text, int64_t(low), int64_t(high), v))
        return false;
    out = int(v);
    return true;
}

// 0 (no limit) or low..high.
bool parse_limit(const QString& text, int low, int high, int& out)
{
    // Only the exact text "0" means no limit; "00" falls through to the range check, and with low
    // 2 that check fails.
    if (text == u"0") {
        out = 0;
        return true;
    }
    return parse_int(text, low, high, out);
}

bool parse_yes_no(const QString& text, bool& out)
{
    // Case matters: "Yes" or "YES" fails, and that rejects the whole file.
    if (text == u"yes" || text == u"no") {
        out = text == u"yes";
        return true;
    }
    return false;
}

}

QString log_upkeep_settings_path(const QString& settings_folder)
{
    return QDir(settings_folder).filePath(QString::fromLatin1(LOG_UPKEEP_SETTINGS_FILE));
}

t_log_upkeep_settings_read read_log_upkeep_settings(const QString& settings_folder)
{
    t_log_upkeep_settings_read result;
    const QString path = log_upkeep_settings_path(settings_folder);
    QFile file(path);
    if (!file.exists())
        return result;
    // The file exists but cannot be opened, so the defaults go with the system's reason.
    if (!file.open(QIODevice::ReadOnly)) {
        result.problem = QStringLiteral("%1: %2").arg(path, file.errorString());
        return result;
    }
    t_log_upkeep_settings s;
    int line_no = 0;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        ++line_no;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Only the first "=" splits the line, so a value may itself hold "=". When there is no
        // "=", eq is -1 and the line is refused just below.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool ok = true;
        if (eq < 0)
            ok = false;
        else if (key == u"warn_days")
            ok = parse_int(value, 1, 3650, s.warn_days);
        else if (key == u"compress")
            ok = parse_yes_no(value, s.compress);
        else if (key == u"compress_after_days")
            ok = parse_int(value, 2, 3650, s.compress_after_days);
        else if (key == u"keep_days")
            ok = parse_limit(value, 2, 36500, s.keep_days);
        else if (key == u"max_folder_mb")
            ok = parse_int(value, int64_t(0), int64_t(1) << 40, s.max_folder_mb);
        // One bad line drops even the values already read, because `s` is only copied into the
        // result after the last line.
        if (!ok) {
            // A limit read wrong could remove logs: none of the file is used.
            result.problem = QStringLiteral("%1, line %2: \"%3\" cannot be used; the defaults apply (nothing is "
                                            "compressed or removed)")
                                 .arg(path)
                                 .arg(line_no)
                                 .arg(line);
            return result;
        }
    }
    // Reached only when every line passed, including the case of an empty file, which gives the
    // defaults.
    result.settings = s;
    return result;
}
