#pragma once
// Loading a log file into an off-line chart channel without freezing the
// window: the file is read and parsed on a worker thread into a table of its
// own while the window keeps painting (input waits), with the hourglass
// cursor, and a progress window appears when the load takes longer than half
// a second. The channel's table is replaced only when the load has finished.

#include "files/log_line.h"

#include <QString>

class QWidget;

// Loads `path` into m_stat.arch_stat[channel] as the quantity and with the
// filters of common_setup.dsp_chan_arch[channel]; result as load_archive.
// `error_text` receives the system's message when the file could not be read,
// `scan` (when given) what was left out of it.
log_read_code load_archive_waiting(QWidget* parent, const QString& path, int channel, QString* error_text,
                                   t_log_scan* scan = nullptr);

// Delay before the progress window appears, in milliseconds.
constexpr int ARCHIVE_PROGRESS_DELAY_MS = 500;
