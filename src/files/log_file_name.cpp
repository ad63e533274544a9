#include "files/log_file_name.h"

#include "files/app_data_dir.h"
#include "files/safe_name.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/shared_access.h"

namespace {
constexpr int serial_first_reg = 66;
constexpr int serial_regs = 12;
}

QString device_serial_text(int slot)
{
    const t_dev_stat& d = m_stat.dev_stat[slot];
    QString text(serial_regs, u' ');
    for (int i = 0; i < serial_regs; ++i) {
        const uint16_t reg = shared_load(d.read_stat[serial_first_reg + i]);
        text[i] = reg == 0 ? QChar(u' ') : QChar(static_cast<char16_t>(reg));
    }
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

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
    const QString serial = device_serial_text(slot);
    if (!serial.isEmpty())
        name += u'_' + safe_name(serial);
    name += u'_' + d.last_date.toString(u"yyyyMMdd") + u'.' + QLatin1String(LOG_FILE_EXT);

    QString path = log_folder(slot);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + name;
}
