/*
 * Serves one device's day logs for a publisher. start opens an outbox at the saved position, or at
 * the oldest day kept. flights queue the messages sent but not yet answered. acknowledge moves the
 * acknowledged position over the answered front of that queue, while refuse and lose_flights
 * rewind the outbox so those messages are read again. save_position writes the acknowledged
 * position through the cursor store when cursor_save_due allows. start must run before the methods
 * that use the outbox it creates.
 */
#include "publish/publish_channel.h"

#include "files/log_file_name.h"
#include "files/log_gzip.h"

#include <algorithm>

std::optional<t_publish_cursor> t_publish_channel::start(const publish_cursor_store& cursors, QDate today,
                                                         QDate oldest, const publish_report& report)
{
    outbox = std::make_unique<day_log_outbox>(dev.folder, stem);
    QString problem;
    std::optional<t_publish_cursor> cursor = cursors.load(stem, &problem);
    // A cursor dated after today, or past the newest line the logs hold, is dropped just as a
    // damaged file would be.
    if (cursor && lies_ahead(*cursor, today, oldest)) {
        // Samples logged since (after the clock was put back) would wait
        // behind it for good.
        problem = QStringLiteral("%1 slot %2 lies after the newest day log")
                      .arg(cursor->day.toString(Qt::ISODate))
                      .arg(cursor->slot);
        cursor.reset();
    }
    // problem is set by a damaged file or by the check above. A missing file leaves it empty, so a
    // device never published starts from oldest without a report.
    if (!problem.isEmpty()) {
        // Where publishing stood is not known: from the oldest day kept on,
        // which loses nothing (the consumers drop what they have seen).
        report(true, QStringLiteral("%1: publishing position %2 not used: %3; publishing again from %4 on, "
                                    "samples published before are sent again")
                         .arg(dev.name, cursors.path(stem), problem, oldest.toString(Qt::ISODate)));
    }
    if (cursor)
        outbox->start_after(cursor->day, cursor->slot, oldest);
    else
        outbox->start_after(QDate(), -1, oldest);
    acked_pos = outbox->position();
    // Without a cursor, acked is taken from where the outbox landed. acked and saved are then
    // equal, so nothing is saved until a message is acknowledged.
    acked = cursor.value_or(t_publish_cursor{acked_pos.day, acked_pos.last_slot});
    saved = acked;
    return cursor;
}

bool t_publish_channel::lies_ahead(const t_publish_cursor& cursor, QDate today, QDate oldest) const
{
    if (cursor.day > today)
        return true;
    // A cursor dated today or earlier can still lie past the newest logged line. When the logs
    // hold no line, newest is empty and the cursor is kept.
    const std::optional<t_outbox_position> newest = outbox->newest_line(today, oldest);
    return newest && (cursor.day > newest->day || (cursor.day == newest->day && cursor.slot > newest->last_slot));
}

void t_publish_channel::move_to(const QString& folder, QDate oldest)
{
    outbox = std::make_unique<day_log_outbox>(folder, stem);
    // The new folder is opened at acked, not at the read position, so the flights cleared next are
    // read again there.
    outbox->start_after(acked.day, acked.slot, oldest);
    flights.clear();
    acked_pos = outbox->position();
    bad_reported = 0;
}

int t_publish_channel::flight_of(int mid) const
{
    // A linear search over this channel's unanswered messages, in the order they were sent.
    for (size_t i = 0; i < flights.size(); ++i)
        if (flights[i].mid == mid)
            return int(i);
    return -1;
}

void t_publish_channel::acknowledge(size_t i)
{
    flights[i].acked = true;
    // The position moves over acknowledged messages in order only.
    while (!flights.empty() && flights.front().acked) {
        acked_pos = flights.front().after;
        acked = flights.front().last;
        flights.pop_front();
    }
}

