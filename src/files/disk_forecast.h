#pragma once
// How long the log folders last: for each folder the devices log into, its
// free space and how fast their own day logs grow, and from the two the days
// until the folder is full. The window and the logger update it once a
// second; both warn when a folder would be full within the warning days.
//
// The growth is measured: the bytes the devices' day logs of the folder grew
// by, over the last day at most (sampled once a minute). Until ten minutes
// have been seen, a folder is assumed to grow by a full day's log (432,000
// lines) per polled device, the most a device can write.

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
    std::optional<double> days_left;  // none: the logs do not grow
    bool warn = false;           // full within the warning days
};

class disk_forecasts {
public:
    // Free bytes of the file system of a folder (-1 when it cannot be
    // looked at); statvfs by default, replaced by tests that need a disk
    // that is not there.
    using free_space_source = std::function<int64_t(const QString& folder)>;

    disk_forecasts();

    // Looks at the log folders of the slots that log (active, acquisition
    // on) and the sizes of their current day logs, at clock time `now_ms`.
    void update(int64_t now_ms, int warn_days);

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
        t_folder_forecast forecast;
        QDate warned_on;
    };
    struct t_file_seen {
        QString path;
        int64_t size = 0;
    };

    free_space_source free_space_;
    std::map<QString, t_folder_state> folders_;
    t_file_seen seen_[DEV_COUNT];
    QString folder_of_[DEV_COUNT];
};

// Free bytes for an unprivileged writer on the file system of `folder`
// (statvfs); -1 when it cannot be looked at.
int64_t folder_free_bytes(const QString& folder);

// "full in about 3 days (2.1 MB free, the logs grow by 0.7 MB a day)", for
// the journal and the panels.
QString forecast_text(const t_folder_forecast& f);
