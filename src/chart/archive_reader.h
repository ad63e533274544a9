#pragma once
// Loads a log file into an off-line chart channel as one measured quantity:
// the scaled value, the raw count (through the channel's display filters), the
// sensor temperature or one digital input. User-interface thread only; it
// touches nothing but the channel's arch_stat entry.

#include "files/log_line.h"

#include <QString>

#include <atomic>
#include <cstdint>

struct t_dsp_chan;

// How far a load has come, for a progress display on another thread: `total`
// is the file's size once it has been read (0 before), `done` the bytes
// parsed so far.
struct archive_progress {
    std::atomic<int64_t> done{0};
    std::atomic<int64_t> total{0};
};

// Loads the file at `path` into m_stat.arch_stat[channel] (0..7) as the
// quantity meas_mode of common_setup.dsp_chan_arch[channel], filtered with that
// channel's filt_med, filt_pt and filt_screw when it shows raw counts. Slots
// without a line stay empty. Damaged lines and lines whose index is not above
// the one before are left out (log_record_reader, the same lines the start-up
// reader leaves out) and counted in `scan` (when given); a gap they leave
// restarts the raw filter like any other gap. Returns LOGRD_OK, or
// LOGRD_UNREADABLE when the file cannot be read (`error_text`, when given,
// receives the system's message). load_file becomes `path` on success and
// empty otherwise; the caller drops a channel whose file cannot be read.
log_read_code load_archive(const QString& path, int channel, QString* error_text = nullptr,
                           t_log_scan* scan = nullptr);

// The same reading into `table` (SMP_BUF_LEN floats) as the quantity and with
// the filters of `chan`, touching no shared state: a load can run on a worker
// thread while the charts keep drawing the channel's old table. `progress`
// (when given) is updated as the lines are parsed.
log_read_code load_archive_table(const QString& path, const t_dsp_chan& chan, float* table,
                                 QString* error_text = nullptr, archive_progress* progress = nullptr,
                                 t_log_scan* scan = nullptr);
