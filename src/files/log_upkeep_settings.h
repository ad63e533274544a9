#pragma once
// What the window and the logger do about the disk their day logs fill, kept
// in a file of its own in the settings folder ("logging.conf"), beside the
// settings file, whose layout other installations rely on. Both programs read
// it (the logger again on SIGHUP); it is written by hand. Plain "key = value"
// lines, '#' starts a comment, unknown keys are ignored:
//
//   warn_days            warn when a log folder would be full within this
//                        many days (1..3650, default 14)
//   compress             yes | no: gzip the day logs older than
//                        compress_after_days (default no)
//   compress_after_days  2..3650 (default 7)
//   keep_days            keep at most this many days of logs per device
//                        (2..36500; 0, the default: no limit)
//   max_folder_mb        keep the devices' logs of a folder under this many
//                        megabytes (0, the default: no limit)

#include <QString>

#include <cstdint>

inline constexpr const char* LOG_UPKEEP_SETTINGS_FILE = "logging.conf";

struct t_log_upkeep_settings {
    int warn_days = 14;
    bool compress = false;
    int compress_after_days = 7;
    int keep_days = 0;
    int64_t max_folder_mb = 0;

    bool operator==(const t_log_upkeep_settings&) const = default;
};

struct t_log_upkeep_settings_read {
    t_log_upkeep_settings settings;  // defaults when the file cannot be used
    QString problem;                 // empty: read, or absent
};

QString log_upkeep_settings_path(const QString& settings_folder);

t_log_upkeep_settings_read read_log_upkeep_settings(const QString& settings_folder);
