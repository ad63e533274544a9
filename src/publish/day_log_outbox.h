#pragma once
// The day logs as the outbox of the publisher: reads one device's log lines
// from a position onward, day after day in order, as they are appended. The
// logs are the only store of what is still to be published, so nothing is
// kept in memory but the position reached.
//
// The log being read stays open: a look for new lines is one read, not an
// opening, a size check, a seek, a read and a closing. While nothing new
// comes, the path is looked up once a second, so a log removed or replaced
// meanwhile is opened afresh.
//
// A line that the log readers would refuse (wrong length, not hexadecimal,
// index out of range) is skipped and counted as bad; so is a line whose slot
// is not above the one before it, so the samples handed out ascend within a
// day. A line is taken only once its line end is on disk: a writer may be in
// the middle of an append.

#include "files/log_line.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// How far a device's logs have been read: the day, the bytes of that day's
// file consumed, the highest slot handed out of it (-1 none yet), and the bad
// lines passed since the start. The count belongs to the position, so lines
// read again after a rewind are not counted twice.
struct t_outbox_position {
    QDate day;
    int64_t offset = 0;
    int32_t last_slot = -1;
    int64_t bad_lines = 0;

    bool operator==(const t_outbox_position&) const = default;
};

// Samples of one day, in slot order.
struct t_outbox_batch {
    QDate day;
    std::vector<t_log_record> records;
};

class day_log_outbox {
public:
    // The logs named `stem`_yyyymmdd.qlog in `folder` (see log_file_stem);
    // a day kept compressed (log_gzip.h) reads the same.
    day_log_outbox(QString folder, QString stem);
    virtual ~day_log_outbox() = default;

    // Goes on after slot `slot` of `day` (-1: from the day's first line). A
    // day before `oldest` starts at `oldest` instead. The lines of the day up
    // to that slot are stepped over at once (they were handed out before, so
    // they are neither counted as bad nor waiting).
    void start_after(QDate day, int32_t slot, QDate oldest);

    // Reads up to `max` samples of one day. When the current day's log is
    // read to its end and a later day (up to `today`) has a log, reading
    // goes on there; until then the current day may still grow. Empty when
    // nothing new is there.
    t_outbox_batch read(int max, QDate today);

    const t_outbox_position& position() const { return pos_; }
    // Back to a position handed out earlier (samples not acknowledged are
    // read again).
    void rewind(const t_outbox_position& pos) { pos_ = pos; }

    // Bad lines passed up to the position.
    int64_t bad_lines() const { return pos_.bad_lines; }

    // The newest good line of the logs from `oldest` to `today` (day and
    // last_slot); none when they hold no line. `record`, when given,
    // receives that line.
    std::optional<t_outbox_position> newest_line(QDate today, QDate oldest, t_log_record* record = nullptr) const;

protected:
    // Whether the log of `day` exists. A test puts the writer's moves here.
    virtual bool log_exists(QDate day) const;

private:
    // The first day after the current one, up to `today`, whose log exists;
    // invalid when there is none.
    QDate next_log_day(QDate today) const;
    // Reads whole lines of the current day into `out` up to `max` records;
    // returns the bytes after the last line end when the file was read to
    // its end (a line still being written).
    int64_t read_day(int max, std::vector<t_log_record>& out);
    // The log of pos_.day open for reading; false when it cannot be opened.
    bool open_current();
    // The text of pos_.day's compressed log in inflated_; false when there
    // is none or it cannot be read.
    bool inflate_current();
    // Lets the open log go when its path now names another file or none
    // (looked at once a second).
    void drop_if_replaced();

    QString folder_;
    QString stem_;
    t_outbox_position pos_;
    QFile file_;
    QDate file_day_;
    QByteArray inflated_;   // the text of a compressed day being read
    QDate inflated_day_;
    std::chrono::steady_clock::time_point checked_at_{};
};
