#pragma once
// The per-user application-data folder and the mapping of stored folder names
// to paths on disk.
//
// Folder and file names inside the program are kept with "\" as separator
// (cfg_dir "\Dravik\Quil_Cfg", file names "\DODureva.cfg"); disk_path turns
// them into "/" paths when a file or folder is actually touched.

#include <QString>

// $XDG_DATA_HOME, or ~/.local/share when it is unset, empty or relative.
// No trailing separator.
QString app_data_dir();

// The stored name with every "\" replaced by "/".
QString disk_path(const QString& stored_name);
