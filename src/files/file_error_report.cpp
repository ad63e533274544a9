#include "files/file_error_report.h"

#include <QDebug>

namespace {
file_error_handler& installed_handler()
{
    static file_error_handler handler;
    return handler;
}
}

void set_file_error_handler(file_error_handler handler)
{
    installed_handler() = std::move(handler);
}

void report_file_error(const QString& system_message)
{
    if (const file_error_handler& handler = installed_handler())
        handler(system_message);
    else
        qWarning().noquote() << system_message;
}
