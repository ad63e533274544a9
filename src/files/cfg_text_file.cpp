/*
 * Resolves where the settings files live and reads or writes them by name. A folder given to
 * set_settings_folder replaces the default app_data_dir plus instance folder for every later path,
 * until it is set back to empty. Loads of the files whose loss would show can report a damaged
 * file and move it to a ".damaged" name, so a later save does not write over it.
 */
#include "files/cfg_text_file.h"

#include "files/app_data_dir.h"
#include "files/program_instance.h"
#include "files/text_file.h"
#include "files/work_dirs.h"

namespace {

QString other_settings_folder;

}

QString settings_folder()
{
    if (!other_settings_folder.isEmpty())
        return other_settings_folder;
    return app_data_dir() + disk_path(with_instance(cfg_dir));
}

void set_settings_folder(const QString& folder)
{
    other_settings_folder = folder;
    // Trailing slashes go so that no separator is left at the end, but a lone "/" is kept (size >
    // 1): "/mnt/cfg//" becomes "/mnt/cfg".
    while (other_settings_folder.size() > 1 && other_settings_folder.endsWith(u'/'))
        other_settings_folder.chop(1);
}
#include <QFile>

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

QString load_cfg_text_keeping_damaged(QStringView name, std::vector<t_set_aside_file>& set_aside,
                                      damaged_cfg_file handling)
{
    const QString path = cfg_file_path(name);
    text_file_state state = text_file_state::missing;
    QString damage;
    const QString text = load_text_file(path, &state, &damage);
    // A good file and a missing one both return here; only a file that is there but damaged is
    // reported.
    if (state != text_file_state::damaged)
        return text;
    if (handling == damaged_cfg_file::leave) {
        set_aside.push_back({name.toString(), path, damage});
        return text;
    }
    const QString kept = path + QStringLiteral(".damaged");
    // QFile::rename and QFile::copy do not replace an existing file, so the older copy is removed
    // first.
    QFile::remove(kept);
    // The copy is tried only when the rename fails; the damaged file then also stays at its own
    // path.
    const bool kept_aside = QFile::rename(path, kept) || QFile::copy(path, kept);
    // Should neither work (a read-only folder), the report names the file
    // where it still is.
    set_aside.push_back({name.toString(), kept_aside ? kept : path, damage});
    return text;
}
