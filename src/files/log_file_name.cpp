#include "files/log_file_name.h"

#include "files/app_data_dir.h"
#include "files/safe_name.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/register_map.h"

QString log_folder(int slot)
{
    QString dir = common_setup.dev_conn[slot].log_dir;
    // A device without a log folder (a hand-edited settings file) logs into the
    // default data folder, never into the root of the file system.
    if (dir.trimmed().isEmpty())
        return app_data_dir() + disk_path(data_dir);
    dir.replace(u'\\', u'/');
    return dir;
}

QString log_file_name(int slot)
{
    const t_dev_stat& d = m_stat.dev_stat[slot];
    QString name = safe_name(common_setup.dev_conn[slot].tag);
    // The serial number the device reports; empty when it has none.
    const QString serial = serial_number_text(d.read_stat + STAT_SERNUM);
    if (!serial.isEmpty())
        name += u'_' + safe_name(serial);
    name += u'_' + d.last_date.toString(u"yyyyMMdd") + u'.' + QLatin1String(LOG_FILE_EXT);

    QString path = log_folder(slot);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + name;
}
