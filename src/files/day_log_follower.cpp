#include "files/day_log_follower.h"

#include "files/log_file_name.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/day_history.h"
#include "model/dev_names.h"
#include "model/register_map.h"
#include "model/shared_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <string_view>

namespace {

using steady = std::chrono::steady_clock;
// How often the file's name is worked out again: without the serial number
// that takes a look through the log folder.
constexpr std::chrono::milliseconds name_interval(1000);

struct t_follow_state {
    QString path;                 // the file read so far
    qint64 offset = 0;            // bytes of it already read (whole lines)
    int64_t last_index = -1;      // slot index of the last good line read
    bool read_once = false;
    steady::time_point last_read;
    steady::time_point named_at;  // when `path` was worked out
};

t_follow_state follow[DEV_COUNT];   // service thread only

void start_day(int slot, QDate today)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    clear_smp_buffers(slot);
    shared_store(d.last_written_idx, -1);
    shared_store(d.last_arch_idx, -1);
    std::atomic_ref<int32_t>(d.last_saved_idx).store(-1, std::memory_order_release);
    shared_store(d.last_date, today);
    std::atomic_ref<bool>(m_stat.reset_live).store(true, std::memory_order_release);
}

// The file the other program writes for `slot` today. Its name carries the
// serial number the device reports, which this program knows only once it
// has polled the device itself; until then, and when no log without a serial
// number exists, the newest "<description>_<serial>_<date>" log of the
// folder is taken.
QString followed_file(int slot)
{
    const QString path = log_file_name(slot);
    if (!serial_number_text(m_stat.dev_stat[slot].read_stat + STAT_SERNUM).isEmpty())
        return path;
    const QString folder = QFileInfo(path).path();
    const QString tag = load_dev_names(slot).tag;
    const QDate day = shared_load(m_stat.dev_stat[slot].last_date);
    const QString serial = logged_serial_part(folder, tag, day);
    return serial.isEmpty() ? path : day_log_path(folder, log_file_stem(tag, serial), day);
}

// Whether a look is due (always when `now`); one that is counts as made at `t`.
bool look_due(t_follow_state& f, steady::time_point t, bool now)
{
    if (!now && f.read_once && t - f.last_read < day_log_look_interval)
        return false;
    f.read_once = true;
    f.last_read = t;
    return true;
}

// Starts the slot's day when the date changed; true then.
bool start_day_if_new(int slot)
{
    const QDate today = clock_today();
    if (shared_load(m_stat.dev_stat[slot].last_date) == today)
        return false;
    start_day(slot, today);
    return true;
}

// Works out the followed file's name again when `due` or its interval has
// passed; a file of another name is read from its start.
void rename_followed_file(int slot, t_follow_state& f, steady::time_point t, bool due)
{
    if (!due && !f.path.isEmpty() && t - f.named_at < name_interval)
        return;
    f.named_at = t;
    const QString path = followed_file(slot);
    if (path != f.path) {
        f.path = path;
        f.offset = 0;
        f.last_index = -1;
    }
}

// The whole lines appended to the followed file since the last read (all of
// it when the file was replaced), with the offset moved past them; empty when
// there are none. A line being written is read next time.
QByteArray appended_lines(t_follow_state& f)
{
    const QFileInfo info(f.path);
    if (!info.exists() || info.size() == f.offset)
        return {};
    QFile file(f.path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() < f.offset) {
        f.offset = 0;   // the file was replaced: read it afresh
        f.last_index = -1;
    }
    if (file.size() == f.offset || !file.seek(f.offset))
        return {};
    QByteArray text = file.readAll();
    const qsizetype end = text.lastIndexOf('\n') + 1;
    if (end <= 0)
        return {};
    text.truncate(end);
    f.offset += end;
    return text;
}

struct t_lines_read {
    int lines = 0;
    int32_t newest = -1;   // slot index of the last good line; -1: none
    t_log_record last{};   // that line
};

