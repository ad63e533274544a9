/*
 * Reads a whole file in one unbuffered read and judges success afterwards from whether the file is
 * open and its error state.
 */
#include "files/whole_file.h"

#include <QFile>

bool read_whole_file(const QString& path, QByteArray& content, QString* error_text)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        content = file.readAll();
    // This one test covers both a failed open and a read error after opening; when the open fails,
    // content keeps its old value.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        if (error_text)
            *error_text = file.errorString();
        return false;
    }
    return true;
}
