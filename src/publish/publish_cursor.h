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

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

inline constexpr const char* PUBLISH_STATE_FOLDER = "publishing-state";

struct t_publish_cursor {
    QDate day;
    int32_t slot = -1;

    bool operator==(const t_publish_cursor&) const = default;
};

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

    // Saves it (the folder is made when missing). False with the system's
    // message when it cannot be written.
    bool save(const QString& stem, const t_publish_cursor& cursor, QString* system_message = nullptr) const;

    QString path(const QString& stem) const;
    QString folder() const { return folder_; }

private:
    QString folder_;
};
