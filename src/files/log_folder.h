#pragma once
// The one place that turns a device's stored log folder (log_dir, kept with
// "\" as separator) into the folder its log files are actually written to.
//
// - absolute ("/srv/quil", "\srv\quil"): that folder;
// - relative ("logs"): below the default data folder, never below the
//   program's current folder;
// - empty (a hand-edited settings file): the default data folder;
// - with a drive letter ("C:\logs\quil", "c:/x", e.g. a settings file brought
//   over from another computer): not a folder of this computer; the default
//   data folder is used instead and the result says so.

#include <QString>
#include <QStringList>

struct t_log_folder {
    QString path;          // folder on disk, "/" separated, no trailing "/"
    bool fell_back = false;  // the stored folder could not be used (drive letter)
};

// app_data_dir + data_dir: default log folder of a new device and the folder a
// device logs into when its own cannot be used.
QString default_data_folder();

// True for a folder that starts with a drive letter ("C:", "c:/x").
bool has_drive_letter(const QString& stored_folder);

t_log_folder resolve_log_folder(const QString& stored_folder);

// Start-up report lines, one for each active slot whose stored log folder
// cannot be used and is replaced by the default data folder.
QStringList log_folder_problems();
