#pragma once
// The instance a program runs as. One computer can run several loggers, one
// per line (the systemd template unit quil-logger@NAME.service runs
// "quil-logger --instance NAME"); each instance has a settings folder of its
// own beside the plain one, "<settings folder>@NAME", and its own publishing
// defaults (client id, topic prefix, Sparkplug edge node id), so that two
// instances never share a file or a broker identity. Without an instance
// (the plain logger and window) everything is as it always was.
//
// One per process, set once at start-up from the command line.

#include <QString>

// Letters A-Z and a-z, digits, "-" and "_", 1 to 32 of them: a name that is
// the same as a folder name, a topic level, a Sparkplug id and a systemd
// instance (no escaping needed).
bool instance_name_ok(const QString& name);
inline constexpr int INSTANCE_NAME_MAX = 32;

// The instance's name; empty for the plain program.
QString program_instance();
// Names the instance (empty: the plain program). The name must pass
// instance_name_ok.
void set_program_instance(const QString& name);

// "name" followed by "@<instance>" when an instance is named: how the
// instance is told apart in ids, folder names and titles.
QString with_instance(const QString& name);

// The systemd unit that runs the logger of this instance:
// "quil-logger" or "quil-logger@<instance>".
QString logger_unit_name();

// `text` with the command "systemctl --user reload quil-logger" naming this
// instance's unit instead: what the window tells the operator to run after
// saving settings that a running logger reads on reload.
QString with_instance_reload(QString text);
