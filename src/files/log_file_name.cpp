/*
 * Builds the names and paths of a device slot's day logs from a description part cut to a byte
 * limit, an optional serial part, and the day with the extension. log_file_name puts the current
 * path together from the slot's stored names, the serial number the device reports and its
 * last_date. logged_serial_part reads that naming scheme backwards to recover the serial part from
 * another program's log in the folder.
 */
#include "files/log_file_name.h"

#include "files/log_folder.h"
#include "files/safe_name.h"
#include "model/common_data.h"
#include "model/dev_names.h"
#include "model/register_map.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString log_folder(int slot)
{
    return resolve_log_folder(load_dev_names(slot).log_dir).path;
}

namespace {

// "_20240305.qlog": the day and the extension that end every log file name.
QString day_part(QDate day)
{
    return u'_' + day.toString(u"yyyyMMdd") + u'.' + QLatin1String(LOG_FILE_EXT);
}

}  // namespace

QString log_description_part(const QString& tag)
{
    // left() counts characters, not bytes, so the loop below keeps chopping until the name as
    // encoded for the file system fits.
    QString part = safe_name(tag).left(LOG_NAME_DESCRIPTION_BYTES);
    // safe_name keeps a few letters that take two bytes on disk.
    while (QFile::encodeName(part).size() > LOG_NAME_DESCRIPTION_BYTES)
        part.chop(1);
    return part;
}

QString log_file_stem(const QString& tag, const QString& serial)
{
    QString stem = log_description_part(tag);
    if (!serial.isEmpty())
        stem += u'_' + safe_name(serial.left(SERNUM_LEN));
    return stem;
}

QString log_file_base_name(const QString& tag, const QString& serial, QDate day)
{
    return log_file_stem(tag, serial) + day_part(day);
}

QString day_log_path(const QString& folder, const QString& stem, QDate day)
{
    QString path = folder;
    // The separator is added only when missing, so "logs" and "logs/" give the same path.
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + stem + day_part(day);
}

QString log_file_name(int slot)
{
    const t_dev_stat& d = m_stat.dev_stat[slot];
    const t_dev_names names = load_dev_names(slot);
    // The serial number the device reports; empty when it has none.
    const QString serial = serial_number_text(d.read_stat + STAT_SERNUM);
    return day_log_path(resolve_log_folder(names.log_dir).path, log_file_stem(names.tag, serial), d.last_date);
}

QString logged_serial_part(const QString& folder, const QString& tag, QDate day)
{
    const QString description = log_description_part(tag);
    // A log named without a serial part means the device has none, so no serial is looked for.
    if (QFile::exists(day_log_path(folder, description, day)))
        return {};
    const QString prefix = description + u'_';
    const QString ending = day_part(day);
    // QDir::Time sorts newest first, so the first name that matches wins.
    const QFileInfoList logs = QDir(folder).entryInfoList({prefix + u'*' + ending}, QDir::Files, QDir::Time);
    for (const QFileInfo& log : logs) {
        const QString name = log.fileName();
        // The size check keeps the serial part non-empty. With prefix "Dryer 1_" (8 characters),
        // "A1234", and ending "_20240305.qlog" (14), the name has 27 characters, so mid(8, 27 - 8
        // - 14 = 5) gives "A1234".
        if (name.startsWith(prefix) && name.size() > prefix.size() + ending.size())
            return name.mid(prefix.size(), name.size() - prefix.size() - ending.size());
    }
    return {};
}
