#pragma once
// Files of the settings folder: text files with checksum (text_file.h) at
// app_data_dir + cfg_dir + name, where the name starts with "\".

#include <QString>
#include <QStringView>

// The four files the program keeps there.
inline constexpr QStringView SETTINGS_FILE_NAME = u"\\DODureva.cfg";
inline constexpr QStringView SERVICE_MODE_FILE_NAME = u"\\srvc_ena.cfg";
inline constexpr QStringView LAST_PATH_FILE_NAME = u"\\last_path.cfg";
inline constexpr QStringView INIT_LOG_FILE_NAME = u"\\rudoz_init.log";

// The settings folder on disk: app_data_dir + cfg_dir, unless another folder
// was given (quil-logger --settings DIR). No trailing separator.
QString settings_folder();
// `folder` replaces the settings folder; an empty text goes back to cfg_dir.
void set_settings_folder(const QString& folder);

// The path on disk of a file of the settings folder.
QString cfg_file_path(QStringView name);

bool save_cfg_text(QStringView name, QStringView text);
QString load_cfg_text(QStringView name);
