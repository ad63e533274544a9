#pragma once
// The program's life cycle without a window, shared by quil-config and
// quil-logger: it owns the Modbus master and the communication service thread
// and keeps the order in which the program comes up and goes down.
//
//   start-up:  prepare_folders   regional separators, built-in texts, the first
//                                readable language pack (it may move the work
//                                folders), the work folders, the COMn links
//              read_settings     service-mode file and settings file
//              prepare_devices   every device slot from today's log file
//              start_service     request state reset, service thread started
//   shutdown:  stop_service      service told to stop and joined: it has
//                                appended every pending log line; the serial
//                                port is closed
//
// The caller puts its own steps in between (the window: language, texts,
// charts, archives) and saves the settings where it saves them (the window
// after stop_service and whenever its device list changes; the logger never
// writes the settings file, nor moves a damaged one).
//
// This lives above the communication and file layers because it ties them
// together; neither of them knows about the other's start-up.

#include "files/cfg_text_file.h"
#include "files/device_init.h"
#include "files/settings_extra.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class TModbSerial;
class com_service;

class application {
public:
    application();
    // Stops a running service (a window or logger ended without shutdown).
    ~application();
    application(const application&) = delete;
    application& operator=(const application&) = delete;

    // False when a work folder cannot be created: the program cannot run;
    // nothing was started and nothing written. Language-pack problems go into
    // the start-up report (init_log).
    bool prepare_folders();

    // The service-mode file and the settings file into common_setup, m_stat
    // and `extra`.
    // A damaged file gives the defaults and is set aside, or left where it
    // is, as `handling` says (settings_file.h): the returned list names those
    // files.
    std::vector<t_set_aside_file> read_settings(t_settings_extra& extra,
                                                damaged_cfg_file handling = damaged_cfg_file::set_aside);

    // Resets every slot and loads today's log of each active device into its
    // buffers (the window then rebuilds its live chart's filtered copies from
    // them). Returns the problems found on the way (today's logs with damaged
    // lines left out, stored log folders that cannot be used, ports of
    // devices in use that do not open), which are
    // also added to the start-up report.
    QStringList prepare_devices(const error_box& show_error = {});

    // Resets the request state and starts the service thread (com_srv).
    void start_service();

    // Tells the service to stop and waits until its thread has ended; the
    // thread appends every pending log line first. Then closes the serial
    // port. Does nothing to the settings. Harmless when nothing runs.
    void stop_service();

    bool service_running() const { return service_ != nullptr; }

    TModbSerial& master() { return *master_; }

private:
    std::unique_ptr<TModbSerial> master_;
    std::unique_ptr<com_service> service_;
};
