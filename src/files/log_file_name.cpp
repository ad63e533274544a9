#include "files/log_file_name.h"

#include "files/log_folder.h"
#include "files/safe_name.h"
#include "model/common_data.h"
#include "model/dev_names.h"
#include "model/register_map.h"

#include <QFile>

QString log_folder(int slot)
{
    return resolve_log_folder(load_dev_names(slot).log_dir).path;
}

QString log_description_part(const QString& tag)
{
    QString part = safe_name(tag).left(LOG_NAME_DESCRIPTION_BYTES);
    // safe_name keeps a few letters that take two bytes on disk.
    while (QFile::encodeName(part).size() > LOG_NAME_DESCRIPTION_BYTES)
        part.chop(1);
    return part;
}

QString log_file_base_name(const QString& tag, const QString& serial, QDate day)
{
    QString name = log_description_part(tag);
    if (!serial.isEmpty())
        name += u'_' + safe_name(serial.left(SERNUM_LEN));
    return name + u'_' + day.toString(u"yyyyMMdd") + u'.' + QLatin1String(LOG_FILE_EXT);
}

QString log_file_name(int slot)
{
    const t_dev_stat& d = m_stat.dev_stat[slot];
    const t_dev_names names = load_dev_names(slot);
    // The serial number the device reports; empty when it has none.
    const QString name = log_file_base_name(names.tag, serial_number_text(d.read_stat + STAT_SERNUM), d.last_date);

    QString path = resolve_log_folder(names.log_dir).path;
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + name;
}
