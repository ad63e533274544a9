/*
 * Routes SIGTERM, SIGINT and SIGHUP into a Qt signal through a self-pipe. The handler only writes
 * the signal number as one byte. The notifier's read_pipe turns each byte it reads back into one
 * received emission on the event loop. The pipe ends sit in a file-scope array because a C handler
 * has no way to reach the object.
 */
#include "termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int handled_signals[] = {SIGTERM, SIGINT, SIGHUP};

// Read and write end of the pipe from the handler to the event loop.
int pipe_fds[2] = {-1, -1};

extern "C" void on_termination_signal(int signal_number)
{
    // write may change errno, and the interrupted code may be about to read it.
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // A full pipe already holds a request to end; losing this one is harmless.
    [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], &byte, 1);
    errno = saved_errno;
}

}

termination_signals::termination_signals(QObject* parent)
    : QObject(parent)
{
    // The pipe is non-blocking, so the handler never stalls on a full pipe and read_pipe's loop
    // ends once the pipe is drained. On failure notifier stays null, and the destructor then does
    // nothing.
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("termination signals: no pipe, the default actions stay in force");
        return;
    }
    notifier = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &termination_signals::read_pipe);

    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : handled_signals)
        ::sigaction(s, &action, nullptr);
}

termination_signals::~termination_signals()
{
    if (!notifier)
        return;
    // The default actions go back before the pipe is closed, so no handler writes to a closed
    // descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : handled_signals)
        ::sigaction(s, &action, nullptr);
    delete notifier;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    pipe_fds[0] = pipe_fds[1] = -1;
}

void termination_signals::read_pipe()
{
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            emit received(bytes[i]);
    }
}
