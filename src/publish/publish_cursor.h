#pragma once
// Where publishing of each device stands: the day and slot of the newest
// sample the broker has acknowledged. One small file per device in the
// folder "publishing-state" beside the publishing settings, named after the
// device's log file stem ("Dryer 1_A1234.cursor"), holding "yyyymmdd slot".
// It is replaced atomically, and only with positions the broker has
// acknowledged, so after a crash publishing goes on from there: what was
// sent but not acknowledged is sent again (the consumers drop repeats by
// their key). A file that cannot be read is no position: publishing then
// starts again as far back as it may (see sample_publisher).
//
// Each save is a synchronous write (on a plant computer's eMMC or SD card,
// a journal commit and a cache flush), so a position is saved only when
// cursor_save_due says so: a crash then repeats what was acknowledged since,
// and never loses a sample.

#include <QDate>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

inline constexpr const char* PUBLISH_STATE_FOLDER = "publishing-state";

struct t_publish_cursor {
    QDate day;
    int32_t slot = -1;

    bool operator==(const t_publish_cursor&) const = default;
};

// How much a crash may repeat: the samples of the last minute while
// publishing keeps up with the logs (a device's position is saved once a
// minute), and while it catches up a backlog, what the broker acknowledged
// in the last second (saved once a second as long as the position moves by
// a minute of samples or more in between).
inline constexpr std::chrono::seconds CURSOR_SAVE_INTERVAL{60};
inline constexpr std::chrono::seconds CURSOR_SAVE_MIN_INTERVAL{1};
inline constexpr int32_t CURSOR_REPEAT_SLOTS = 300;   // 60 s of samples

// Whether the acknowledged position `acked` is to be saved over `saved`,
// `since_saved` after the last save. Never for a position that did not move.
bool cursor_save_due(const t_publish_cursor& saved, const t_publish_cursor& acked,
                     std::chrono::steady_clock::duration since_saved);

class publish_cursor_store {
public:
    // The state folder of the settings folder `settings_folder`.
    explicit publish_cursor_store(const QString& settings_folder);
    // The subfolder `format` of that state folder: each publishing format
    // has positions of its own ("publishing-state/sparkplug").
    publish_cursor_store(const QString& settings_folder, const QString& format);

    // The cursor of the device whose log file stem is `stem`; none when it
    // was never saved or the file is damaged. For a file that is there but
    // cannot be used, `problem` receives why.
    std::optional<t_publish_cursor> load(const QString& stem, QString* problem = nullptr) const;

    // Saves it (the folder is made when the save finds it missing). False
    // with the system's message when it cannot be written.
    bool save(const QString& stem, const t_publish_cursor& cursor, QString* system_message = nullptr) const;

    QString path(const QString& stem) const;
    QString folder() const { return folder_; }

private:
    QString folder_;
};
