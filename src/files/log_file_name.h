#pragma once
// Where a device slot logs today: one file per device and day in the slot's
// log folder, named after the device description, its serial number and the
// day of the slot's buffers, e.g. "Dryer 1_A1234_20240305.qlog".

#include "model/register_map.h"

#include <QDate>
#include <QString>

// Extension of the log files, without the dot.
inline constexpr char LOG_FILE_EXT[] = "qlog";

// The folder the slot's log files are written to (resolve_log_folder of its
// log_dir).
QString log_folder(int slot);

// Longest name a file system takes (ext4, XFS, Btrfs), in bytes.
inline constexpr int FILE_NAME_MAX_BYTES = 255;

// Bytes of a log file name left for the device description: what is left of
// the longest name after the longest serial number part (SERNUM_LEN characters of
// two bytes each) and the day with the extension. The same whether the name has a
// serial number or not, so the name without one is the start of the name with
// one (the day-log follower finds another program's log by it).
inline constexpr int LOG_NAME_DESCRIPTION_BYTES =
    FILE_NAME_MAX_BYTES - int(sizeof "_" - 1) - 2 * SERNUM_LEN - int(sizeof "_yyyyMMdd." - 1) - int(sizeof LOG_FILE_EXT - 1);

// The description part of a log file name: safe_name of `tag`, cut to
// LOG_NAME_DESCRIPTION_BYTES bytes as the file system stores it.
QString log_description_part(const QString& tag);

// The name (without folder) of the log file of a device with description
// `tag` and serial number text `serial` (empty: none) for `day`, e.g.
// "Dryer 1_A1234_20240305.qlog". Never longer than FILE_NAME_MAX_BYTES,
// whatever the description: the description part is cut
// (log_description_part); serial number and day are kept whole.
QString log_file_base_name(const QString& tag, const QString& serial, QDate day);

// Full path of the slot's current log file (log_file_base_name). Description and serial number both
// pass through safe_name, so neither can lead the file out of the log folder.
QString log_file_name(int slot);

// The part of a device's log file names that stays from day to day: the
// description and, when the device has one, its serial number, both through
// safe_name ("Dryer 1_A1234").
QString log_file_stem(const QString& tag, const QString& serial);

// The log file of the day `day` in `folder` for the names' `stem`.
QString day_log_path(const QString& folder, const QString& stem, QDate day);

// For a device whose serial number is not known (it was never polled here,
// and the settings file holds none): the serial number part of the name of
// its log of `day` in `folder` that another program, which did read the
// serial number, writes ("A1234" of "Dryer 1_A1234_20240305.qlog", the
// newest such log). Empty when the log without a serial number exists (the
// device has none) or no such log does.
QString logged_serial_part(const QString& folder, const QString& tag, QDate day);
