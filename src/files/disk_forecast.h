#pragma once
// How long the log folders last: for each folder the devices log into, its
// free space and how fast the day logs in it grow, and from the two the days
// until the folder is full. The window and the logger update it once a
// second, with this one definition, so that both say the same of a folder;
// both warn when a folder would be full within the warning days.
//
// The growth is measured: the bytes every plain day log of the folder grew
// by, whichever program writes it, over the last day at most (the folder
// looked at every 10 s, sampled once a minute). Until ten minutes have been
// seen, a folder is assumed to grow by a full day's log (432,000 lines) per
// device of the settings that logs there, the most a device can write.
//
// logging.conf counts: a folder whose logs the upkeep keeps under a size
// (max_folder_mb, or keep_days days of the growth; never less than the two
// days that are never removed) that fits into the free space and the logs
// already there does not fill, and is not warned about.

#include "files/log_upkeep_settings.h"
#include "model/common_data.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

inline constexpr int DEFAULT_DISK_WARN_DAYS = 14;

// Growth of one folder's logs over time.
class folder_growth {
public:
    // `written` counts the bytes the folder's logs grew by since the start.
    void observe(int64_t now_ms, int64_t written);
    // Bytes a day as measured; none before MIN_SPAN_MS have been seen.
    std::optional<double> bytes_per_day() const;

    static constexpr int64_t SAMPLE_MS = 60'000;
    static constexpr int64_t MIN_SPAN_MS = 10 * 60'000;
    static constexpr int64_t MAX_SPAN_MS = 24 * 3600'000LL;

private:
    struct t_point {
        int64_t ms;
        int64_t written;
    };
    std::deque<t_point> points_;
    t_point newest_{0, 0};
    bool any_ = false;
};

// The forecast of one log folder.
struct t_folder_forecast {
    QString folder;
    int64_t free_bytes = -1;     // -1: not known (the folder cannot be looked at)
    double bytes_per_day = 0;
    bool measured = false;       // false: the assumed full day per device
    int64_t logs_bytes = 0;      // the day logs in the folder now, plain and compressed
    // The size logging.conf keeps the logs under; none: no limit.
    std::optional<double> kept_under;
    bool bounded = false;        // kept under a size that fits: it does not fill
    std::optional<double> days_left;  // none: the logs do not grow, or it does not fill
    bool warn = false;           // full within the warning days
};

// The forecast of a folder from its figures (`folder`, `free_bytes`,
// `bytes_per_day`, `measured` and `logs_bytes` set): days_left, bounded and
// warn as logging.conf `settings` makes them.
void complete_forecast(t_folder_forecast& f, const t_log_upkeep_settings& settings);

class disk_forecasts {
public:
    // Free bytes of the file system of a folder (-1 when it cannot be
    // looked at); statvfs by default, replaced by tests that need a disk
    // that is not there.
    using free_space_source = std::function<int64_t(const QString& folder)>;

    disk_forecasts();

    // Looks at the log folders of the slots that log (active, acquisition
    // on) and the day logs in them, at clock time `now_ms`.
    void update(int64_t now_ms, const t_log_upkeep_settings& settings);

    static constexpr int64_t SCAN_MS = 10'000;

    // The forecast of the folder `slot` logs into; none when it does not log.
    const t_folder_forecast* forecast_of(int slot) const;

    // Whole days left in the folder of `slot` (none: it does not log or its
    // logs do not grow).
    std::optional<int> days_left(int slot) const;

    // The folders that warn and have not warned on `day` yet; each is
    // taken once a day.
    std::vector<t_folder_forecast> take_daily_warnings(QDate day);

    void set_free_space_source(free_space_source source) { free_space_ = std::move(source); }

private:
    struct t_folder_state {
        folder_growth growth;
        int64_t written = 0;
        std::map<QString, int64_t> plain_sizes;   // the plain day logs as last seen
        std::optional<int64_t> scanned_ms;
        int64_t logs_bytes = 0;
        t_folder_forecast forecast;
        QDate warned_on;
    };
    // The day logs of the folder looked at again: their growth since the
    // last look and their size.
    static void scan(const QString& folder, t_folder_state& state);

    free_space_source free_space_;
    std::map<QString, t_folder_state> folders_;
    QString folder_of_[DEV_COUNT];
};

// Free bytes for an unprivileged writer on the file system of `folder`
// (statvfs); -1 when it cannot be looked at.
int64_t folder_free_bytes(const QString& folder);

// "less than a day (about 5 hours)", "about 1 day", "about 3 days".
QString forecast_days_text(double days);

// "full in about 3 days (2.1 MB free, the logs grow by 0.7 MB a day)", for
// the journal.
QString forecast_text(const t_folder_forecast& f);

// What to do about a folder that fills, for the journal: make room, or let
// the upkeep keep the logs smaller, and where that is set.
QString forecast_advice(const t_log_upkeep_settings& settings, const QString& settings_file);
