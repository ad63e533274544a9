#include "files/atomic_write.h"

#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

bool write_file_atomically(const QString& path, const QByteArray& bytes, QString* system_message)
{
    // QSaveFile writes into a temporary file next to `path` and renames it on
    // commit(); destroying it without a commit removes the temporary file.
    QSaveFile file(path);
    const auto fail = [&](const QString& message) {
        if (system_message)
            *system_message = message;
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(file.errorString());
    // commit() syncs too but ignores a failing sync; a disk that cannot take
    // the data must fail the save while the old file is still in place.
    if (::fsync(file.handle()) != 0)
        return fail(qt_error_string(errno));
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
