/*
 * Maps a COM port number to the device path to open, letting an entry named COMn in the ports
 * folder override the fixed numbering, and creates or removes such links. The folder name is the
 * only shared state, guarded by a mutex because the service thread reads it. Nothing is cached:
 * every call looks at the file system again.
 */
#include "comm/com_port_map.h"

#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// Guards folder: set_ports_folder writes it, and every lookup reads it through ports_folder.
std::mutex folder_mutex;
QString folder;   // guarded by folder_mutex; read from the service thread

// Empty when no ports folder is set, so every caller then treats the port as unbound.
QString link_path(int com_num)
{
    const QString dir = ports_folder();
    if (dir.isEmpty())
        return {};
    return QDir(dir).filePath(QStringLiteral("COM%1").arg(com_num));
}

// A link counts even when it dangles: the port it names is then absent,
// rather than silently replaced by the standard device of that number.
bool link_exists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isSymLink() || info.exists();
}

// For example, COM12 gives /dev/ttyACM1 and COM21 gives /dev/ttyS0; callers check the range first.
QString standard_path(int com_num)
{
    if (com_num >= 1 && com_num <= 10)
        return QStringLiteral("/dev/ttyUSB%1").arg(com_num - 1);
    if (com_num >= 11 && com_num <= 20)
        return QStringLiteral("/dev/ttyACM%1").arg(com_num - 11);
    return QStringLiteral("/dev/ttyS%1").arg(com_num - 21);
}

} // namespace

void set_ports_folder(const QString& new_folder)
{
    std::lock_guard lock(folder_mutex);
    folder = new_folder;
}

// Returns a copy taken under the lock, so a caller keeps one consistent value even if the folder
// is set meanwhile.
QString ports_folder()
{
    std::lock_guard lock(folder_mutex);
    return folder;
}

QString com_device_path(int com_num)
{
    if (com_num < 1 || com_num > COM_TAB_LEN)
        return {};
    const QString link = link_path(com_num);
    if (link_exists(link))
        return link;
    return standard_path(com_num);
}

QString standard_com_device(int com_num)
{
    if (com_num < 1 || com_num > COM_TAB_LEN)
        return {};
    return standard_path(com_num);
}

QString com_device_name(int com_num)
{
    const QString path = com_device_path(com_num);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // Falls back to the link path when the target cannot be resolved.
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        return target.isEmpty() ? path : target;
    }
    return path;
}

QString com_link_target(int com_num)
{
    if (com_num < 1 || com_num > COM_TAB_LEN)
        return {};
    const QString link = link_path(com_num);
    if (link.isEmpty())
        return {};
    char buf[4096];
    // readlink writes no terminating null, so the text is built from len bytes; failure or an
    // empty target gives an empty string.
    const ssize_t len = ::readlink(link.toLocal8Bit().constData(), buf, sizeof buf - 1);
    return len > 0 ? QString::fromLocal8Bit(buf, len) : QString();
}

bool bind_com_port(int com_num, const QString& target, QString& error)
{
    const QString link = link_path(com_num);
    if (com_num < 1 || com_num > COM_TAB_LEN || link.isEmpty() || target.isEmpty()) {
        error = QString::fromLocal8Bit(std::strerror(EINVAL));
        return false;
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(ports_folder())) {
        error = get_msg_text(MSG_PORTS_FOLDER_NOT_CREATED).arg(ports_folder());
        return false;
    }
    // A new link beside the old one, then renamed over it: rename replaces
    // the old link atomically.
    const QByteArray fresh = (link + QStringLiteral(".new")).toLocal8Bit();
    ::unlink(fresh.constData());
    if (::symlink(target.toLocal8Bit().constData(), fresh.constData()) != 0 ||
        ::rename(fresh.constData(), link.toLocal8Bit().constData()) != 0) {
        // errno is taken before unlink can overwrite it; the temporary link is then removed so no
        // stray COMn.new stays behind.
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(fresh.constData());
        return false;
    }
    return true;
}

bool unbind_com_port(int com_num, QString& error)
{
    const QString link = link_path(com_num);
    if (link.isEmpty() || com_num < 1 || com_num > COM_TAB_LEN) {
        error = QString::fromLocal8Bit(std::strerror(EINVAL));
        return false;
    }
    // ENOENT counts as success, so unbinding a port that has no link succeeds.
    if (::unlink(link.toLocal8Bit().constData()) != 0 && errno != ENOENT) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}
