/*
 * Saves log lines that could not reach their day log into fallback files and appends them back at
 * the next start. keep_log_lines tries kept_lines_folders in order and stops at the first one
 * where write_kept appends and fsyncs the file. put_back_kept_lines reads every file of those same
 * folders and takes the day-log path from the "# " header that write_kept puts first. It appends
 * only when the slot of the first kept line is above the day log's last slot.
 */
#include "files/kept_log_lines.h"

#include "files/log_files.h"
#include "files/log_line.h"
#include "files/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

constexpr char KEPT_LINES_FOLDER[] = "kept-lines";

// Only absolute values count; an unset or relative variable yields an empty string, which callers
// replace with a default or skip.
QString env_folder(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

// The slot number of the line starting at `line` (LOG_LINE_LEN characters
// at least); none when it is no log line.
std::optional<uint32_t> slot_of(const char* line)
{
    uint32_t slot = 0;
    if (!parse_hex(line, 5, slot))
        return std::nullopt;
    return slot;
}

// The slot of the last whole line of the file at `path`; none when it has
// none (missing, empty, or a last line that is no log line).
std::optional<uint32_t> last_slot_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < LOG_LINE_LEN)
        return std::nullopt;
    // Only the last four line strides are read instead of the whole file; a shorter file is read
    // whole.
    const qint64 tail = std::min<qint64>(f.size(), 4 * LOG_LINE_STRIDE);
    if (!f.seek(f.size() - tail))
        return std::nullopt;
    const QByteArray bytes = f.read(tail);
    // The last line with LOG_LINE_LEN characters before its line end.
    qsizetype end = bytes.size();
    // Trailing CR and LF are stepped over so that end sits just after the last line's final
    // character; a tail ending in "\r\n" moves end back by two.
    while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        --end;
    const qsizetype start = end - LOG_LINE_LEN;
    if (start < 0)
        return std::nullopt;
    return slot_of(bytes.constData() + start);
}

bool write_kept(const QString& path, const QString& day_log, const QByteArray& text, QString* problem)
{
    // Existence is checked before opening so that only a new file gets the "# <day log>" header;
    // later stops append bare lines below it.
    const bool fresh = !QFileInfo::exists(path);
    QByteArray bytes;
    if (fresh)
        bytes = "# " + QFile::encodeName(day_log) + '\n';
    bytes += text;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *problem = qt_error_string(errno);
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is retried; a write of zero bytes is reported as ENOSPC so that the
        // loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *problem = qt_error_string(n < 0 ? errno : ENOSPC);
            ::close(fd);
            // A file created by this call is removed on failure, so no header-only or partly
            // written new file is left to be put back.
            if (fresh)
                QFile::remove(path);
            return false;
        }
        done += n;
    }
    // errno is saved before close can change it; a failed fsync fails the call although the bytes
    // were written.
    const bool synced = ::fsync(fd) == 0;
    const int sync_error = errno;
    ::close(fd);
    if (!synced) {
        *problem = qt_error_string(sync_error);
        return false;
    }
    return true;
}

}

QStringList kept_lines_folders()
{
    QStringList folders;
    QString state = env_folder("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    folders << state + QStringLiteral("/quil-logger/") + QLatin1String(KEPT_LINES_FOLDER);
    if (const QString runtime = env_folder("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        folders << runtime + QStringLiteral("/quil-logger/") + QLatin1String(KEPT_LINES_FOLDER);
    folders << QStringLiteral("/var/tmp/quil-logger-%1/").arg(::getuid()) + QLatin1String(KEPT_LINES_FOLDER);
    return folders;
}

QString keep_log_lines(const QString& day_log, const QByteArray& text, QString* problem)
{
    QStringList why;
    for (const QString& folder : kept_lines_folders()) {
        // The kept file takes the day log's bare file name, so lines for one day log kept at
        // several stops end up in one file of that folder.
        const QString path = folder + u'/' + QFileInfo(day_log).fileName();
        QString failed;
        if (!QDir().mkpath(folder))
            failed = QStringLiteral("cannot create the folder");
        else if (write_kept(path, day_log, text, &failed))
            return path;
        why << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(folder), failed);
    }
    if (problem)
        *problem = why.join(QStringLiteral("; "));
    return {};
}

std::vector<t_kept_lines_outcome> put_back_kept_lines()
{
    std::vector<t_kept_lines_outcome> outcomes;
    for (const QString& folder : kept_lines_folders()) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& file : files) {
            t_kept_lines_outcome out;
            out.kept_file = file.filePath();
            QByteArray bytes;
            QString error;
            if (!read_whole_file(out.kept_file, bytes, &error)) {
                out.problem = error;
                outcomes.push_back(out);
                continue;
            }
            const qsizetype header_end = bytes.indexOf('\n');
            if (!bytes.startsWith("# ") || header_end < 0) {
                out.problem = QStringLiteral("not a file of kept log lines");
                outcomes.push_back(out);
                continue;
            }
            out.day_log = QFile::decodeName(bytes.mid(2, header_end - 2));
            const QByteArray text = bytes.mid(header_end + 1);
            out.lines = text.size() / LOG_LINE_STRIDE;
            // A first slot is read only when the text holds at least one whole line; without it,
            // or without a last slot in the day log, the text is appended.
            const std::optional<uint32_t> first = text.size() >= LOG_LINE_LEN ? slot_of(text.constData()) : std::nullopt;
            const std::optional<uint32_t> last = last_slot_of(out.day_log);
            // Example: the day log ends at slot 300; kept text starting at 300 or below is
            // refused, kept text starting at 301 is appended.
            if (first && last && *last >= *first) {
                out.problem = QStringLiteral("%1 holds later lines already (written meanwhile by another program)")
                                  .arg(QDir::toNativeSeparators(out.day_log));
            } else if (append_text_file(out.day_log, text, false, &error)) {
                // The kept file is removed only after a successful append. If that removal fails,
                // the day log's last slot is then at least the kept first slot, so the next start
                // refuses it instead of appending it twice.
                out.put_back = QFile::remove(out.kept_file);
                if (!out.put_back)
                    out.problem = QStringLiteral("appended, but the kept file cannot be removed");
            } else {
                out.problem = error;
            }
            outcomes.push_back(out);
        }
    }
    return outcomes;
}
