#include "files/cfg_text_file.h"

#include "files/app_data_dir.h"
#include "files/text_file.h"
#include "files/work_dirs.h"

namespace {

QString other_settings_folder;

}

QString settings_folder()
{
    if (!other_settings_folder.isEmpty())
        return other_settings_folder;
    return app_data_dir() + disk_path(cfg_dir);
}

void set_settings_folder(const QString& folder)
{
    other_settings_folder = folder;
    while (other_settings_folder.size() > 1 && other_settings_folder.endsWith(u'/'))
        other_settings_folder.chop(1);
}

QString cfg_file_path(QStringView name)
{
    return settings_folder() + disk_path(name.toString());
}

bool save_cfg_text(QStringView name, QStringView text)
{
    return save_text_file(cfg_file_path(name), text);
}

QString load_cfg_text(QStringView name)
{
    return load_text_file(cfg_file_path(name));
}
