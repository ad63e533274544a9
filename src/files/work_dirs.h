#pragma once
// The two work folders under app_data_dir: the settings folder cfg_dir (all
// files of the settings folder) and the data folder data_dir (default log
// folder of a newly added device, starting folder when choosing a log file).
//
// Before make_work_dir each global holds the relative name taken from the
// text table (for example "Dravik\Quil_Cfg"); afterwards it holds it with one
// leading "\" and no trailing one ("\Dravik\Quil_Cfg"), so that
// app_data_dir() + disk_path(cfg_dir + "\DODureva.cfg") is a full path.

#include <QString>
#include <QStringView>

extern QString cfg_dir;
extern QString data_dir;

// Last pieces of the folder names used when the text table gives none.
inline constexpr QStringView CFG_DIR_FALLBACK = u"QConfig";
inline constexpr QStringView DATA_DIR_FALLBACK = u"Quil_Data";
inline constexpr QStringView WORK_DIR_VENDOR = u"Dravik";

// Creates app_data_dir + "\" + relative_path unless it is a folder already.
// True when the folder exists afterwards. Missing parents (a fresh account
// may have no ~/.local/share yet) are created with it.
bool ensure_dir(const QString& relative_path);

// Normalises a work folder variable (one leading and one trailing "\"
// dropped; empty becomes "Dravik\" + fallback) and creates every level of it.
// On success the variable becomes "\" + the relative path and the result is
// true. When a level cannot be created the result is false and the variable
// keeps the normalised name without the leading "\".
bool make_work_dir(QString& folder, const QString& fallback);

// Start-up: the settings folder first, then the data folder. False when either
// cannot be created (the program cannot run without them).
bool make_work_dirs();
