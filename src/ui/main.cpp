// Program entry of quil-config: the toolkit, the look, the forms in their
// order, the start-up of the main window, the event loop until the main
// window closes or a termination signal ends the program.

#include "app/signal_notifier.h"
#include "charts/draw_setup.h"
#include "devices/dlg_setup.h"
#include "dialogs/dlg_box.h"
#include "files/file_error_report.h"
#include "window/main_form.h"
#include "window/program_icon.h"
#include "window/visual_style.h"

#include <QApplication>
#include <QMessageBox>

#include <csignal>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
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
    main_form.set_channel_dialog(&draw_setup);

    // Logout, system shutdown, a service manager or Ctrl+C end the program in
    // order instead of killing it mid-write.
    const signal_notifier signals_to_end({SIGTERM, SIGINT, SIGHUP},
                                         [&main_form](int) { main_form.terminate_without_question(); });

    if (!main_form.FormCreate())
        return 1;
    main_form.show();
    return app.exec();
}
