#include "publish/day_log_outbox.h"

#include "files/log_file_name.h"
#include "files/log_gzip.h"

#include <QFile>

#include <algorithm>
#include <sys/stat.h>
#include <string_view>
#include <utility>

namespace {

// Lines read at once beyond what is asked for, so that skipped lines (a
// resume inside a day) do not cost one read each.
constexpr int64_t MIN_CHUNK = 64 * 1024;
// The end of a log looked at for its newest line: many lines, so a few
// damaged ones at the end do not hide it.
constexpr int64_t TAIL_BYTES = 64 * 1024;

}

day_log_outbox::day_log_outbox(QString folder, QString stem)
    : folder_(std::move(folder))
    , stem_(std::move(stem))
{
}

bool day_log_outbox::log_exists(QDate day) const
{
    return log_file_exists(day_log_path(folder_, stem_, day));
}

void day_log_outbox::start_after(QDate day, int32_t slot, QDate oldest)
{
    if (!day.isValid() || day < oldest) {
        day = oldest;
        slot = -1;
    }
    pos_ = {day, 0, slot, 0};
    if (slot < 0)
        return;
    // Steps over the lines up to `slot`, so they count neither as bad nor as
    // waiting; the position stays in front of the first line after it.
    QByteArray bytes;
    if (!read_log_file(day_log_path(folder_, stem_, day), bytes))
        return;
    const std::string_view text(bytes.constData(), size_t(bytes.lastIndexOf('\n') + 1));
    log_record_reader reader(text);
    const char* kept = text.data();
    t_log_record rec{};
    while (reader.next(rec) && int32_t(rec.index) <= slot)
        kept = reader.position();
    pos_.offset = int64_t(kept - text.data());
}

QDate day_log_outbox::next_log_day(QDate today) const
{
    for (QDate d = pos_.day.addDays(1); d <= today; d = d.addDays(1))
        if (log_exists(d))
            return d;
    return {};
}

int64_t day_log_outbox::read_day(int max, std::vector<t_log_record>& out)
{
    const bool plain = open_current();
    if (!plain && !inflate_current())
        return 0;
    for (;;) {
        if (int(out.size()) >= max)
            return 0;
        const int64_t chunk = std::max<int64_t>(MIN_CHUNK, int64_t(max - int(out.size())) * LOG_LINE_STRIDE);
        QByteArray bytes;
        if (plain) {
            if (file_.pos() != pos_.offset && !file_.seek(pos_.offset))
                return 0;
            bytes = file_.read(chunk);
            if (bytes.isEmpty()) {
                // Nothing new: one read told, and the path is looked at now and then.
                drop_if_replaced();
                return 0;
            }
        } else {
            if (int64_t(inflated_.size()) <= pos_.offset)
                return 0;
            bytes = inflated_.mid(qsizetype(pos_.offset), qsizetype(chunk));
        }
        const std::string_view text(bytes.constData(), size_t(bytes.size()));
        const bool at_end = int64_t(bytes.size()) < chunk;
        // Whole lines only: the last one may still be being written.
        const size_t last_end = text.rfind('\n');
        if (last_end == std::string_view::npos) {
            if (at_end)
                return int64_t(bytes.size());
            // A whole chunk without a line end is no log line.
            pos_.offset += int64_t(bytes.size());
            ++pos_.bad_lines;
            continue;
        }
        log_record_reader reader(text.substr(0, last_end + 1), pos_.last_slot);
        t_log_record rec{};
        while (int(out.size()) < max && reader.next(rec))
            out.push_back(rec);
        pos_.last_slot = int32_t(reader.last_index());
        pos_.offset += int64_t(reader.position() - text.data());
        pos_.bad_lines += reader.scan().skipped;
        if (int(out.size()) >= max)
            return 0;
        if (at_end)
            return int64_t(text.size() - (last_end + 1));
    }
}

t_outbox_batch day_log_outbox::read(int max, QDate today)
{
    t_outbox_batch batch;
    if (max <= 0 || !pos_.day.isValid())
        return batch;
    for (;;) {
        batch.day = pos_.day;
        // A later day's log means this day is over: a writer ends a day
        // before it starts the next one's file. So the later day is looked
        // for first, and the day is then read to its end: what was appended
        // to it up to that look is all it will ever hold.
        const QDate later = pos_.day < today ? next_log_day(today) : QDate();
        const int64_t unfinished = read_day(max, batch.records);
        if (!batch.records.empty() || !later.isValid())
            return batch;
        // The last line of a day that is over will never get its end.
        pos_ = {later, 0, -1, pos_.bad_lines + (unfinished > 0 ? 1 : 0)};
    }
}

std::optional<t_outbox_position> day_log_outbox::newest_line(QDate today, QDate oldest, t_log_record* record) const
{
    for (QDate d = today; d.isValid() && d >= oldest; d = d.addDays(-1)) {
        QFile file(day_log_path(folder_, stem_, d));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const int64_t from = std::max<int64_t>(0, file.size() - TAIL_BYTES);
        if (!file.seek(from))
            continue;
        QByteArray bytes = file.readAll();
        bytes.truncate(bytes.lastIndexOf('\n') + 1);   // whole lines only
        if (from > 0)
            bytes.remove(0, bytes.indexOf('\n') + 1);   // the line cut by the start
        log_record_reader reader(std::string_view(bytes.constData(), size_t(bytes.size())));
        t_log_record rec{};
        t_log_record newest{};
        while (reader.next(rec))
            newest = rec;
        if (reader.last_index() >= 0) {
            if (record)
                *record = newest;
            return t_outbox_position{d, 0, int32_t(reader.last_index()), 0};
        }
    }
    return std::nullopt;
}

bool day_log_outbox::inflate_current()
{
    // A day kept compressed is complete: its text is inflated once.
    if (inflated_day_ == pos_.day)
        return true;
    inflated_.clear();
    inflated_day_ = QDate();
    const QString path = day_log_path(folder_, stem_, pos_.day);
    if (!QFile::exists(compressed_log_path(path)) || !read_log_file(path, inflated_))
        return false;
    inflated_day_ = pos_.day;
    return true;
}

bool day_log_outbox::open_current()
{
    if (file_.isOpen() && file_day_ == pos_.day)
        return true;
    file_.close();
    file_.setFileName(day_log_path(folder_, stem_, pos_.day));
    file_day_ = pos_.day;
    checked_at_ = std::chrono::steady_clock::now();
    return file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void day_log_outbox::drop_if_replaced()
{
    const auto now = std::chrono::steady_clock::now();
    if (!file_.isOpen() || now - checked_at_ < std::chrono::seconds(1))
        return;
    checked_at_ = now;
    struct stat on_disk {};
    struct stat opened {};
    if (::stat(QFile::encodeName(file_.fileName()).constData(), &on_disk) != 0 || ::fstat(file_.handle(), &opened) != 0
        || on_disk.st_dev != opened.st_dev || on_disk.st_ino != opened.st_ino)
        file_.close();
}
