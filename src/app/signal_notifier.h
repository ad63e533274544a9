#pragma once
// Turns POSIX signals into calls on the thread that runs the event loop, so a
// program can act on them in order (stop, read its settings again) instead of
// in a signal handler. The window and the logger both end through it. The handler only writes the signal number
// into a pipe; a socket notifier on the pipe's other end runs in the event
// loop. One instance at a time.

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

class signal_notifier {
public:
    // Installs the handler for each of `signal_numbers`; `received` is called
    // from the event loop with each signal that came in.
    signal_notifier(std::initializer_list<int> signal_numbers, std::function<void(int)> received);
    // Restores the default actions.
    ~signal_notifier();
    signal_notifier(const signal_notifier&) = delete;
    signal_notifier& operator=(const signal_notifier&) = delete;

private:
    void read_pipe();

    std::vector<int> handled;
    std::function<void(int)> received;
    std::unique_ptr<QSocketNotifier> notifier;
};
