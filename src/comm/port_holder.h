#pragma once
// Who holds a serial port that we cannot lock. Every program of the project
// (and most serial tools) takes an exclusive flock on the device it polls; the
// operator is told which program and process hold it, so that they know what
// to stop. The holder is looked up in /proc/locks (the flock's owner) and,
// when that tells nothing, among the open files of every process (/proc/*/fd).

#include <QString>

struct t_port_holder {
    int pid = 0;       // 0: not found
    QString program;   // the process's command name (/proc/<pid>/comm)

    bool known() const { return pid > 0; }
};

// The process holding the device node at `path` (links followed); an unknown
// holder when the node does not exist or no process can be found.
t_port_holder find_port_holder(const QString& path);

// "In use by <program> (process <pid>)", or "In use by another program" for
// an unknown holder: what a device panel and the status group say.
QString port_in_use_text(const t_port_holder& holder);
