/*
 * Keeps the day logs in each log folder within limits: it removes the oldest days beyond a day
 * count or a folder size, and compresses older plain days to ".gz". run_log_upkeep groups devices
 * by folder and takes the folder's flock, so that one pass at a time works on it. It then scans
 * each stem's day files and settles interrupted compressions before applying the count, size and
 * compression rules, in that order. compress_day_log writes a ".part" file, checks that it reads
 * back equal, renames it, and only then removes the plain day. log_upkeep_runner runs a pass on a
 * low-priority thread and gathers its lines under a mutex.
 */
#include "files/log_upkeep.h"

#include "files/log_file_name.h"
#include "files/log_gzip.h"
#include "files/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>

namespace {

// The exclusive hold of a folder's lock file; released when it ends.
class folder_lock {
public:
    explicit folder_lock(const QString& folder)
    {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(UPKEEP_LOCK_FILE)));
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // A non-blocking exclusive flock: when another process holds it, or the file cannot be
        // opened, held() is false. The lock lasts until the descriptor is closed.
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~folder_lock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens a path read-only and fsyncs it; used on the folder so that a rename in it reaches the
// disk.
bool sync_path(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// One day of a device's logs as found in the folder.
struct t_day_files {
    bool plain = false;
    bool compressed = false;
    bool part = false;
    int64_t bytes = 0;   // on disk, both kinds
};

using t_days = std::map<QDate, t_day_files>;

// The day of a name "<stem>_yyyymmdd.qlog[.gz[.part]]"; invalid when it is
// not one of `stem`'s.
QDate day_of(const QString& name, const QString& stem, t_day_files** kind_out, t_days& days)
{
    if (!name.startsWith(stem + u'_'))
        return {};
    const QString rest = name.mid(stem.size() + 1);
    const QString plain_tail = QStringLiteral(".") + QLatin1String(LOG_FILE_EXT);
    // Needs eight date digits plus at least the plain log tail after "<stem>_"; shorter names are
    // not days.
    if (rest.size() < 8 + plain_tail.size())
        return {};
    const QDate day = QDate::fromString(rest.left(8), QStringLiteral("yyyyMMdd"));
    const QString tail = rest.mid(8);
    if (!day.isValid())
        return {};
    const QString gz = plain_tail + QLatin1String(COMPRESSED_LOG_SUFFIX);
    t_day_files& d = days[day];
    if (tail == plain_tail)
        d.plain = true;
    else if (tail == gz)
        d.compressed = true;
    else if (tail == gz + QLatin1String(PART_SUFFIX))
        d.part = true;
    else
        return {};
    *kind_out = &d;
    return day;
}

struct t_folder_pass {
    const t_upkeep_job& job;
    t_upkeep_result& result;
    QString folder;
    std::map<QString, t_days> stems;   // the devices' days in the folder

    QString plain_path(const QString& stem, QDate day) const { return day_log_path(folder, stem, day); }

    // said and problem both append to result and, when a callback is set, pass the line on,
    // flagged false for progress and true for a problem.
    void said(const QString& line)
    {
        result.done << line;
        if (job.on_line)
            job.on_line(false, line);
    }
    void problem(const QString& line)
    {
        result.problems << line;
        if (job.on_line)
            job.on_line(true, line);
    }

    void scan()
    {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (auto& [stem, days] : stems) {
            for (const QString& name : names) {
                t_day_files* kind = nullptr;
                if (day_of(name, stem, &kind, days).isValid())
                    kind->bytes += QFileInfo(QDir(folder).filePath(name)).size();
            }
            // A name that looked like a day but was no log leaves an empty entry.
            std::erase_if(days, [](const auto& d) { return !d.second.plain && !d.second.compressed && !d.second.part; });
        }
    }

    // A day qualifies only when it lies at least UPKEEP_MIN_AGE_DAYS before job.today; every rule
    // below checks this, so no younger day is touched.
    bool old_enough(QDate day) const { return day <= job.today.addDays(-UPKEEP_MIN_AGE_DAYS); }
    bool needed(const QString& stem, QDate day) const
    {
        // Without a needed_for_publishing callback, no day is held back.
        return job.needed_for_publishing && job.needed_for_publishing(stem, day);
    }

    bool remove_file(const QString& path)
    {
        // A file that is already gone counts as removed, so removing both kinds of a day works
        // when only one exists.
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        QFile f(path);
        problem(QStringLiteral("%1 cannot be removed (%2)").arg(QDir::toNativeSeparators(path), f.errorString()));
        return false;
    }

    // What an interrupted compression left.
    void finish_interrupted(const QString& stem, QDate day, t_day_files& d)
    {
        const QString plain = plain_path(stem, day);
        const QString gz = compressed_log_path(plain);
        // A ".part" file is never a complete day, so it is simply removed.
        if (d.part && remove_file(gz + QLatin1String(PART_SUFFIX)))
            d.part = false;
        if (!(d.plain && d.compressed))
            return;
        // With both kinds present, the plain file is dropped when the compressed copy inflates to
        // the same bytes. Otherwise the compressed copy is dropped, since readers take the plain
        // file. If the plain file cannot be read, both stay.
        QByteArray plain_text;
        QByteArray inflated;
        if (!read_whole_file(plain, plain_text, nullptr))
            return;
        const bool same = read_log_file(gz, inflated, nullptr) && inflated == plain_text;
        if (same ? remove_file(plain) : remove_file(gz)) {
            if (same)
                d.plain = false;
            else
                d.compressed = false;
        }
    }

    void remove_day(const QString& stem, QDate day, t_day_files& d, const QString& why)
    {
        const QString plain = plain_path(stem, day);
        // Both kinds must go before the day counts as removed; d is cleared only then, which is
        // how callers tell that the removal succeeded.
        if (remove_file(plain) && remove_file(compressed_log_path(plain))) {
            said(QStringLiteral("day log %1 removed (%2)")
                     .arg(QDir::toNativeSeparators(d.plain ? plain : compressed_log_path(plain)), why));
            d = {};
        }
    }

    void keep_days(int keep)
    {
        for (auto& [stem, days] : stems) {
            // Per stem, the oldest day goes first while more than keep days remain. A day too
            // young or needed for publishing stops that stem and keeps everything newer; for
            // example, keep 3 with 5 old days removes the two oldest.
            while (int(days.size()) > keep) {
                const auto oldest = days.begin();
                if (!old_enough(oldest->first) || needed(stem, oldest->first))
                    break;
                remove_day(stem, oldest->first, oldest->second,
                           QStringLiteral("at most %1 days of logs are kept").arg(keep));
                if (oldest->second.plain || oldest->second.compressed)
                    break;   // could not be removed
                days.erase(oldest);
            }
        }
    }

    void keep_under(int64_t max_bytes)
    {
        for (;;) {
            // The total is recomputed each round over every stem in the folder, so all devices
            // logging there share the size limit; a removed day's bytes drop out with its map
            // entry.
            int64_t total = 0;
            for (const auto& [stem, days] : stems)
                for (const auto& [day, d] : days)
                    total += d.bytes;
            if (total <= max_bytes)
                return;
            // The oldest day of all the devices' logs goes first.
            const QString* oldest_stem = nullptr;
            for (const auto& [stem, days] : stems)
                if (!days.empty() && (!oldest_stem || days.begin()->first < stems[*oldest_stem].begin()->first))
                    oldest_stem = &stem;
            if (!oldest_stem)
                return;
            t_days& days = stems[*oldest_stem];
            const auto oldest = days.begin();
            // A day that may not go ends the whole size pass, even when other stems hold days that
            // could be removed.
            if (!old_enough(oldest->first) || needed(*oldest_stem, oldest->first))
                return;
            remove_day(*oldest_stem, oldest->first, oldest->second,
                       QStringLiteral("the logs are kept under %1 MB").arg(max_bytes / 1'000'000));
            if (oldest->second.plain || oldest->second.compressed)
                return;
            days.erase(oldest);
        }
    }

    void compress_old(int after_days, const std::atomic<bool>* stop)
    {
        for (auto& [stem, days] : stems) {
            for (auto& [day, d] : days) {
                if (stop && *stop)
                    return;
                // A day is compressed only when it is plain with no compressed twin, on or before
                // today - after_days, old enough and not needed. For example, with after_days 7,
                // today - 7 passes but today - 6 does not.
                if (!d.plain || d.compressed || day > job.today.addDays(-after_days) || !old_enough(day)
                    || needed(stem, day))
                    continue;
                const QString plain = plain_path(stem, day);
                QString why;
                int64_t packed = 0;
                // Said as soon as the compressed day is complete: a stop
                // before the plain day goes leaves both, which the next pass
                // finishes.
                // A copy: a structured binding is not captured (Clang 14).
                const int64_t plain_bytes = d.bytes;
                const auto in_place = [&](int64_t bytes) {
                    said(QStringLiteral("day log %1 compressed (%2 MB to %3 MB)")
                             .arg(QDir::toNativeSeparators(plain))
                             .arg(double(plain_bytes) / 1e6, 0, 'f', 1)
                             .arg(double(bytes) / 1e6, 0, 'f', 1));
                };
                // On failure the day keeps its plain flag. A compressed file left beside a plain
                // day that could not be removed is settled by finish_interrupted on the next pass.
                if (!compress_day_log(plain, &why, &packed, in_place)) {
                    problem(why);
                    continue;
                }
                d.plain = false;
                d.compressed = true;
                d.bytes = packed;
            }
        }
    }
};

}

bool compress_day_log(const QString& plain_path, QString* problem, int64_t* compressed_bytes,
                      const std::function<void(int64_t compressed_bytes)>& in_place)
{
    auto fail = [&](const QString& why) {
        if (problem)
            *problem = QStringLiteral("%1 not compressed: %2").arg(QDir::toNativeSeparators(plain_path), why);
        return false;
    };
    QByteArray text;
    QString error;
    if (!read_whole_file(plain_path, text, &error))
        return fail(error);
    QByteArray packed;
    if (!pack_day_log(text, packed))
        return fail(QStringLiteral("zlib failed"));
    const QString gz = compressed_log_path(plain_path);
    const QString part = gz + QLatin1String(PART_SUFFIX);
    {
        // The data goes to a ".part" name first, so a half-written file is never taken as a
        // compressed day; flush and fsync put it on disk before it is read back.
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(out.errorString());
        if (out.write(packed) != packed.size() || !out.flush() || ::fsync(out.handle()) != 0) {
            const QString why = out.errorString();
            out.close();
            QFile::remove(part);
            return fail(why);
        }
    }
    // What is on the disk now, not what was meant to be written.
    QByteArray back;
    QByteArray inflated;
    // An error from either read fills error; a plain mismatch leaves error empty and gets its own
    // message.
    if (!read_whole_file(part, back, &error) || !unpack_day_log(back, inflated, &error) || inflated != text) {
        QFile::remove(part);
        return fail(error.isEmpty() ? QStringLiteral("the compressed copy does not read back the same") : error);
    }
    // A day that grew meanwhile (it should not) stays plain.
    if (QFileInfo(plain_path).size() != text.size()) {
        QFile::remove(part);
        return fail(QStringLiteral("the day was written to while it was compressed"));
    }
    // A rename within one folder puts the complete file under the ".gz" name in one step, so
    // readers find either no compressed day or a whole one.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(gz).constData()) != 0) {
        QFile::remove(part);
        return fail(QStringLiteral("cannot rename %1").arg(part));
    }
    // The rename is on the disk before the only other copy goes.
    sync_path(QFileInfo(plain_path).path());
    if (in_place)
        in_place(packed.size());
    // If removal fails, the plain file stays and read_log_file keeps preferring it;
    // compressed_bytes is then left unset.
    if (!QFile::remove(plain_path))
        return fail(QStringLiteral("the plain day cannot be removed; it is read instead of the compressed one"));
    if (compressed_bytes)
        *compressed_bytes = packed.size();
    return true;
}

