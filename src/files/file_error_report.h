#pragma once
// How failures of file reads and writes reach the operator. The core cannot
// show windows, so the user interface installs a handler at start-up that
// shows the system's message in a plain message box centred on the screen.
// Without a handler the message goes to the Qt warning log.

#include <QString>
#include <functional>

using file_error_handler = std::function<void(const QString& system_message)>;

// Installs the handler (an empty one restores the warning log) and returns
// the one it replaces. User-interface thread only.
file_error_handler set_file_error_handler(file_error_handler handler);

// Passes the system's error message to the installed handler.
void report_file_error(const QString& system_message);
