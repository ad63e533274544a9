/*
 * Self-pipe: the handler writes each signal's number as one byte into a non-blocking pipe, and a
 * socket notifier on the read end drains those bytes in the event loop and passes each to the
 * callback. The pipe ends live at file scope, which is why only one instance may exist at a time.
 */
#include "app/signal_notifier.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Read and write end of the pipe from the handler to the event loop.
int pipe_fds[2] = {-1, -1};

extern "C" void on_signal(int signal_number)
{
    // write may change errno, which the interrupted code could be about to read, so it is put
    // back.
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // A full pipe holds many signals already; losing one more is harmless.
    [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], &byte, 1);
    errno = saved_errno;
}

}

signal_notifier::signal_notifier(std::initializer_list<int> signal_numbers, std::function<void(int)> on_received)
    : handled(signal_numbers)
    , received(std::move(on_received))
{
    // Non-blocking, so neither the handler nor read_pipe can wait on a full or empty pipe.
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("signals: no pipe, the default actions stay in force");
        handled.clear();
        return;
    }
    notifier = std::make_unique<QSocketNotifier>(pipe_fds[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { read_pipe(); });

    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes interrupted system calls instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int s : handled)
        ::sigaction(s, &action, nullptr);
}

signal_notifier::~signal_notifier()
{
    if (!notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : handled)
        ::sigaction(s, &action, nullptr);
    notifier.reset();
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    pipe_fds[0] = pipe_fds[1] = -1;
}

void signal_notifier::read_pipe()
{
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            received(bytes[i]);
    }
}