t_upkeep_result run_log_upkeep(const t_upkeep_job& job, const std::atomic<bool>* stop)
{
    t_upkeep_result result;
    const t_log_upkeep_settings& s = job.settings;
    // With nothing enabled, no folder is listed or locked.
    if (!s.compress && s.keep_days <= 0 && s.max_folder_mb <= 0)
        return result;
    std::map<QString, std::set<QString>> folders;
    // Devices sharing a folder are grouped, so the folder is locked and scanned once and its stems
    // are handled together; a duplicate stem appears only once.
    for (const t_upkeep_device& d : job.devices)
        folders[d.folder].insert(d.stem);
    for (const auto& [folder, stems] : folders) {
        if (stop && *stop)
            break;
        if (!QFileInfo(folder).isDir())
            continue;
        const folder_lock lock(folder);
        if (!lock.held()) {
            // The other program's pass has it: nothing of it is touched
            // until that pass has let go, and then only at the next pass.
            const QString line = QStringLiteral("log folder %1 is looked after by the other program (quil-config or "
                                                "quil-logger) just now; its days are left to it until the next pass")
                                     .arg(QDir::toNativeSeparators(folder));
            result.done << line;
            if (job.on_line)
                job.on_line(false, line);
            continue;
        }
        t_folder_pass pass{job, result, folder, {}};
        // operator[] creates an empty day map for each stem, which tells scan which stems to look
        // for.
        for (const QString& stem : stems)
            pass.stems[stem];
        pass.scan();
        // Interrupted compressions are settled first, so every later rule sees each day as one
        // kind rather than both.
        for (auto& [stem, days] : pass.stems)
            for (auto& [day, d] : days)
                pass.finish_interrupted(stem, day, d);
        if (s.keep_days > 0)
            pass.keep_days(s.keep_days);
        // max_folder_mb applies per folder and counts the days of all its devices.
        if (s.max_folder_mb > 0)
            pass.keep_under(s.max_folder_mb * 1'000'000);
        if (s.compress)
            pass.compress_old(s.compress_after_days, stop);
    }
    return result;
}

