#pragma once
// A fresh, empty per-user data folder for one test: points $XDG_DATA_HOME at a
// temporary folder (and $XDG_STATE_HOME at "state" in it) for the lifetime of
// the object and restores the previous values afterwards, so app_data_dir(),
// every settings-folder file and the logger's kept lines land in a place the
// test owns.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class temp_data_home {
public:
    temp_data_home();
    ~temp_data_home();
    temp_data_home(const temp_data_home&) = delete;
    temp_data_home& operator=(const temp_data_home&) = delete;

    // The folder that app_data_dir() now returns.
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool had_value_;
    QByteArray old_value_;
    bool had_state_;
    QByteArray old_state_;
};
