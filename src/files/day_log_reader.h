#pragma once
// Loads a device's log file of today back into the slot's sample buffers, so a
// restart of the program during the day continues where it stopped.

#include "files/log_line.h"

#include <QString>

// Clears the slot's buffers (raw and calibrated; temperatures stay), then stores
// every good line of the file at its slot index and sets last_arch_idx to the
// index of the last line stored, the highest. Damaged lines and lines whose
// index is not above the one before are left out (log_record_reader) and
// counted in `scan` (when given). Returns LOGRD_OK, or LOGRD_UNREADABLE when the
// file cannot be read; `error_text` (when given) then receives the system's
// message.
log_read_code load_day_log(const QString& path, int slot, QString* error_text = nullptr,
                           t_log_scan* scan = nullptr);

// How a reader tells that it left lines of a log file out: message 57 with the
// file and the number of lines.
QString skipped_lines_text(const QString& path, const t_log_scan& scan);

// The error box text for a log file that cannot be read: message 11 ("Data
// loading failed.") followed by the system's message in brackets, then on its
// own line whose file it is (the device or channel) and the file's path.
QString log_unreadable_text(const QString& system_message, const QString& owner, const QString& path);

// A line naming the device or channel `owner` and its log file `path`, for
// the messages about loading that file.
QString log_file_line(const QString& owner, const QString& path);
