#pragma once
// Turns the termination signals SIGTERM, SIGINT and SIGHUP (logout, system
// shutdown, a service manager, Ctrl+C in a terminal) into a Qt signal on the
// user-interface thread, so the program can end in order instead of being
// killed mid-write. The signal handler only writes the signal number into a
// pipe; a socket notifier on the pipe's other end runs in the event loop.

#include <QObject>

class QSocketNotifier;

class termination_signals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers. One instance at a time.
    explicit termination_signals(QObject* parent = nullptr);
    // Restores the default actions.
    ~termination_signals() override;

signals:
    void received(int signal_number);

private:
    void read_pipe();

    QSocketNotifier* notifier = nullptr;
};
