#pragma once
// Where a device slot logs today: one file per device and day in the slot's
// log folder, named after the device description, its serial number and the
// day of the slot's buffers, e.g. "Dryer 1_A1234_20240305.qlog".

#include <QString>

// Extension of the log files, without the dot.
inline constexpr char LOG_FILE_EXT[] = "qlog";

// The slot's log folder as a path on disk: log_dir with "\" turned into "/".
QString log_folder(int slot);

// Full path of the slot's current log file. Description and serial number both
// pass through safe_name, so neither can lead the file out of the log folder.
QString log_file_name(int slot);
