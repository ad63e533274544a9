#pragma once
// System calls of a process (or of one of its threads) as the kernel counts
// them: a perf counter on a system-call tracepoint ("raw_syscalls/sys_enter"
// for every call, "syscalls/sys_enter_fdatasync" for one kind) per thread,
// optionally with a tracepoint filter ("count == 8"). The counting happens in
// the kernel, so the program measured runs at its usual pace (strace would
// stop it at every call). Needs the right to read tracepoints (root, or
// kernel.perf_event_paranoid = -1) and tracefs, which a fresh machine or a
// container may not have mounted: as root the counter mounts it; error()
// says why when it cannot count.

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class syscall_counter {
public:
    // Counts `event` for the threads `tids` (of any process).
    syscall_counter(const std::vector<int>& tids, const std::string& event, const std::string& filter = {})
    {
        const long id = tracepoint_id(event);
        if (id < 0) {
            error_ = "no tracepoint " + event + " (tracefs is not mounted and could not be: " + mount_error_ +
                     "; as root: mount -t tracefs nodev /sys/kernel/tracing)";
            return;
        }
        for (const int tid : tids) {
            perf_event_attr attr{};
            attr.type = PERF_TYPE_TRACEPOINT;
            attr.size = sizeof attr;
            attr.config = uint64_t(id);
            attr.sample_period = 1;
            const int fd = int(syscall(SYS_perf_event_open, &attr, tid, -1, -1, PERF_FLAG_FD_CLOEXEC));
            if (fd < 0) {
                if (errno == ESRCH)
                    continue;   // the thread has ended meanwhile
                error_ = "perf_event_open(" + event + "): " + std::strerror(errno);
                return;
            }
            fds_.push_back(fd);
            if (!filter.empty() && ioctl(fd, PERF_EVENT_IOC_SET_FILTER, filter.c_str()) != 0) {
                error_ = "tracepoint filter \"" + filter + "\": " + std::strerror(errno);
                return;
            }
        }
        if (fds_.empty())
            error_ = "no thread to count";
    }
    ~syscall_counter()
    {
        for (const int fd : fds_)
            close(fd);
    }
    syscall_counter(const syscall_counter&) = delete;
    syscall_counter& operator=(const syscall_counter&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The calls counted since the counter was made, over all its threads.
    int64_t count() const
    {
        int64_t sum = 0;
        for (const int fd : fds_) {
            uint64_t value = 0;
            if (read(fd, &value, sizeof value) == ssize_t(sizeof value))
                sum += int64_t(value);
        }
        return sum;
    }

    // The threads of process `pid` now.
    static std::vector<int> threads_of(pid_t pid)
    {
        std::vector<int> tids;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            tids.push_back(entry.toInt());
        return tids;
    }

private:
    static long find_tracepoint_id(const std::string& event)
    {
        for (const char* root : {"/sys/kernel/tracing/events/", "/sys/kernel/debug/tracing/events/"}) {
            QFile id(QString::fromLatin1(root) + QString::fromStdString(event) + QStringLiteral("/id"));
            if (id.open(QIODevice::ReadOnly))
                return id.readAll().trimmed().toLong();
        }
        return -1;
    }

    // The tracepoint's id from tracefs, which is mounted first where it is
    // not (a fresh machine, a container) and the benchmark may mount it.
    long tracepoint_id(const std::string& event)
    {
        const long id = find_tracepoint_id(event);
        if (id >= 0)
            return id;
        if (geteuid() != 0) {
            mount_error_ = "not root";
            return -1;
        }
        if (mount("nodev", "/sys/kernel/tracing", "tracefs", 0, nullptr) != 0) {
            mount_error_ = std::string("mount: ") + std::strerror(errno);
            return -1;
        }
        mount_error_ = "mounted, but it has no such event";
        return find_tracepoint_id(event);
    }

    std::vector<int> fds_;
    std::string error_;
    std::string mount_error_;
};

// The thread of process `pid` named `name` (as ps shows it); -1 when none.
inline int thread_named(pid_t pid, const QByteArray& name)
{
    for (const int tid : syscall_counter::threads_of(pid)) {
        QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return tid;
    }
    return -1;
}

// The system calls that force written data onto the disk.
inline const char* const SYNC_CALL_EVENTS[] = {
    "syscalls/sys_enter_fsync", "syscalls/sys_enter_fdatasync", "syscalls/sys_enter_sync_file_range",
    "syscalls/sys_enter_syncfs", "syscalls/sys_enter_sync", "syscalls/sys_enter_msync",
};

// How often a thread has given up the processor to wait (a sleep, a wait on
// a file or a lock that ended): its voluntary context switches.
inline long voluntary_switches_of(pid_t pid, int tid)
{
    QFile status(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A /proc file has no size: read it whole rather than up to its "end".
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return 0;
}

// The same summed over the threads of process `pid` now.
inline long voluntary_switches_of(pid_t pid)
{
    long sum = 0;
    for (const int tid : syscall_counter::threads_of(pid))
        sum += voluntary_switches_of(pid, tid);
    return sum;
}
