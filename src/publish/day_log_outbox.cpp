#include "publish/day_log_outbox.h"

#include "files/log_file_name.h"
#include "files/log_gzip.h"

#include <QFile>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// Lines read at once beyond what is asked for, so that skipped lines (a
// resume inside a day) do not cost one read each.
constexpr int64_t MIN_CHUNK = 64 * 1024;

}

day_log_outbox::day_log_outbox(QString folder, QString stem)
    : folder_(std::move(folder))
    , stem_(std::move(stem))
{
}

void day_log_outbox::start_after(QDate day, int32_t slot, QDate oldest)
{
    if (!day.isValid() || day < oldest) {
        day = oldest;
        slot = -1;
    }
    pos_ = {day, 0, slot};
}

bool day_log_outbox::next_day(QDate today)
{
    for (QDate d = pos_.day.addDays(1); d <= today; d = d.addDays(1)) {
        if (log_file_exists(day_log_path(folder_, stem_, d))) {
            pos_ = {d, 0, -1};
            return true;
        }
    }
    return false;
}

bool day_log_outbox::read_chunk(int64_t chunk, QByteArray& bytes)
{
    const QString path = day_log_path(folder_, stem_, pos_.day);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        if (file.size() <= pos_.offset || !file.seek(pos_.offset))
            return false;
        bytes = file.read(chunk);
        return true;
    }
    // A day kept compressed is complete: its text is inflated once.
    if (inflated_day_ != pos_.day) {
        inflated_.clear();
        inflated_day_ = QDate();
        if (!QFile::exists(compressed_log_path(path)) || !read_log_file(path, inflated_))
            return false;
        inflated_day_ = pos_.day;
    }
    if (int64_t(inflated_.size()) <= pos_.offset)
        return false;
    bytes = inflated_.mid(qsizetype(pos_.offset), qsizetype(chunk));
    return true;
}

t_outbox_batch day_log_outbox::read(int max, QDate today)
{
    t_outbox_batch batch;
    if (max <= 0 || !pos_.day.isValid())
        return batch;
    for (;;) {
        batch.day = pos_.day;
        bool at_end = true;
        const int64_t chunk = std::max<int64_t>(MIN_CHUNK, int64_t(max) * LOG_LINE_STRIDE);
        QByteArray bytes;
        if (read_chunk(chunk, bytes)) {
            const std::string_view text(bytes.constData(), size_t(bytes.size()));
            at_end = int64_t(bytes.size()) < chunk;
            // Whole lines only: the last one may still be being written.
            const size_t last_end = text.rfind('\n');
            if (last_end == std::string_view::npos && !at_end) {
                // A whole chunk without a line end is no log line.
                pos_.offset += int64_t(bytes.size());
                ++bad_lines_;
                continue;
            }
            if (last_end != std::string_view::npos) {
                log_record_reader reader(text.substr(0, last_end + 1), pos_.last_slot);
                t_log_record rec{};
                while (int(batch.records.size()) < max && reader.next(rec))
                    batch.records.push_back(rec);
                pos_.last_slot = int32_t(reader.last_index());
                pos_.offset += int64_t(reader.position() - text.data());
                bad_lines_ += reader.scan().skipped;
                if (int(batch.records.size()) >= max)
                    return batch;
                if (!at_end)
                    continue;
            }
        }
        if (!batch.records.empty())
            return batch;
        // The day's log is read: a later day's log means that day is over
        // (a writer ends a day before it starts the next one's file).
        if (pos_.day >= today || !next_day(today))
            return batch;
    }
}
