/*
 * Turns the program's arguments into logger_options and supplies the usage and version texts.
 * parse_logger_options starts from default options and walks the arguments once. It stops at the
 * first unknown argument, repeated option, bad instance name or empty settings folder, and leaves
 * the reason in `error`. Help and version are only flagged here; logger_main acts on them after a
 * successful parse.
 */
#include "app/logger_options.h"

#include "files/program_instance.h"

#include <QDir>

#ifndef QUIL_VERSION
// Without a defined QUIL_VERSION the version text reads "quil-logger 0".
#define QUIL_VERSION "0"
#endif

namespace {

const QString SETTINGS_OPTION = QStringLiteral("--settings");
const QString INSTANCE_OPTION = QStringLiteral("--instance");

// The value of option `option` at args[i] ("--option VALUE" or
// "--option=VALUE"): false when args[i] is not that option; `i` is moved
// past the value. An option given without a value leaves `value` empty.
bool option_value(const QStringList& args, qsizetype& i, const QString& option, QString& value)
{
    const QString& arg = args[i];
    if (arg == option) {
        // The next argument is taken as the value whatever it looks like: "--settings --help"
        // names a folder "--help" and never sets help.
        value = i + 1 < args.size() ? args[++i] : QString();
        return true;
    }
    // The '=' is part of the prefix, so "--settingsX" matches no option and is reported as
    // unknown.
    if (arg.startsWith(option + u'=')) {
        value = arg.mid(option.size() + 1);
        return true;
    }
    return false;
}

}

bool parse_logger_options(const QStringList& args, logger_options& options, QString& error)
{
    // Reset so nothing from an earlier parse into the same object survives.
    options = logger_options{};
    error.clear();
    bool settings_given = false;
    bool instance_given = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Help and version may be repeated or combined with other options without error.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
            continue;
        }
        if (arg == QLatin1String("--version")) {
            options.version = true;
            continue;
        }
        QString value;
        if (option_value(args, i, INSTANCE_OPTION, value)) {
            if (instance_given) {
                error = QStringLiteral("--instance given twice");
                return false;
            }
            if (!instance_name_ok(value)) {
                error = QStringLiteral("--instance needs a name of 1 to %1 letters, digits, \"-\" or \"_\"")
                            .arg(INSTANCE_NAME_MAX);
                return false;
            }
            instance_given = true;
            options.instance = value;
            continue;
        }
        // Anything that is neither help, version nor instance must be --settings, so the first
        // other argument ends the parse as unknown.
        if (!option_value(args, i, SETTINGS_OPTION, value)) {
            error = QStringLiteral("unknown argument \"%1\"").arg(arg);
            return false;
        }
        // Checked before the repeat, so "--settings=" reports a missing folder even when given a
        // second time.
        if (value.isEmpty()) {
            error = QStringLiteral("--settings needs a folder");
            return false;
        }
        if (settings_given) {
            error = QStringLiteral("--settings given twice");
            return false;
        }
        settings_given = true;
        // A relative folder is made absolute against the current directory and cleaned: from
        // "/srv", "a/../b" becomes "/srv/b".
        options.settings_dir = QDir::cleanPath(QDir::current().absoluteFilePath(value));
    }
    // No arguments at all is a success with every option at its default.
    return true;
}

QString logger_usage()
{
    return QStringLiteral(
        "usage: quil-logger [--instance NAME] [--settings DIR]\n"
        "       quil-logger --help | --version\n"
        "\n"
        "Polls the Quil transmitters of the Quil Config settings and logs every\n"
        "sample into the same day logs as the window, without a display.\n"
        "  --instance NAME  run as instance NAME (letters, digits, \"-\", \"_\"):\n"
        "                   the settings folder of that instance (the plain\n"
        "                   one's name followed by \"@NAME\"), and publishing\n"
        "                   defaults of its own (\"<host name>@NAME\" in the\n"
        "                   client id, topic prefix and edge node id)\n"
        "  --settings DIR   read the settings file in DIR instead of the settings\n"
        "                   folder of Quil Config\n"
        "  --help           show this text\n"
        "  --version        show the version\n"
        "Signals: TERM or INT stop in order (every pending line written), HUP\n"
        "reads the settings again.\n");
}

QString logger_version_text()
{
    return QStringLiteral("quil-logger " QUIL_VERSION);
}
