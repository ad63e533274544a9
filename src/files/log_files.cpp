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

bool append_text_file(const QString& path, QByteArrayView text, bool show_errors, QString* error_text)
{
    auto fail = [show_errors, error_text](const QString& message) {
        if (show_errors)
            report_file_error(message);
        if (error_text)
            *error_text = message;
        return false;
    };
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot create the folder %1").arg(folder));
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return fail(file.errorString());
    const qint64 old_size = file.size();
    // A power cut can leave half a line (or a run of NUL bytes) at the end:
    // the text then starts on a line of its own, so the damage stays one bad
    // line instead of swallowing the first new one. Writes go to the end
    // whatever was read.
    char last = '\n';
    if (old_size > 0 && !(file.seek(old_size - 1) && file.getChar(&last)))
        return fail(file.errorString());
    if (last != '\n' && last != '\r' && file.write("\r\n", 2) != 2) {
        const QString message = file.errorString();
        file.resize(old_size);
        return fail(message);
    }
    if (file.write(text.data(), text.size()) != text.size()) {
        const QString message = file.errorString();
        // Leave no half batch behind: the whole batch is appended again later.
        file.resize(old_size);
        return fail(message);
    }
    file.close();
    return true;
}

namespace {

// Appends the waiting lines of `slot`, oldest first, up to the first failure.
// `show_in_flags`: bit 1 of acq_flags follows the outcome (a slot in use).
void write_pending(int slot, bool show_in_flags)
{
    std::deque<t_pending_lines>& queue = pending[slot];
    while (!queue.empty()) {
        QString error;
        if (!append_text_file(queue.front().path, queue.front().text, false, &error)) {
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
    if (saved == written && queue.empty())
        return;

    const int32_t first = std::max(written + 1, 0);
    const int32_t last = std::min(saved, SLOTS_PER_DAY - 1);
    const bool new_lines = first <= last;
    if (new_lines)
        queue_lines(queue, log_file_name(slot), build_lines(d, first, last));
    shared_store(d.last_written_idx, saved);
    // Without a day history (the logger) the logged slots are not needed any
    // more; the newest ones stay, a resynchronised poll may store near them.
    if (!day_history_kept())
        release_sample_memory(slot, 0, saved - KEPT_TAIL_SLOTS);

    if (new_lines || retry_due(slot))
        write_pending(slot, true);
}

void retry_pending_log(int slot, bool at_once)
{
    if (!pending[slot].empty() && (at_once || retry_due(slot)))
        write_pending(slot, false);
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

void drop_pending_log(int slot)
{
    pending[slot].clear();
    retry[slot] = {};
}
