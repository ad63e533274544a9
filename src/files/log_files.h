#pragma once
// Appending to the measurement log files: one file per device and day, one
// 24-character hexadecimal line per stored 200 ms slot (see log_line.h).

#include <QByteArrayView>
#include <QString>

// Appends `text` (bytes as they are) to the file at `path`, creating the file
// and any missing folder on the way. On failure the file keeps its previous
// length, the system's error message goes to report_file_error when
// `show_errors` is set, and the result is false.
bool append_text_file(const QString& path, QByteArrayView text, bool show_errors = false);

// Appends the buffered slots last_written_idx + 1 .. last_saved_idx of `slot`
// to the slot's current log file and sets last_written_idx = last_saved_idx.
// Lines that cannot be appended stay pending, with the file they belong to, and
// are appended first at the next flush; bit 1 of the slot's acq_flags is set
// while appends fail and cleared by the next successful one. Runs on the
// service thread.
void flush_log(int slot);

// Bytes of log lines of `slot` still waiting for a successful append.
qsizetype pending_log_bytes(int slot);

// Forgets the pending lines of `slot` (a test starting from a clean state).
void drop_pending_log(int slot);
