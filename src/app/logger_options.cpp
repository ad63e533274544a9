#include "app/logger_options.h"

#include <QDir>

#ifndef QUIL_VERSION
#define QUIL_VERSION "0"
#endif

namespace {

const QString SETTINGS_OPTION = QStringLiteral("--settings");

}

bool parse_logger_options(const QStringList& args, logger_options& options, QString& error)
{
    options = logger_options{};
    error.clear();
    bool settings_given = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
            continue;
        }
        if (arg == QLatin1String("--version")) {
            options.version = true;
            continue;
        }
        QString dir;
        if (arg == SETTINGS_OPTION) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("--settings needs a folder");
                return false;
            }
            dir = args[++i];
        } else if (arg.startsWith(SETTINGS_OPTION + u'=')) {
            dir = arg.mid(SETTINGS_OPTION.size() + 1);
        } else {
            error = QStringLiteral("unknown argument \"%1\"").arg(arg);
            return false;
        }
        if (dir.isEmpty()) {
            error = QStringLiteral("--settings needs a folder");
            return false;
        }
        if (settings_given) {
            error = QStringLiteral("--settings given twice");
            return false;
        }
        settings_given = true;
        options.settings_dir = QDir::cleanPath(QDir::current().absoluteFilePath(dir));
    }
    return true;
}

QString logger_usage()
{
    return QStringLiteral(
        "usage: quil-logger [--settings DIR]\n"
        "       quil-logger --help | --version\n"
        "\n"
        "Polls the Quil transmitters of the Quil Config settings and logs every\n"
        "sample into the same day logs as the window, without a display.\n"
        "  --settings DIR  read the settings file in DIR instead of the settings\n"
        "                  folder of Quil Config\n"
        "  --help          show this text\n"
        "  --version       show the version\n"
        "Signals: TERM or INT stop in order (every pending line written), HUP\n"
        "reads the settings again.\n");
}

QString logger_version_text()
{
    return QStringLiteral("quil-logger " QUIL_VERSION);
}
