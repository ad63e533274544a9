/*
 * Normalises the two work-folder names and creates every level of each under the application-data
 * folder. make_work_dirs runs make_work_dir on the settings folder first, then on the data folder.
 * make_work_dir builds the path one backslash-separated piece at a time and passes each partial
 * path to ensure_dir, which maps it with disk_path.
 */
#include "files/work_dirs.h"

#include "files/app_data_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString cfg_dir;
QString data_dir;

bool ensure_dir(const QString& relative_path)
{
    const QString path = app_data_dir() + u'/' + disk_path(relative_path);
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path);
}

bool make_work_dir(QString& folder, const QString& fallback)
{
    if (folder.startsWith(u'\\'))
        folder.remove(0, 1);
    if (folder.endsWith(u'\\'))
        folder.chop(1);
    if (folder.isEmpty())
        folder = WORK_DIR_VENDOR.toString() + u'\\' + fallback;

    QString grown;
    const QStringList pieces = folder.split(u'\\');
    for (const QString& piece : pieces) {
        if (!grown.isEmpty())
            grown += u'\\';
        grown += piece;
        if (!ensure_dir(grown))
            return false;
    }
    // Example: "Dravik\Quil_Cfg" becomes "\Dravik\Quil_Cfg".
    folder = QLatin1Char('\\') + grown;
    return true;
}

bool make_work_dirs()
{
    // The && short-circuits, so the data folder is left untouched when the settings folder fails.
    return make_work_dir(cfg_dir, CFG_DIR_FALLBACK.toString())
        && make_work_dir(data_dir, DATA_DIR_FALLBACK.toString());
}
