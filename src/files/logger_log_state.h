#pragma once
// While the logger cannot write a device's day log, the window beside it
// would only see that log stop growing. So the logger says which devices'
// logs fail, and why, in a small file of its process that the window reads
// for the devices whose port that process holds:
// "<runtime folder>/quil-logger/log-state-<pid>", the runtime folder being
// $XDG_RUNTIME_DIR (memory: it works when the disk is full), else
// /tmp/quil-logger-<uid>. One line per failing device:
// "COM<n>\t<bus address>\t<the file and the system's words>". No file: every
// log is written.

#include <QString>

#include <sys/types.h>

#include <vector>

struct t_failing_log {
    int com_num = 0;
    int bus_address = 0;
    QString problem;

    bool operator==(const t_failing_log&) const = default;
};

QString logger_log_state_path(pid_t pid);

// This process's failing logs, replacing what it said before; none removes
// the file. False when the file cannot be written.
bool write_logger_log_state(const std::vector<t_failing_log>& failing);

// Why the logger of process `pid` cannot write the log of the device at
// `bus_address` on port `com_num`; empty when it writes it (or says nothing).
QString logger_log_problem(pid_t pid, int com_num, int bus_address);
