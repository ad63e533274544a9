#include "files/app_data_dir.h"

#include <QDir>

QString app_data_dir()
{
    // The XDG rule: a relative $XDG_DATA_HOME is invalid and ignored.
    QString dir = qEnvironmentVariable("XDG_DATA_HOME");
    if (dir.isEmpty() || QDir::isRelativePath(dir))
        dir = QDir::homePath() + QStringLiteral("/.local/share");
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
