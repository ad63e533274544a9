#pragma once
// Replacing a file so that a failed or interrupted write never leaves it
// truncated: the bytes go to a temporary file in the same folder, which is
// flushed to the disk (one sync) and then renamed over the old file. Until the rename the
// old file stays as it was; after it the new one is complete.

#include <QByteArray>
#include <QString>

// Writes `bytes` as the whole content of `path`. On failure the previous file
// (if any) is untouched, no temporary file is left behind, `system_message`
// (when given) receives the system's error message and the result is false.
bool write_file_atomically(const QString& path, const QByteArray& bytes,
                           QString* system_message = nullptr);
