/*
 * Lets the logger publish which device logs it cannot write, and lets the window read that back.
 * The logger rewrites a small per-process file each time its list of failing devices changes. The
 * window looks up one device by port and bus address in that file. The file lives in a per-user
 * runtime folder, with /tmp as the fallback.
 */
#include "files/logger_log_state.h"

#include "files/atomic_write.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

QString state_folder()
{
    // An unset, empty or relative XDG_RUNTIME_DIR falls back to a /tmp folder named by the user
    // id.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime) + QStringLiteral("/quil-logger");
    return QStringLiteral("/tmp/quil-logger-%1").arg(::getuid());
}

}

QString logger_log_state_path(pid_t pid)
{
    return state_folder() + QStringLiteral("/log-state-%1").arg(pid);
}

bool write_logger_log_state(const std::vector<t_failing_log>& failing)
{
    const QString path = logger_log_state_path(::getpid());
    // An empty list means every log is written, and that is said by having no file. Success is
    // that the file is absent, whether it was absent already or has just been removed.
    if (failing.empty())
        return !QFile::exists(path) || QFile::remove(path);
    QByteArray text;
    for (const t_failing_log& f : failing) {
        QString problem = f.problem;
        // A tab or newline in the text would split the line's fields or the line itself, so both
        // become blanks.
        problem.replace(u'\n', u' ').replace(u'\t', u' ');
        text += QStringLiteral("COM%1\t%2\t%3\n").arg(f.com_num).arg(f.bus_address).arg(problem).toUtf8();
    }
    // The folder is only created when there is something to write.
    if (!QDir().mkpath(state_folder()))
        return false;
    return write_file_atomically(path, text);
}

QString logger_log_problem(pid_t pid, int com_num, int bus_address)
{
    // A non-positive pid names no logger process, so no file is looked up.
    if (pid <= 0)
        return {};
    QFile f(logger_log_state_path(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The trailing tab keeps COM1 bus 2 from matching a line for bus 23, "COM1\t23\t…", and the
    // tab after the port number keeps COM1 from matching COM12.
    const QString device = QStringLiteral("COM%1\t%2\t").arg(com_num).arg(bus_address);
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (line.startsWith(device))
            return line.mid(device.size());
    return {};
}
