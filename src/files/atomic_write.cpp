#include "files/atomic_write.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

bool write_file_atomically(const QString& path, const QByteArray& bytes, QString* system_message)
{
    // The bytes go into a file of this process next to `path`, which is
    // renamed over it once it is on the disk. (QSaveFile would do the same
    // but syncs a second time at its commit, ignoring a failure there: one
    // more cache flush of the card per save.)
    const QString temp_path = path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    QFile file(temp_path);
    const auto fail = [&](const QString& message) {
        if (system_message)
            *system_message = message;
        file.close();
        QFile::remove(temp_path);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(file.errorString());
    // A file replaced keeps who may read it.
    const QFileDevice::Permissions kept = QFile::permissions(path);
    if (kept != QFileDevice::Permissions() && !file.setPermissions(kept))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(file.errorString());
    // The one sync: a disk that cannot take the data fails the save while
    // the old file is still in place. The folder is not synced after the
    // rename: after a power cut the old file may come back, never a part of
    // the new one.
    if (::fdatasync(file.handle()) != 0)
        return fail(qt_error_string(errno));
    file.close();
    if (std::rename(QFile::encodeName(temp_path).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(qt_error_string(errno));
    return true;
}