log_upkeep_runner::~log_upkeep_runner()
{
    stop();
}

bool log_upkeep_runner::start(t_upkeep_job job)
{
    // One pass at a time: a second start while one is running is refused.
    if (running_)
        return false;
    // A finished thread must be joined before thread_ is reassigned, since assigning to a joinable
    // std::thread terminates the program.
    if (thread_.joinable())
        thread_.join();
    // running_ is set before the thread exists, so an immediate second start is refused.
    running_ = true;
    stop_ = false;
    thread_ = std::thread([this, job = std::move(job)] {
        // Below polling and drawing: a compression takes what is left over.
        ::setpriority(PRIO_PROCESS, 0, 19);
        t_upkeep_result r = run_log_upkeep(job, &stop_);
        {
            const std::lock_guard hold(mutex_);
            result_.done += r.done;
            result_.problems += r.problems;
            ++result_.passes;
        }
        running_ = false;
    });
    return true;
}

t_upkeep_result log_upkeep_runner::take_result()
{
    const std::lock_guard hold(mutex_);
    // Hands over everything gathered since the last call, passes included, and leaves an empty
    // result behind.
    return std::exchange(result_, {});
}

void log_upkeep_runner::stop()
{
    // The flag is checked between folders and before each day to compress, so a pass ends at the
    // next such point; join then waits for it. stop_ stays set until the next start.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}
