#pragma once
// Files of the settings folder: text files with checksum (text_file.h) at
// app_data_dir + cfg_dir + name, where the name starts with "\".

#include <QString>
#include <QStringView>

#include <vector>

// The four files the program keeps there.
inline constexpr QStringView SETTINGS_FILE_NAME = u"\\DODureva.cfg";
inline constexpr QStringView SERVICE_MODE_FILE_NAME = u"\\srvc_ena.cfg";
inline constexpr QStringView LAST_PATH_FILE_NAME = u"\\last_path.cfg";
inline constexpr QStringView INIT_LOG_FILE_NAME = u"\\rudoz_init.log";

// The settings folder on disk: app_data_dir + cfg_dir, with "@<instance>"
// for a named instance (program_instance.h), unless another folder was given
// (quil-logger --settings DIR). No trailing separator.
QString settings_folder();
// `folder` replaces the settings folder; an empty text goes back to cfg_dir.
void set_settings_folder(const QString& folder);

// The path on disk of a file of the settings folder.
QString cfg_file_path(QStringView name);

bool save_cfg_text(QStringView name, QStringView text);
QString load_cfg_text(QStringView name);

// A damaged file of the settings folder. The window renames it so that
// nothing is saved over it: the operator can look at it or send it in.
struct t_set_aside_file {
    QString name;       // the file's name, "\DODureva.cfg"
    QString kept_path;  // where it is now: its path on disk with ".damaged" added,
                        // or its own path when it was left in place
    QString damage;     // what is wrong with it (text_file_damage)
};

// What becomes of a damaged file: the window, which writes the settings, sets
// it aside; the logger, which never writes them, leaves it where it is for
// the window to find and tell the operator.
enum class damaged_cfg_file { set_aside, leave };

// load_cfg_text for a file whose loss the operator would notice (the
// settings, the service mode): a file that is there but damaged reads as
// empty, as always, is added to `found` and, with set_aside, renamed to
// <name>.damaged (replacing an older copy).
QString load_cfg_text_keeping_damaged(QStringView name, std::vector<t_set_aside_file>& found,
                                      damaged_cfg_file handling = damaged_cfg_file::set_aside);
