/*
 * Keeps each device's publishing position as a one-line text file, "yyyyMMdd slot", in the state
 * folder, or in a format's subfolder when one is given. load parses and range-checks the file.
 * save writes it atomically and makes the folder only when a write fails. cursor_save_due weighs
 * the time since the last save and the distance moved, since each save is costly.
 */
#include "publish/publish_cursor.h"

#include "files/atomic_write.h"
#include "files/log_line.h"
#include "model/sample_timing.h"

#include <QDir>
#include <QFile>

publish_cursor_store::publish_cursor_store(const QString& settings_folder)
    : folder_(settings_folder + u'/' + QLatin1String(PUBLISH_STATE_FOLDER))
{
}

publish_cursor_store::publish_cursor_store(const QString& settings_folder, const QString& format)
    : folder_(settings_folder + u'/' + QLatin1String(PUBLISH_STATE_FOLDER) + u'/' + format)
{
}

QString publish_cursor_store::path(const QString& stem) const
{
    return folder_ + u'/' + stem + QStringLiteral(".cursor");
}

std::optional<t_publish_cursor> publish_cursor_store::load(const QString& stem, QString* problem) const
{
    QFile file(path(stem));
    // A missing file is no position and no problem, and leaves problem untouched.
    if (!file.exists())
        return std::nullopt;
    const auto refuse = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // Reads at most 64 bytes. simplified strips the newline and collapses the spaces, so a
    // well-formed file splits into exactly two words.
    const QList<QByteArray> words = file.read(64).simplified().split(' ');
    const QString damaged = QStringLiteral("it does not hold \"yyyymmdd slot\"");
    if (words.size() != 2)
        return refuse(damaged);
    t_publish_cursor cursor;
    cursor.day = QDate::fromString(QString::fromLatin1(words[0]), u"yyyyMMdd");
    bool ok = false;
    cursor.slot = words[1].toInt(&ok);
    // Slot -1 is accepted as the position before a day's first slot; LOG_MAX_INDEX is the highest
    // slot.
    if (!cursor.day.isValid() || !ok || cursor.slot < -1 || cursor.slot > int32_t(LOG_MAX_INDEX))
        return refuse(damaged);
    return cursor;
}

bool publish_cursor_store::save(const QString& stem, const t_publish_cursor& cursor, QString* system_message) const
{
    const QByteArray text = cursor.day.toString(u"yyyyMMdd").toLatin1() + ' ' + QByteArray::number(cursor.slot) + '\n';
    // The folder is made only when a save misses it, not looked up at every save.
    if (write_file_atomically(path(stem), text, system_message))
        return true;
    // When the folder exists, the write failed for another reason, and its message is already in
    // system_message.
    if (QDir(folder_).exists())
        return false;
    if (!QDir().mkpath(folder_)) {
        if (system_message)
            *system_message = QStringLiteral("cannot create %1").arg(folder_);
        return false;
    }
    return write_file_atomically(path(stem), text, system_message);
}

bool cursor_save_due(const t_publish_cursor& saved, const t_publish_cursor& acked,
                     std::chrono::steady_clock::duration since_saved)
{
    if (acked == saved || !acked.day.isValid())
        return false;
    if (since_saved >= CURSOR_SAVE_INTERVAL)
        return true;
    if (since_saved < CURSOR_SAVE_MIN_INTERVAL)
        return false;
    // With no saved day yet, any move is saved once the minimum interval has passed.
    if (!saved.day.isValid())
        return true;
    // Example: saved at slot SLOTS_PER_DAY-100 of one day and acked at slot 250 of the next, ahead
    // is SLOTS_PER_DAY + 250 - (SLOTS_PER_DAY - 100) = 350. That is at least 300, so the save is
    // due.
    const int64_t ahead = (saved.day.daysTo(acked.day)) * int64_t(SLOTS_PER_DAY) + acked.slot - saved.slot;
    return ahead >= CURSOR_REPEAT_SLOTS;
}
