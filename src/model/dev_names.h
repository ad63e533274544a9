#pragma once
// The description and the log folder of a device slot name its log files.
// The user interface writes them while the service thread may be naming a
// file; both sides go through one small lock, so the service always sees a
// whole pair, the old or the new. The user interface, their only writer, may
// read them without the lock.

#include <QString>

struct t_dev_names {
    QString tag;
    QString log_dir;
};

// A copy of slot `slot`'s description and log folder, taken under the lock.
t_dev_names load_dev_names(int slot);

// Sets slot `slot`'s description and log folder under the lock.
void store_dev_names(int slot, const QString& tag, const QString& log_dir);
