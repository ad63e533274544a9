/*
 * Turns a device's stored log folder into the folder its logs are written to, and collects
 * start-up warnings for active devices whose folder had to be replaced. A drive-letter entry is
 * swapped for the default data folder and flagged through fell_back. An empty entry also gets the
 * default folder, but without the flag.
 */
#include "files/log_folder.h"

#include "files/app_data_dir.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/shared_access.h"

#include <QDir>

QString default_data_folder()
{
    return QDir::cleanPath(app_data_dir() + u'/' + disk_path(data_dir));
}

bool has_drive_letter(const QString& stored_folder)
{
    const QString s = stored_folder.trimmed();
    // Only an ASCII letter followed by a colon counts, so "c:/x" matches, while a one-character
    // string or a non-ASCII letter before the colon does not.
    return s.size() >= 2 && s[1] == u':' && s[0].isLetter() && s[0].unicode() < 0x80;
}

t_log_folder resolve_log_folder(const QString& stored_folder)
{
    const QString stored = stored_folder.trimmed();
    if (stored.isEmpty())
        return {default_data_folder(), false};
    // Checked before the absolute-path test, so a drive-letter entry never reaches disk_path and
    // is always reported.
    if (has_drive_letter(stored))
        return {default_data_folder(), true};
    const QString path = disk_path(stored);
    if (QDir::isAbsolutePath(path))
        return {QDir::cleanPath(path), false};
    return {QDir::cleanPath(default_data_folder() + u'/' + path), false};
}

QStringList log_folder_problems()
{
    QStringList lines;
    for (int i = 0; i < DEV_COUNT; ++i) {
        const t_dev_conn& c = common_setup.dev_conn[i];
        if (!shared_load(c.active))
            continue;
        const t_log_folder folder = resolve_log_folder(c.log_dir);
        if (folder.fell_back)
            lines << QStringLiteral("Device %1 (%2): the log folder \"%3\" is not a folder of this computer; "
                                    "logging into \"%4\" instead.")
                         .arg(i + 1)
                         .arg(c.tag, c.log_dir, folder.path);
    }
    return lines;
}
