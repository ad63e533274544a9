/*
 * Starts quil-logger with posix_spawn in an environment and folder of its own, with its output
 * sent to files, and then follows it by polling waitpid. running() reaps the child once and keeps
 * its status. wait(), signal() and the destructor all check that record, so none of them acts on a
 * pid that has already been reaped.
 */
#include "support/logger_process.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

QString logger_process::executable()
{
#ifdef QUIL_LOGGER_PATH
    // The path is set by the build. Without it, the executable is empty and the constructor starts
    // nothing, so started() stays false.
    return QStringLiteral(QUIL_LOGGER_PATH);
#else
    return {};
#endif
}

logger_process::logger_process(const QString& data_home, const QString& start_folder, const QStringList& args,
                               const QStringList& env)
{
    const QString exe = executable();
    if (exe.isEmpty())
        return;
    out_path_ = QDir(start_folder).filePath(QStringLiteral("logger.out"));
    err_path_ = QDir(start_folder).filePath(QStringLiteral("logger.err"));

    std::vector<QByteArray> arg_bytes{exe.toLocal8Bit()};
    for (const QString& a : args)
        arg_bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : arg_bytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The environment of the test with its own data and state folders, and
    // no journal.
    std::vector<QByteArray> env_bytes;
    // Inherited data and state home entries are dropped so that the ones added below are the only
    // ones, and the journal and service-manager entries are dropped too. Entries from `env` come
    // last.
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("XDG_DATA_HOME=") && !entry.startsWith("XDG_STATE_HOME=")
            && !entry.startsWith("JOURNAL_STREAM=")
            && !entry.startsWith("NOTIFY_SOCKET=") && !entry.startsWith("WATCHDOG_"))
            env_bytes.push_back(entry);
    }
    env_bytes.push_back("XDG_DATA_HOME=" + data_home.toLocal8Bit());
    env_bytes.push_back("XDG_STATE_HOME=" + data_home.toLocal8Bit() + "/state");
    for (const QString& e : env)
        env_bytes.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : env_bytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const QByteArray out = out_path_.toLocal8Bit();
    const QByteArray err = err_path_.toLocal8Bit();
    const QByteArray dir = start_folder.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each start truncates logger.out and logger.err. The child changes to the start folder before
    // the program runs.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    // argv[0] is used as the path, with no PATH search. On failure pid_ is -1.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

logger_process::~logger_process()
{
    // Kills and reaps a logger that is still running, so neither a process nor a zombie outlives
    // the test.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool logger_process::running()
{
    if (pid_ <= 0 || ended_)
        return false;
    int status = 0;
    // With WNOHANG this returns 0 while the logger runs. Once it is reaped, ended_ stays set and
    // the status is kept for wait().
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = status;
        return false;
    }
    return true;
}

void logger_process::signal(int signal_number)
{
    if (pid_ > 0 && !ended_)
        ::kill(pid_, signal_number);
}

int logger_process::wait(int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Polls every 10 ms, and a zero timeout still checks once. Exit code 3 gives 3; an end by a
    // signal, or a logger still running at the deadline, gives -1.
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended_)
        return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

QString logger_process::out() const
{
    QFile f(out_path_);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

QString logger_process::err() const
{
    QFile f(err_path_);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}
