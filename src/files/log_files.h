#pragma once
// Appending to the measurement log files: one file per device and day, one
// 24-character hexadecimal line per stored 200 ms slot (see log_line.h).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// Appends `text` (bytes as they are) to the file at `path`, creating the file
// and any missing folder on the way. When the file does not end with a line
// end (a line cut short by a power cut), a CR LF comes first, so the text
// starts on a line of its own. Nothing already in the file is rewritten or
// cut. On failure the file keeps its previous
// length, the system's error message goes to report_file_error when
// `show_errors` is set and to `error_text` when given, and the result is false.
bool append_text_file(const QString& path, QByteArrayView text, bool show_errors = false,
                      QString* error_text = nullptr);

// Appends the buffered slots last_written_idx + 1 .. last_saved_idx of `slot`
// to the slot's current log file and sets last_written_idx = last_saved_idx.
// The file stays open until the slot has nothing more to append, its file
// name changes (a new day) or the file on disk is no longer the one open.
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

// While appends of `slot` fail (bit 1 of its acq_flags): the file and the
// system's message of the last failure ("<file>: <message>"); empty while they
// work. Any thread.
QString log_append_problem(int slot);

// Bytes of log lines of `slot` still waiting for a successful append.
qsizetype pending_log_bytes(int slot);

// The lines of `slot` still waiting, with the day log each is meant for,
// oldest first; they are no longer pending afterwards (kept_log_lines.h
// keeps them at a stop). Service thread, or with the service stopped.
struct t_waiting_lines {
    QString day_log;
    QByteArray text;
};
std::vector<t_waiting_lines> take_pending_log(int slot);

// Forgets the pending lines of `slot` (a test starting from a clean state).
void drop_pending_log(int slot);

// Closes the log files kept open (the service ends).
void close_log_files();
