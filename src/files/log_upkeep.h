#pragma once
// Upkeep of the day logs of a folder, as logging.conf asks for it: days
// older than compress_after_days are compressed (log_gzip.h), and with a
// limit of days or of size the oldest days are removed. A day is never
// compressed or removed while it may still be written (today and
// yesterday: a folder that failed keeps yesterday's lines waiting) or while
// publishing still needs it (the callback says so), and a removal never
// skips an older day for a newer one.
//
// A compression cannot lose a day, wherever it is interrupted: the
// compressed bytes go to "<day>.qlog.gz.part", which is flushed to the disk,
// read back and checked to inflate to the same bytes as the day, then
// renamed to "<day>.qlog.gz"; only then is the plain day removed. What an
// interrupted pass leaves is finished by the next: a ".part" is removed, a
// day found both plain and compressed keeps the plain file and loses the
// compressed one unless it holds the same bytes.
//
// The window and the logger may both look after one folder: a pass holds an
// exclusive lock on the folder's ".quil-upkeep.lock" (flock) and a folder
// whose lock the other program holds is left for a later pass (one line
// says so).

#include "files/log_upkeep_settings.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

inline constexpr char UPKEEP_LOCK_FILE[] = ".quil-upkeep.lock";
inline constexpr char PART_SUFFIX[] = ".part";

// Days younger than this are never compressed or removed.
inline constexpr int UPKEEP_MIN_AGE_DAYS = 2;

// A device's logs: "<stem>_yyyymmdd.qlog[.gz]" in `folder`.
struct t_upkeep_device {
    QString folder;
    QString stem;
    bool operator==(const t_upkeep_device&) const = default;
};

struct t_upkeep_job {
    std::vector<t_upkeep_device> devices;
    QDate today;
    t_log_upkeep_settings settings;
    // True while publishing still needs the day `day` of the logs `stem`.
    std::function<bool(const QString& stem, QDate day)> needed_for_publishing;
    // When given: each line as soon as it is made, on the pass's thread
    // (a journal that must not lose them to a kill during the pass).
    std::function<void(bool problem, const QString& line)> on_line;
};

struct t_upkeep_result {
    QStringList done;      // a line for each day compressed or removed, and
                           // for each folder left to the other program
    QStringList problems;  // what could not be done, with the system's reason
    int passes = 0;        // passes that ended (log_upkeep_runner)
};

// One pass over the folders of `job`. `stop` (when given) ends it between
// two days.
t_upkeep_result run_log_upkeep(const t_upkeep_job& job, const std::atomic<bool>* stop = nullptr);

// Compresses the day log `plain_path` as described above. False with the
// reason when it could not; the plain day is then whole and the only copy.
// `in_place` (when given) is called with the compressed size once the
// compressed day is complete under its name, before the plain day goes.
bool compress_day_log(const QString& plain_path, QString* problem, int64_t* compressed_bytes = nullptr,
                      const std::function<void(int64_t compressed_bytes)>& in_place = {});

// Runs passes on a thread of its own at low priority, so that neither
// polling nor the window waits for a compression.
class log_upkeep_runner {
public:
    log_upkeep_runner() = default;
    // Ends a pass between two days and waits for it.
    ~log_upkeep_runner();
    log_upkeep_runner(const log_upkeep_runner&) = delete;
    log_upkeep_runner& operator=(const log_upkeep_runner&) = delete;

    // Starts a pass unless one runs; false when one runs.
    bool start(t_upkeep_job job);
    bool busy() const { return running_; }
    // The lines of the passes that ended since the last call.
    t_upkeep_result take_result();
    // Ends a running pass between two days and waits for it.
    void stop();

private:
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    t_upkeep_result result_;
};
