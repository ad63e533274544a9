#pragma once
// Runs the real quil-logger for a test: with `data_home` as its per-user data
// folder, started from `start_folder`, its standard output and error written
// to files in that folder. Stops it with a signal and waits for its end.

#include <QString>
#include <QStringList>

#include <sys/types.h>

class logger_process {
public:
    // `env`: more "NAME=value" entries for its environment (systemd's
    // NOTIFY_SOCKET and WATCHDOG_USEC are not passed on from the test's).
    logger_process(const QString& data_home, const QString& start_folder, const QStringList& args = {},
                   const QStringList& env = {});
    // SIGKILL when it still runs.
    ~logger_process();
    logger_process(const logger_process&) = delete;
    logger_process& operator=(const logger_process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    void signal(int signal_number);
    // Waits up to `timeout_ms` for the end: the exit status, or -1 when it was
    // killed by a signal or still runs.
    int wait(int timeout_ms);

    QString out() const;   // standard output so far
    QString err() const;   // standard error so far

    static QString executable();

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
    QString out_path_;
    QString err_path_;
};
