#pragma once
// What the window and the logger do about the disk their day logs fill, kept
// in a file of its own in the settings folder ("logging.conf"), beside the
// settings file, whose layout other installations rely on. Both programs read
// it (the logger again on SIGHUP); the window's "Log files" dialog writes it,
// or it is written by hand. Plain "key = value" lines, '#' starts a comment,
// unknown keys are ignored:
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

// The values a file may hold; keep_days is 0 or KEEP_DAYS_MIN..KEEP_DAYS_MAX,
// max_folder_mb 0..MAX_FOLDER_MB_MAX.
inline constexpr int WARN_DAYS_MIN = 1;
inline constexpr int WARN_DAYS_MAX = 3650;
inline constexpr int COMPRESS_AFTER_DAYS_MIN = 2;
inline constexpr int COMPRESS_AFTER_DAYS_MAX = 3650;
inline constexpr int KEEP_DAYS_MIN = 2;
inline constexpr int KEEP_DAYS_MAX = 36500;
inline constexpr int64_t MAX_FOLDER_MB_MAX = int64_t(1) << 40;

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

// The key of the first value of `s` that a file cannot hold; empty when all
// can.
QString log_upkeep_settings_fault(const t_log_upkeep_settings& s);

// Writes `s` as the reader reads it, replacing the file so that a reader
// never sees half of it (atomic_write.h). False, with the system's message or
// the key of a value that cannot be stored, when it could not; the file is
// then as it was.
bool write_log_upkeep_settings(const QString& settings_folder, const t_log_upkeep_settings& s,
                               QString* problem = nullptr);
