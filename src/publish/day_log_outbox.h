#pragma once
// The day logs as the outbox of the publisher: reads one device's log lines
// from a position onward, day after day in order, as they are appended. The
// logs are the only store of what is still to be published, so nothing is
// kept in memory but the position reached.
//
// A line that the log readers would refuse (wrong length, not hexadecimal,
// index out of range) is skipped; so is a line whose slot is not above the
// one before it, so the samples handed out ascend within a day. A line is
// taken only once its line end is on disk: a writer may be in the middle of
// an append.

#include "files/log_line.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

// How far a device's logs have been read: the day, the bytes of that day's
// file consumed, and the highest slot handed out of it (-1 none yet).
struct t_outbox_position {
    QDate day;
    int64_t offset = 0;
    int32_t last_slot = -1;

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

    // Goes on after slot `slot` of `day` (-1: from the day's first line). A
    // day before `oldest` starts at `oldest` instead.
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

    // Lines skipped as bad since the start.
    int64_t bad_lines() const { return bad_lines_; }

private:
    // Moves to the first later day up to `today` whose log exists; false
    // when there is none.
    bool next_day(QDate today);

    // From the current position, up to `chunk` bytes of the day's text,
    // plain or compressed; false when there is none (yet).
    bool read_chunk(int64_t chunk, QByteArray& bytes);

    QString folder_;
    QString stem_;
    QByteArray inflated_;   // the text of a compressed day being read
    QDate inflated_day_;
    t_outbox_position pos_;
    int64_t bad_lines_ = 0;
};