// Puts the samples of `text` into the slot's buffers. Damaged lines and
// lines that go back are left out, as at start-up.
t_lines_read store_lines(t_dev_stat& d, const QByteArray& text, t_follow_state& f)
{
    t_lines_read read;
    for_each_log_record(
        std::string_view(text.constData(), size_t(text.size())),
        [&](const t_log_record& rec) {
            shared_store(d.smp_raw[rec.index], rec.raw);
            shared_store(d.smp_cal[rec.index], std::bit_cast<float>(rec.cal_bits));
            shared_store(d.smp_temp[rec.index], rec.temp);
            ++read.lines;
            read.newest = static_cast<int32_t>(rec.index);
            read.last = rec;
        },
        f.last_index);
    if (read.newest >= 0)
        f.last_index = read.newest;
    return read;
}

// The newest line read as the slot's snapshot and as saved and written.
void publish_newest(t_dev_stat& d, int32_t newest, const t_log_record& last)
{
    t_last_dev_data& snap = d.last_dev_data;
    shared_store(snap.raw, last.raw);
    shared_store(snap.cal_val, std::bit_cast<float>(last.cal_bits));
    shared_store(snap.temp, static_cast<int32_t>(static_cast<int16_t>(last.temp)));
    // What the other program wrote counts as written for this program too.
    shared_store(d.last_arch_idx, newest);
    shared_store(d.last_written_idx, newest);
    std::atomic_ref<int32_t>(d.last_saved_idx).store(newest, std::memory_order_release);
}

}

int follow_day_log(int slot, bool now)
{
    if (slot < 0 || slot >= DEV_COUNT)
        return 0;
    t_follow_state& f = follow[slot];
    const steady::time_point t = steady::now();
    if (!look_due(f, t, now))
        return 0;
    const bool new_day = start_day_if_new(slot);
    rename_followed_file(slot, f, t, now || new_day);
    const QByteArray text = appended_lines(f);
    if (text.isEmpty())
        return 0;
    t_dev_stat& d = m_stat.dev_stat[slot];
    const t_lines_read read = store_lines(d, text, f);
    if (read.newest >= 0 && read.newest > shared_load(d.last_saved_idx))
        publish_newest(d, read.newest, read.last);
    return read.lines;
}

void reset_day_log_follow(int slot)
{
    if (slot >= 0 && slot < DEV_COUNT)
        follow[slot] = {};
}

void continue_day_log(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    // The buffers hold today's log: start_new_day keeps them and appends
    // after last_arch_idx.
    shared_store(d.smp_cleared, true);
    std::atomic_ref<int32_t>(d.last_saved_idx).store(-1, std::memory_order_release);
}

bool load_day_log_end(int slot)
{
    if (slot < 0 || slot >= DEV_COUNT)
        return false;
    QFile file(log_file_name(slot));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Enough lines to find the log's end among the 30 samples a device keeps.
    constexpr qint64 tail_bytes = qint64(KEPT_TAIL_SLOTS) * LOG_LINE_STRIDE;
    const qint64 from = std::max<qint64>(0, file.size() - tail_bytes);
    if (!file.seek(from))
        return false;
    QByteArray text = file.readAll();
    text.truncate(text.lastIndexOf('\n') + 1);   // whole lines only
    if (from > 0)
        text.remove(0, text.indexOf('\n') + 1);   // the line cut by the start

    t_dev_stat& d = m_stat.dev_stat[slot];
    int32_t newest = -1;
    log_line_splitter lines(std::string_view(text.constData(), size_t(text.size())));
    std::string_view line;
    t_log_record rec;
    while (lines.next(line)) {
        if (decode_log_line(line, rec) != LOGRD_OK || rec.index >= uint32_t(SLOTS_PER_DAY))
            continue;   // a line cut short by a crash: the lines around it still count
        shared_store(d.smp_raw[rec.index], rec.raw);
        shared_store(d.smp_cal[rec.index], std::bit_cast<float>(rec.cal_bits));
        shared_store(d.smp_temp[rec.index], rec.temp);
        newest = std::max(newest, int32_t(rec.index));
    }
    if (newest < 0)
        return false;
    shared_store(d.last_arch_idx, newest);
    return true;
}
