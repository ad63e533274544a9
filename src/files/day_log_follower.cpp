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
}

int follow_day_log(int slot, bool now)
{
    if (slot < 0 || slot >= DEV_COUNT)
        return 0;
    t_follow_state& f = follow[slot];
    const steady::time_point t = steady::now();
    if (!now && f.read_once && t - f.last_read < day_log_look_interval)
        return 0;
    f.read_once = true;
    f.last_read = t;

    t_dev_stat& d = m_stat.dev_stat[slot];
    const QDate today = clock_today();
    const bool new_day = shared_load(d.last_date) != today;
    if (new_day)
        start_day(slot, today);
    if (now || new_day || f.path.isEmpty() || t - f.named_at >= name_interval) {
        f.named_at = t;
        const QString path = followed_file(slot);
        if (path != f.path) {
            f.path = path;
            f.offset = 0;
            f.last_index = -1;
        }
    }
    const QString& path = f.path;

    const QFileInfo info(path);
    if (!info.exists() || info.size() == f.offset)
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    if (file.size() < f.offset) {
        f.offset = 0;   // the file was replaced: read it afresh
        f.last_index = -1;
    }
    if (file.size() == f.offset || !file.seek(f.offset))
        return 0;
    QByteArray text = file.readAll();
    // Whole lines only: a line being written is read next time.
    const qsizetype end = text.lastIndexOf('\n') + 1;
    if (end <= 0)
        return 0;
    text.truncate(end);
    f.offset += end;

    int lines = 0;
    int32_t newest = -1;
    t_log_record last{};
    // Damaged lines and lines that go back are left out, as at start-up.
    for_each_log_record(
        std::string_view(text.constData(), size_t(text.size())),
        [&](const t_log_record& rec) {
            shared_store(d.smp_raw[rec.index], rec.raw);
            shared_store(d.smp_cal[rec.index], std::bit_cast<float>(rec.cal_bits));
            shared_store(d.smp_temp[rec.index], rec.temp);
            ++lines;
            newest = static_cast<int32_t>(rec.index);
            last = rec;
        },
        f.last_index);
    if (newest >= 0)
        f.last_index = newest;
    if (newest < 0 || newest <= shared_load(d.last_saved_idx))
        return lines;

    t_last_dev_data& snap = d.last_dev_data;
    shared_store(snap.raw, last.raw);
    shared_store(snap.cal_val, std::bit_cast<float>(last.cal_bits));
    shared_store(snap.temp, static_cast<int32_t>(static_cast<int16_t>(last.temp)));
    // What the other program wrote counts as written for this program too.
    shared_store(d.last_arch_idx, newest);
    shared_store(d.last_written_idx, newest);
    std::atomic_ref<int32_t>(d.last_saved_idx).store(newest, std::memory_order_release);
    return lines;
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
