/*
 * Mounts a tmpfs of a given size over a folder, creating the folder first, and unmounts it when
 * the object goes away. On any failure error_ explains why and mounted_ stays false, so the
 * destructor leaves the folder alone.
 */
#include "support/small_file_system.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

small_file_system::small_file_system(const QString& folder, int64_t bytes)
    : folder_(folder)
{
    if (!QDir().mkpath(folder)) {
        error_ = QStringLiteral("cannot make %1").arg(folder);
        return;
    }
    // tmpfs takes its capacity as the mount option "size=<bytes>".
    const QByteArray options = QByteArray("size=") + QByteArray::number(qlonglong(bytes));
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
        error_ = QStringLiteral("a tmpfs cannot be mounted here (%1): the test needs root or a user namespace")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
}

small_file_system::~small_file_system()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}
