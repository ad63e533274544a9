#include "files/log_files.h"

#include "files/file_error_report.h"
#include "files/log_file_name.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/day_history.h"
#include "model/register_map.h"
#include "model/shared_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <deque>
#include <mutex>

namespace {

// Lines that failed to reach their file, oldest first. Consecutive batches for
// the same file share one entry. Owned by the service thread.
struct t_pending_lines {
    QString path;
    QByteArray text;
};

// While the log folder stays unusable the lines wait in memory, up to one
// full day per device; beyond that the oldest lines give way.
constexpr qsizetype max_pending_bytes = qsizetype(SLOTS_PER_DAY) * LOG_LINE_STRIDE;

std::deque<t_pending_lines> pending[DEV_COUNT];

// While appends fail, lines that wait are tried again with the next batch or,
// without one, at most once a second: the service visits an idle slot about
// a hundred times a second, and each try creates folders and opens the file.
constexpr int64_t retry_interval_ms = 1000;

struct t_retry_state {
    bool failing = false;
    int64_t failed_at_ms = 0;   // clock time of the last failed try
};
t_retry_state retry[DEV_COUNT];

// Where the memory of each slot's logged samples has been given back up to.
constexpr int32_t RELEASE_STEP_SLOTS = 2048;
int32_t released_end[DEV_COUNT];

int64_t clock_ms()
{
    const t_clock_reading now = clock_now();
    return now.date.toJulianDay() * MS_PER_DAY + now.ms_of_day;
}

// A clock set back counts as time passed.
bool retry_due(int slot)
{
    const t_retry_state& r = retry[slot];
    if (!r.failing)
        return true;
    const int64_t since = clock_ms() - r.failed_at_ms;
    return since >= retry_interval_ms || since < 0;
}

// Why the last append of a slot failed, for the user interface's thread.
std::mutex append_problem_lock;
QString append_problem[DEV_COUNT];

void set_append_problem(int slot, const QString& text)
{
    const std::lock_guard hold(append_problem_lock);
    append_problem[slot] = text;
}

void set_append_failed(int slot, bool failed)
{
    int32_t& flags = srv_stat.dev[slot].acq_flags;
    const int32_t old = shared_load(flags);
    shared_store(flags, failed ? (old | ACQ_APPEND_FAILED) : (old & ~ACQ_APPEND_FAILED));
}

QByteArray build_lines(const t_dev_stat& d, int32_t first, int32_t last)
{
    QByteArray text(qsizetype(last - first + 1) * LOG_LINE_STRIDE, Qt::Uninitialized);
    char* out = text.data();
    for (int32_t i = first; i <= last; ++i, out += LOG_LINE_STRIDE) {
        encode_log_line(out, static_cast<uint32_t>(i), shared_load(d.smp_temp[i]), shared_load(d.smp_raw[i]),
                        std::bit_cast<uint32_t>(shared_load(d.smp_cal[i])));
        out[LOG_LINE_LEN] = '\r';
        out[LOG_LINE_LEN + 1] = '\n';
    }
    return text;
}

void queue_lines(std::deque<t_pending_lines>& queue, const QString& path, QByteArray text)
{
    if (!queue.empty() && queue.back().path == path)
        queue.back().text += text;
    else
        queue.push_back({path, std::move(text)});

    qsizetype total = 0;
    for (const auto& p : queue)
        total += p.text.size();
    while (total > max_pending_bytes) {
        QByteArray& oldest = queue.front().text;
        const qsizetype excess = total - max_pending_bytes;
        if (oldest.size() <= excess) {
            total -= oldest.size();
            queue.pop_front();
        } else {
            const qsizetype cut = (excess + LOG_LINE_STRIDE - 1) / LOG_LINE_STRIDE * LOG_LINE_STRIDE;
            oldest.remove(0, cut);
            total -= cut;
        }
    }
}

}

