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
// while appends fail and cleared by the next successful one. While they fail,
// a flush without new lines tries the pending ones at most once a second.
// Runs on the service thread.
void flush_log(int slot);

// Tries the pending lines of `slot` again, without taking new ones from the
// buffers: for a slot no longer in use (deactivated or removed), whose lines
// must not stay in memory; acq_flags, which belong to the slot's next device,
// are left alone. At most once a second while appends fail, unless `at_once`
// (the service ending).
void retry_pending_log(int slot, bool at_once = false);

// Bytes of log lines of `slot` still waiting for a successful append.
qsizetype pending_log_bytes(int slot);

// Forgets the pending lines of `slot` (a test starting from a clean state).
void drop_pending_log(int slot);
