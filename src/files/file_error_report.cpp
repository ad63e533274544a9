/*
 * Keeps one process-wide handler in a function-local static; report_file_error passes messages to
 * it, or to qWarning while it is empty.
 */
#include "files/file_error_report.h"

#include <QDebug>

#include <utility>

namespace {
file_error_handler& installed_handler()
{
    static file_error_handler handler;
    return handler;
}
}

file_error_handler set_file_error_handler(file_error_handler handler)
{
    return std::exchange(installed_handler(), std::move(handler));
}

void report_file_error(const QString& system_message)
{
    if (const file_error_handler& handler = installed_handler())
        handler(system_message);
    else
        qWarning().noquote() << system_message;
}
