// Program entry of quil-config: the toolkit, the look, the forms in their
// order, the start-up of the main window, the event loop until the main
// window closes or a termination signal ends the program.

#include "app/signal_notifier.h"
#include "charts/chart_pages.h"
#include "charts/draw_setup.h"
#include "devices/dlg_setup.h"
#include "dialogs/dlg_box.h"
#include "files/file_error_report.h"
#include "files/program_instance.h"
#include "window/main_form.h"
#include "window/program_icon.h"
#include "window/visual_style.h"

#include <QApplication>
#include <QMessageBox>

#include <csignal>
#include <cstdio>

namespace {

// "--instance NAME" (or "--instance=NAME") among the arguments: the window
// then shows and edits the settings folder of that logger instance. Other
// arguments are left to the toolkit. False, with the reason, on a bad name.
bool take_instance(const QStringList& args, QString& error)
{
    const QString option = QStringLiteral("--instance");
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString name;
        if (args[i] == option)
            name = i + 1 < args.size() ? args[i + 1] : QString();
        else if (args[i].startsWith(option + u'='))
            name = args[i].mid(option.size() + 1);
        else
            continue;
        if (!instance_name_ok(name)) {
            error = QStringLiteral("--instance needs a name of 1 to %1 letters, digits, \"-\" or \"_\"")
                        .arg(INSTANCE_NAME_MAX);
            return false;
        }
        set_program_instance(name);
        return true;
    }
    return true;
}

}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (QString error; !take_instance(QCoreApplication::arguments(), error)) {
        std::fprintf(stderr, "quil-config: %s\nusage: quil-config [--instance NAME]\n", qPrintable(error));
        return 2;
    }
    apply_visual_style(app);
    QCoreApplication::setApplicationName(QStringLiteral("Quil Config"));
    // The launcher's name, so the desktop matches the window to the launcher
    // and its icon; a custom icon file replaces the window icon at start-up.
    QGuiApplication::setDesktopFileName(QStringLiteral("quil-config"));
    QApplication::setWindowIcon(program_icon());

    // File errors of the settings folder are reported with the system's
    // message in a plain box.
    set_file_error_handler([](const QString& system_message) {
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(), system_message);
    });

    // The forms, in this order. The chart scale, calibration and export
    // dialogs join them with the scales, calibration and export.
    TMainForm main_form;
    TDlg_setup dlg_setup(&main_form);
    Tdraw_setup draw_setup(&main_form);
    Tdlg_box dlg_box(&main_form);
    main_form.set_device_dialog(&dlg_setup);
    main_form.chart_room().channels().set_dialog(&draw_setup);

    // Logout, system shutdown, a service manager or Ctrl+C end the program in
    // order instead of killing it mid-write.
    const signal_notifier signals_to_end({SIGTERM, SIGINT, SIGHUP},
                                         [&main_form](int) { main_form.terminate_without_question(); });

    if (!main_form.FormCreate())
        return 1;
    main_form.show();
    return app.exec();
}
