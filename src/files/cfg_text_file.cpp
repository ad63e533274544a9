#include "files/cfg_text_file.h"

#include "files/app_data_dir.h"
#include "files/text_file.h"
#include "files/work_dirs.h"

QString cfg_file_path(QStringView name)
{
    return app_data_dir() + disk_path(cfg_dir + name.toString());
}

bool save_cfg_text(QStringView name, QStringView text)
{
    return save_text_file(cfg_file_path(name), text);
}

QString load_cfg_text(QStringView name)
{
    return load_text_file(cfg_file_path(name));
}
