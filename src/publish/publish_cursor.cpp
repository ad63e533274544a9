#include "publish/publish_cursor.h"

#include "files/atomic_write.h"
#include "files/log_line.h"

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
    if (!file.exists())
        return std::nullopt;
    const auto refuse = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    const QList<QByteArray> words = file.read(64).simplified().split(' ');
    const QString damaged = QStringLiteral("it does not hold \"yyyymmdd slot\"");
    if (words.size() != 2)
        return refuse(damaged);
    t_publish_cursor cursor;
    cursor.day = QDate::fromString(QString::fromLatin1(words[0]), u"yyyyMMdd");
    bool ok = false;
    cursor.slot = words[1].toInt(&ok);
    if (!cursor.day.isValid() || !ok || cursor.slot < -1 || cursor.slot > int32_t(LOG_MAX_INDEX))
        return refuse(damaged);
    return cursor;
}

bool publish_cursor_store::save(const QString& stem, const t_publish_cursor& cursor, QString* system_message) const
{
    if (!QDir().mkpath(folder_)) {
        if (system_message)
            *system_message = QStringLiteral("cannot create %1").arg(folder_);
        return false;
    }
    const QByteArray text = cursor.day.toString(u"yyyyMMdd").toLatin1() + ' ' + QByteArray::number(cursor.slot) + '\n';
    return write_file_atomically(path(stem), text, system_message);
}
