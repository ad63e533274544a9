#include "comm/port_holder.h"

#include "files/texts.h"
#include "model/message_numbers.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QString command_name(int pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// The owner of an flock on the node: lines of /proc/locks such as
// "3: FLOCK  ADVISORY  WRITE 4711 00:19:5 0 EOF", where the fourth field is
// the process and the fifth the file system's major:minor (hexadecimal) and the
// inode. Waiting requests ("3: -> FLOCK ...") are skipped.
int flock_owner(const struct stat& node)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QString wanted = QStringLiteral("%1:%2:%3")
                               .arg(major(node.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(minor(node.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(quint64(node.st_ino));
    // A file of /proc has no size: atEnd() is true before the first read, so
    // the whole text is read at once.
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QStringList f = QString::fromLatin1(line).simplified().split(u' ');
        if (f.size() < 6 || f[1] != QLatin1String("FLOCK"))
            continue;
        if (f[5].compare(wanted, Qt::CaseInsensitive) == 0)
            return f[4].toInt();
    }
    return 0;
}

// A process other than this one with the device open.
int opener(const struct stat& node)
{
    const int self = static_cast<int>(getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool numeric = false;
        const int pid = name.toInt(&numeric);
        if (!numeric || pid == self)
            continue;
        const QString fd_dir = QStringLiteral("/proc/%1/fd").arg(pid);
        const QStringList fds = QDir(fd_dir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            struct stat open_file {};
            if (::stat(QString(fd_dir + u'/' + fd).toLocal8Bit().constData(), &open_file) == 0
                && S_ISCHR(open_file.st_mode) && open_file.st_rdev == node.st_rdev)
                return pid;
        }
    }
    return 0;
}

}

t_port_holder find_port_holder(const QString& path)
{
    struct stat node {};
    if (path.isEmpty() || ::stat(path.toLocal8Bit().constData(), &node) != 0)
        return {};
    int pid = flock_owner(node);
    if (pid <= 0 && S_ISCHR(node.st_mode))
        pid = opener(node);
    if (pid <= 0)
        return {};
    return {pid, command_name(pid)};
}

QString port_in_use_text(const t_port_holder& holder)
{
    if (!holder.known())
        return get_msg_text(MSG_IN_USE_OTHER);
    return get_msg_text(MSG_IN_USE_BY).arg(holder.program).arg(holder.pid);
}