namespace {

// The system's words for the error `code` ("No space left on device").
// Taken from errno at once: a QFile call that fails part way (a write
// that stopped short because the disk filled) leaves its own message empty
// ("Unknown error"), and anything called afterwards may change errno.
QString system_words(int code)
{
    const QString words = qt_error_string(code);
    return words.isEmpty() ? QStringLiteral("error %1").arg(code) : words;
}

// Writes all of `data` at the end of the open file (O_APPEND), however many
// calls it takes; false with the system's words when a call fails.
bool write_all(QFile& file, const char* data, qint64 size, QString* error)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(file.handle(), data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing at all is a full disk too.
            *error = system_words(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    return true;
}

// Appends `text` to `file`, open for appending, whose size is `old_size`;
// `ends_whole`: the file is known to end with a line end (or to be empty).
// The file's size afterwards, or -1 with the system's words in `error`.
qint64 append_to_open_file(QFile& file, qint64 old_size, bool ends_whole, QByteArrayView text, QString* error)
{
    // A power cut can leave half a line (or a run of NUL bytes) at the end:
    // the text then starts on a line of its own, so the damage stays one bad
    // line instead of swallowing the first new one. Writes go to the end
    // whatever was read.
    char last = '\n';
    if (!ends_whole && old_size > 0) {
        const ssize_t n = ::pread(file.handle(), &last, 1, old_size - 1);
        if (n != 1) {
            *error = system_words(n < 0 ? errno : EIO);
            return -1;
        }
    }
    const bool new_line = last != '\n' && last != '\r';
    if (new_line && !write_all(file, "\r\n", 2, error)) {
        file.resize(old_size);
        return -1;
    }
    if (!write_all(file, text.data(), text.size(), error)) {
        // Leave no half batch behind: the whole batch is appended again later.
        file.resize(old_size);
        return -1;
    }
    return old_size + (new_line ? 2 : 0) + text.size();
}

// Opens `path` for appending into `file` (whose own name is then empty).
bool open_for_append(QFile& file, const QString& path, QString* error)
{
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create the folder %1").arg(folder);
        return false;
    }
    // Opened here, so that a refusal keeps the system's words.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = system_words(errno);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        *error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

// The day log a slot appends to, kept open from one append to the next (one
// a second per device): opening, checking its end and closing it each time
// cost eight system calls and two folder look-ups. Before each append the
// path is looked up once: a file that was removed, renamed or replaced
// meanwhile (by hand, or by a program that tidies the log folder) is let go
// and the path opened afresh, so no line goes into a file nobody sees; and
// a file that grew from elsewhere (another program logging the device
// before it let the port go) has its end checked as at an opening.
class kept_log_file {
public:
    bool append(const QString& path, QByteArrayView text, QString* error)
    {
        struct stat on_disk {};
        const bool found = ::stat(QFile::encodeName(path).constData(), &on_disk) == 0;
        if (file_.isOpen()
            && (path != path_ || !found || on_disk.st_dev != dev_ || on_disk.st_ino != ino_))
            close();
        bool ends_whole = false;
        qint64 size = 0;
        if (file_.isOpen()) {
            size = qint64(on_disk.st_size);
            ends_whole = size == end_;
        } else {
            path_ = path;
            if (!open_for_append(file_, path, error))
                return false;
            struct stat opened {};
            if (::fstat(file_.handle(), &opened) != 0) {
                *error = system_words(errno);
                close();
                return false;
            }
            dev_ = opened.st_dev;
            ino_ = opened.st_ino;
            size = qint64(opened.st_size);
        }
        end_ = append_to_open_file(file_, size, ends_whole, text, error);
        if (end_ < 0) {
            close();
            return false;
        }
        return true;
    }

    void close()
    {
        file_.close();
        end_ = -1;
    }

private:
    QFile file_;
    QString path_;   // what file_ was opened as
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    qint64 end_ = -1;   // the file's size after our last append
};

kept_log_file kept_logs[DEV_COUNT];   // service thread only

}

bool append_text_file(const QString& path, QByteArrayView text, bool show_errors, QString* error_text)
{
    QFile file;
    QString message;
    const bool ok = open_for_append(file, path, &message) && append_to_open_file(file, file.size(), false, text, &message) >= 0;
    if (ok)
        return true;
    if (show_errors)
        report_file_error(message);
    if (error_text)
        *error_text = message;
    return false;
}

namespace {

// Appends the waiting lines of `slot`, oldest first, up to the first failure.
// `show_in_flags`: bit 1 of acq_flags follows the outcome (a slot in use).
void write_pending(int slot, bool show_in_flags)
{
    std::deque<t_pending_lines>& queue = pending[slot];
    while (!queue.empty()) {
        QString error;
        if (!kept_logs[slot].append(queue.front().path, queue.front().text, &error)) {
            retry[slot] = {true, clock_ms()};
            if (show_in_flags) {
                set_append_problem(slot, QDir::toNativeSeparators(queue.front().path) + QStringLiteral(": ") + error);
                set_append_failed(slot, true);
            }
            return;
        }
        queue.pop_front();
        if (show_in_flags)
            set_append_failed(slot, false);
    }
    retry[slot].failing = false;
}

}

void flush_log(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    std::deque<t_pending_lines>& queue = pending[slot];
    const int32_t saved = shared_load(d.last_saved_idx);
    const int32_t written = shared_load(d.last_written_idx);
    if (saved == written && queue.empty()) {
        // A slot that stopped logging lets its file go.
        kept_logs[slot].close();
        return;
    }

    const int32_t first = std::max(written + 1, 0);
    const int32_t last = std::min(saved, SLOTS_PER_DAY - 1);
    const bool new_lines = first <= last;
    if (new_lines)
        queue_lines(queue, log_file_name(slot), build_lines(d, first, last));
    shared_store(d.last_written_idx, saved);
    // Without a day history (the logger) the logged slots are not needed any
    // more; the newest ones stay, a resynchronised poll may store near them.
    if (!day_history_kept()) {
        // Given back in steps of a page of the smallest buffer (2048 slots,
        // about 7 minutes), not a system call per append.
        const int32_t release_end = saved - KEPT_TAIL_SLOTS;
        int32_t& released = released_end[slot];
        if (release_end < released)
            released = 0;   // a new day, or the clock set back
        if (release_end - released >= RELEASE_STEP_SLOTS) {
            release_sample_memory(slot, 0, release_end);
            released = release_end;
        }
    }

    if (new_lines || retry_due(slot))
        write_pending(slot, true);
}

void retry_pending_log(int slot, bool at_once)
{
    if (!pending[slot].empty() && (at_once || retry_due(slot))) {
        write_pending(slot, false);
        if (pending[slot].empty())
            kept_logs[slot].close();
    }
}

QString log_append_problem(int slot)
{
    if (!(shared_load(srv_stat.dev[slot].acq_flags) & ACQ_APPEND_FAILED))
        return {};
    const std::lock_guard hold(append_problem_lock);
    return append_problem[slot];
}

qsizetype pending_log_bytes(int slot)
{
    qsizetype total = 0;
    for (const auto& p : pending[slot])
        total += p.text.size();
    return total;
}

std::vector<t_waiting_lines> take_pending_log(int slot)
{
    std::vector<t_waiting_lines> lines;
    for (t_pending_lines& p : pending[slot])
        lines.push_back({p.path, std::move(p.text)});
    drop_pending_log(slot);
    return lines;
}

void drop_pending_log(int slot)
{
    pending[slot].clear();
    retry[slot] = {};
    kept_logs[slot].close();
}

void close_log_files()
{
    for (kept_log_file& log : kept_logs)
        log.close();
}
