#pragma once
// The command line of quil-logger:
//
//   quil-logger [--instance NAME] [--settings DIR]
//       --instance NAME    run as instance NAME (program_instance.h): its
//                          settings folder and publishing defaults
//       --settings DIR     log with the settings file in DIR instead of the
//                          window's settings folder (with --instance too:
//                          the instance's defaults, the folder DIR)
//   quil-logger --help | --version
//
// A relative DIR is taken from the current folder.

#include <QString>
#include <QStringList>

struct logger_options {
    QString settings_dir;   // absolute; empty: the window's settings folder
    QString instance;       // empty: the plain logger
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name. False on a usage error, with
// the reason in `error`.
bool parse_logger_options(const QStringList& args, logger_options& options, QString& error);

// The text --help prints (and a usage error after its reason).
QString logger_usage();

// "quil-logger <version>".
QString logger_version_text();
