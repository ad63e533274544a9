#include "files/app_data_dir.h"

#include <QStandardPaths>

QString app_data_dir()
{
    // On Linux the generic data location follows the XDG rule: $XDG_DATA_HOME
    // when set, otherwise ~/.local/share.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    while (dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

QString disk_path(const QString& stored_name)
{
    QString path = stored_name;
    path.replace(u'\\', u'/');
    return path;
}
