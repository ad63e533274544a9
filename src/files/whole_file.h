#pragma once
#include <QByteArray>
#include <QString>

// Reads a whole file into `content` in one call. On failure the result is false
// and `error_text` (when given) receives the system's message.
bool read_whole_file(const QString& path, QByteArray& content, QString* error_text);
