/*
 * Runs quil-logger from the command line to exit code: options are parsed first, and --help or
 * --version answer without a logger. Otherwise the logger is built, its signal handler is
 * installed before start so early signals wait for the event loop, and exec runs until a stop
 * signal ends it.
 */
#include "app/logger_main.h"

#include "app/logger.h"
#include "app/logger_options.h"
#include "app/signal_notifier.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

// Gives stop its reason text; any other number reads as "signal N".
QString signal_name(int signal_number)
{
    switch (signal_number) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QStringLiteral("signal %1").arg(signal_number);
    }
}

}

int logger_main(int argc, char* argv[])
{
    QCoreApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quil-logger"));

    logger_options options;
    QString error;
    if (!parse_logger_options(QCoreApplication::arguments().mid(1), options, error)) {
        std::fprintf(stderr, "quil-logger: %s\n%s", qPrintable(error), qPrintable(logger_usage()));
        return 2;
    }
    if (options.help) {
        std::fputs(qPrintable(logger_usage()), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", qPrintable(logger_version_text()));
        return 0;
    }

    quil_logger logger(options);
    // Signals that come in while the logger starts are acted on when it runs.
    const signal_notifier signals_in({SIGTERM, SIGINT, SIGHUP}, [&logger](int signal_number) {
        // HUP keeps the logger running with its settings read again; TERM and INT stop it first,
        // then end the event loop with 0.
        if (signal_number == SIGHUP) {
            logger.reload();
            return;
        }
        logger.stop(signal_name(signal_number));
        QCoreApplication::exit(0);
    });
    // The reason for a failed start is already reported, so only the exit code 1 remains.
    if (!logger.start())
        return 1;
    return QCoreApplication::exec();
}
