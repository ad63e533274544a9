#pragma once
// The set-up the tests and benchmarks of the logging programs share: the
// transmitters in the settings as the window keeps them, and one quil-sim
// per port.

#include "support/sim_process.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

// A transmitter the programs log.
struct t_logged_device {
    QString tag;      // description
    int address = 1;  // bus address
    int com = 1;      // COM port number
    QString serial;   // the serial number last seen; empty: none yet
};

// Puts `devices` into slots 0.. of common_setup (the other slots unused),
// in use and logging into `log_dir` at 115200 Bd, with the serial numbers
// as last seen, as the window holds them before it saves the settings.
void set_logged_devices(const std::vector<t_logged_device>& devices, const QString& log_dir);

// One quil-sim for each of COM1..COM`count` (links in `ports_folder`),
// each one transmitter at address 1 paced at 115200 Bd that reports serial
// number `serial_stem`-1, seeded with its port number. Empty, with `error`,
// when one did not start.
std::vector<std::unique_ptr<sim_process>> start_sim_per_port(const QString& ports_folder, int count,
                                                             const std::string& serial_stem, std::string& error);
