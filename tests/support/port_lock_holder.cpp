/*
 * Starts flock in a process group of its own to hold an exclusive lock on a device. It then polls
 * the project's own serial open until that open is refused with EBUSY, which marks the lock as
 * taken. release, which the destructor also runs, kills the whole group and reaps flock, so the
 * lock is gone when it returns. If flock cannot be found or spawned, or no EBUSY comes within five
 * seconds, locked stays false.
 */
#include "port_lock_holder.h"

#include "comm/posix_serial_port.h"

#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

port_lock_holder::port_lock_holder(const std::string& device_path)
{
    const std::string flock = QStandardPaths::findExecutable(QStringLiteral("flock")).toStdString();
    if (flock.empty())
        return;
    // "sleep 120" bounds how long the lock can last if release is never called.
    std::vector<std::string> args = {flock, "-o", "-x", device_path, "sleep", "120"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive until posix_spawn has run.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // A process group of its own: release() ends flock and the command it
    // runs together, so no "sleep" outlives the test holding its output open.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's group id equal to its own pid, which is the group that kill(-pid_)
    // in release signals.
    posix_spawnattr_setpgroup(&attr, 0);
    const int spawned = posix_spawn(&pid_, flock.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        pid_ = -1;
        return;
    }
    const QString path = QString::fromStdString(device_path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int error = 0;
        // Only EBUSY counts. Any other outcome, including an open that succeeds, means flock has
        // not locked yet, so the loop retries every 10 ms.
        if (!TPosixSerialPort::open(path, error) && error == EBUSY) {
            locked_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

port_lock_holder::~port_lock_holder() { release(); }

void port_lock_holder::release()
{
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    // Waiting until flock has exited means the lock is already released when release returns.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    locked_ = false;
}
