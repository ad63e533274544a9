/*
 * Spawns the quil-sim whose path is fixed at build time, passing --link and the link path, with
 * its stdout on a pipe, and waits for its first line. ready is set only when that output starts
 * with "ready "; otherwise error holds the reason and any text read. The one-argument constructor
 * places the link in dir_. stop, which the destructor also runs, sends SIGTERM and waits up to
 * five seconds. It sends SIGKILL if the child is still running, and reaps the child in both cases.
 */
#include "support/sim_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
constexpr int READY_TIMEOUT_MS = 10000;
constexpr auto STOP_TIMEOUT = std::chrono::seconds(5);
}  // namespace

std::string sim_process::executable()
{
#ifdef QUIL_SIM_PATH
    // QUIL_SIM_PATH is a build-time macro; without it the path is empty, and start reports that
    // quil-sim was not built.
    return QUIL_SIM_PATH;
#else
    return {};
#endif
}

sim_process::sim_process(const std::vector<std::string>& args)
{
    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return;
    }
    link_ = dir_.filePath(QStringLiteral("ttySIM")).toStdString();
    start(args);
}

sim_process::sim_process(const std::string& link_path, const std::vector<std::string>& args)
    : link_(link_path)
{
    start(args);
}

sim_process::~sim_process()
{
    stop();
}

void sim_process::start(const std::vector<std::string>& args)
{
    const std::string exe = executable();
    if (exe.empty()) {
        error_ = "quil-sim was not built";
        return;
    }
    std::vector<std::string> all{exe, "--link", link_};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // Both pipe ends close on exec; the dup2 gives the child a stdout copy that stays open.
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        pid_ = -1;
        ::close(out[0]);
        error_ = "cannot start " + exe;
        return;
    }

    // Collect stdout until the "ready" line, the end of output, or the timeout.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(READY_TIMEOUT_MS);
    // The loop stops at the first newline; any text after it is kept, but only the start of the
    // text is checked.
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{out[0], POLLIN, 0};
        // A timeout or interrupted poll just loops; the next pass recomputes the time left and
        // stops once the deadline has passed.
        if (::poll(&pfd, 1, int(left.count())) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        // 0 means the child closed its stdout before sending a full line.
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    ::close(out[0]);   // quil-sim prints nothing after "ready" and ignores SIGPIPE
    // rfind at position 0 tests whether the text starts with "ready ".
    ready_ = text.rfind("ready ", 0) == 0;
    if (!ready_)
        error_ = "quil-sim did not report ready: " + text;
}

int sim_process::stop()
{
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + STOP_TIMEOUT;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        // Ends when the child has been reaped, or when waitpid fails for a reason other than
        // EINTR.
        if (r == pid_ || (r < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            // A child that needed SIGKILL reports -1.
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    ready_ = false;
    // Only a normal exit yields its exit code; death by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
