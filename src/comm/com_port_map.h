#pragma once
// Which device a port number COMn stands for. A symbolic link (or any entry)
// named "COMn" in the ports folder wins, so a user can bind a port number to a
// stable name such as /dev/serial/by-id/...; otherwise COM1..COM10 are
// /dev/ttyUSB0..9, COM11..COM20 /dev/ttyACM0..9 and COM21..COM50 /dev/ttyS0..29.
//
// The path is looked up at every open, so an adapter that is unplugged and
// plugged back in - possibly as another node behind the same link - is found
// again without touching the settings.

#include <QString>

// The folder that holds the COMn links: "ports" inside the settings folder.
// Set once by the program at start-up; empty means no links.
void set_ports_folder(const QString& folder);
QString ports_folder();

// The path to open for port number `com_num` (1..50); empty outside that range.
QString com_device_path(int com_num);

// The device port number `com_num` stands for without a link ("/dev/ttyUSB0"
// for COM1); empty outside 1..50.
QString standard_com_device(int com_num);

// What the operator should be told port `com_num` is: the link's target when
// the ports folder binds it (the link itself when it dangles), else the
// standard device path.
QString com_device_name(int com_num);

// The target of the COMn link of the ports folder as it is written, without
// following further links; empty when the port is not bound.
QString com_link_target(int com_num);

// Binds port `com_num` to `target` (normally a stable /dev/serial/by-id path):
// creates the ports folder when needed and creates or replaces its COMn link
// in one step, so the service never sees the port without a link. On failure
// returns false with the system's reason in `error`.
bool bind_com_port(int com_num, const QString& target, QString& error);

// Removes the COMn link: the port number stands for its standard device again.
bool unbind_com_port(int com_num, QString& error);