t_publish_flight t_publish_channel::refuse(size_t i)
{
    // The position stays before the refused message; it and the messages
    // after it are read from the log again (a consumer drops the repeats).
    const t_publish_flight f = flights[i];
    // Flights before i stay in flight. The outbox goes back to where the refused message's samples
    // began.
    flights.erase(flights.begin() + std::ptrdiff_t(i), flights.end());
    outbox->rewind(f.before);
    nothing_new = false;
    return f;
}

void t_publish_channel::lose_flights()
{
    flights.clear();
    // With every flight gone, the outbox goes back to the acknowledged position. The default
    // next_read makes the next turn read at once.
    outbox->rewind(acked_pos);
    next_read = {};
}

void t_publish_channel::follow_clock(QDate today, QDate oldest, const publish_report& report)
{
    // Acts only when the read position is past today and nothing is in flight. While flights are
    // outstanding, it waits for their answers.
    if (outbox->position().day <= today || !flights.empty())
        return;
    report(true, QStringLiteral("%1: the clock went back to %2; publishing again from %3 on, "
                                "samples published before are sent again")
                     .arg(dev.name, today.toString(Qt::ISODate), oldest.toString(Qt::ISODate)));
    outbox->start_after(QDate(), -1, oldest);
    acked_pos = outbox->position();
    bad_reported = 0;
}

void t_publish_channel::report_bad_lines(const publish_report& report)
{
    // bad_reported holds the highest count reported, so lines read again after a rewind are not
    // reported twice.
    if (outbox->bad_lines() <= bad_reported)
        return;
    report(true, QStringLiteral("%1: %2 bad lines in its day log skipped")
                     .arg(dev.name, QString::number(outbox->bad_lines() - bad_reported)));
    bad_reported = outbox->bad_lines();
}

void t_publish_channel::save_position(const publish_cursor_store& cursors, clock::time_point now, bool all,
                                      const publish_report& report)
{
    // The same checks as cursor_save_due; all bypasses only its timing.
    if (acked == saved || !acked.day.isValid())
        return;
    if (!all && !cursor_save_due(saved, acked, now - saved_at))
        return;
    // Tried again a second later at the soonest when it fails.
    saved_at = now - CURSOR_SAVE_INTERVAL + CURSOR_SAVE_MIN_INTERVAL;
    QString message;
    if (cursors.save(stem, acked, &message)) {
        saved = acked;
        saved_at = now;
        save_failed = false;
    } else if (!save_failed) {
        save_failed = true;
        report(true, QStringLiteral("%1: cannot save the publishing position: %2").arg(dev.name, message));
    }
}

void t_publish_channel::report_caught_up(const publish_report& report)
{
    // Caught up only while in the backlog, when the last read found nothing new and every flight
    // has been answered.
    if (!in_backlog || !nothing_new || !flights.empty())
        return;
    in_backlog = false;
    report(false, QStringLiteral("%1: caught up, publishing live").arg(dev.name));
}

void t_publish_channel::read_now()
{
    next_read = {};
    nothing_new = false;
}

void t_publish_channel::update(const t_publish_device& device, QDate oldest)
{
    if (device.folder != dev.folder)
        move_to(device.folder, oldest);
    dev = device;
}

void t_publish_channel::keep_position(const publish_cursor_store& cursors)
{
    // Saved without waiting for cursor_save_due; a failure here goes unreported.
    if (acked != saved)
        cursors.save(stem, acked);
}

int64_t t_publish_channel::waiting_samples(QDate today) const
{
    const t_outbox_position& pos = outbox->position();
    int64_t bytes = 0;
    // Walks from the read position's day to today. An invalid day skips the loop and gives 0.
    for (QDate d = pos.day; d.isValid() && d <= today; d = d.addDays(1)) {
        const int64_t size = log_text_size(day_log_path(dev.folder, stem, d));
        if (size >= 0)
            bytes += size - (d == pos.day ? pos.offset : 0);
    }
    // The byte count divided by LOG_LINE_STRIDE, kept at zero or above.
    return std::max<int64_t>(0, bytes / LOG_LINE_STRIDE);
}
