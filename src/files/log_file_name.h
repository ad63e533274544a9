#pragma once
// Where a device slot logs today: one file per device and day in the slot's
// log folder, named after the device description, its serial number and the
// day of the slot's buffers, e.g. "Dryer 1_A1234_20240305.qlog".

#include <QDate>
#include <QString>

// Extension of the log files, without the dot.
inline constexpr char LOG_FILE_EXT[] = "qlog";

// The folder the slot's log files are written to (resolve_log_folder of its
// log_dir).
QString log_folder(int slot);

// Full path of the slot's current log file. Description and serial number both
// pass through safe_name, so neither can lead the file out of the log folder.
QString log_file_name(int slot);

// The part of a device's log file names that stays from day to day: the
// description and, when the device has one, its serial number, both through
// safe_name ("Dryer 1_A1234").
QString log_file_stem(const QString& tag, const QString& serial);

// The log file of the day `day` in `folder` for the names' `stem`.
QString day_log_path(const QString& folder, const QString& stem, QDate day);
