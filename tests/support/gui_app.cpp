#include "support/gui_app.h"

#include <QGuiApplication>

#include <cstdlib>

void ensure_gui_app()
{
    if (QGuiApplication::instance())
        return;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "quil-test";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it among the static
    // destructors would outlive the platform plug-in.
    new QGuiApplication(argc, argv);
}
