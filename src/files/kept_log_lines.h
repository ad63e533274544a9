#pragma once
// Log lines that could not reach their day log before the logger stopped
// (the log folder failed: a full disk, a folder taken away) are not
// dropped: they are kept in a file of their own in a place that works, and
// put into their day log at the next start when that is sound.
//
// A kept file is "<day log's name>" in the first of these folders that takes
// it: $XDG_STATE_HOME/quil-logger/kept-lines (~/.local/state by default),
// the runtime folder ($XDG_RUNTIME_DIR/quil-logger/kept-lines: memory,
// kept until the computer stops) and /var/tmp/quil-logger-<uid>/kept-lines.
// Its first line is "# " and the day log's full path; the log lines follow
// as they are. Lines for one day log kept at two stops are appended.
//
// Putting them back is sound while the day log holds no later line: the
// kept lines are appended when the day log's last line is older (a lower
// slot) than their first, or the day log is missing or empty. Otherwise
// (another program logged the device meanwhile) they stay kept and are
// named again.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The folders tried, in order.
QStringList kept_lines_folders();

// Keeps `text` (whole log lines) meant for the day log `day_log`. The kept
// file's path, or empty with why no folder took it in `problem`.
QString keep_log_lines(const QString& day_log, const QByteArray& text, QString* problem);

struct t_kept_lines_outcome {
    QString kept_file;
    QString day_log;
    qsizetype lines = 0;
    bool put_back = false;   // appended to the day log and the kept file removed
    QString problem;         // why not, when not
};

// Every kept file of every folder, put back into its day log where that is
// sound; one outcome per file.
std::vector<t_kept_lines_outcome> put_back_kept_lines();
