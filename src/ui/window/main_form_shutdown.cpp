// Taking the program down: closing the main window after "Quit program?" (and
// the offer to write an edited configuration), or a termination signal, stops
// the refresh and the service thread, saves the settings and closes the
// serial port. A window closed before start-up finished stops what runs and
// saves nothing. (The settings file is also written whenever the device list
// changes: main_form_device_commands.cpp.)

#include "main_form.h"
#include "followed_log_watch.h"
#include "config_transfer.h"
#include "model/message_numbers.h"

#include "app/application.h"
#include "chart/chart_build.h"
#include "dlg_box.h"
#include "files/cfg_text_file.h"
#include "files/file_error_report.h"
#include "files/init_log.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "model/regional_separators.h"

#include <QApplication>
#include <QCloseEvent>

#include <cstdio>

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (state == run_state::stopped) {
        event->accept();
        return;
    }
    if (state == run_state::stopping) {
        event->ignore();
        return;
    }
    if (!init_complete) {
        state = run_state::stopping;
        shutdown_path_a();
        state = run_state::stopped;
        event->accept();
        return;
    }

    const bool quit = ask_question(get_msg_text(MSG_QUIT)) == Tdlg_box::ANSWER_YES;
    // A termination signal may have ended the program while the box was open.
    if (state == run_state::stopped) {
        event->accept();
        return;
    }
    if (!quit || !transfer->confirm_write(MSG_CONFIG_CHANGED, false)) {
        event->ignore();
        return;
    }
    state = run_state::stopping;
    shutdown_services_and_save();
    state = run_state::stopped;
    event->accept();
}

void TMainForm::terminate_without_question()
{
    if (state == run_state::stopping || state == run_state::stopped)
        return;
    if (!init_complete) {
        // Start-up finishes first (or ends at a critical error), then the
        // request is carried out. A box shown during start-up must not hold
        // the program: every running event loop is left, and boxes still to
        // come return at once.
        termination_requested = true;
        QCoreApplication::exit(0);
        return;
    }
    state = run_state::stopping;
    {
        // Nobody may be there to answer a box (a service manager stopping
        // the program): a file that cannot be written is reported on
        // standard error and in the start-up report, if that can be written.
        const file_error_handler boxed = set_file_error_handler([](const QString& system_message) {
            std::fprintf(stderr, "quil-config: %s\n", qPrintable(system_message));
            static bool reporting = false;
            if (reporting)
                return;   // the report itself failed
            reporting = true;
            add_init_log_line(system_message);
            save_cfg_text(INIT_LOG_FILE_NAME, init_log);
            reporting = false;
        });
        shutdown_services_and_save();
        set_file_error_handler(boxed);
    }
    state = run_state::stopped;
    close();
    QCoreApplication::exit(0);
}

// No window events run while the program goes down: stopping the service
// returns when its thread has ended, and a handler run in between could find
// the service half gone.
void TMainForm::shutdown_path_a()
{
    Timer1->stop();
    follow_watch->stop();
    disks->stop();
    app->stop_service();
}

void TMainForm::shutdown_services_and_save()
{
    Timer1->stop();
    follow_watch->stop();
    disks->stop();
    // Every pending log line is written when this returns; the port is closed.
    app->stop_service();
    write_settings_file();
}

bool TMainForm::write_settings_file()
{
    settings_extra.window.maximised = isMaximized();
    settings_extra.window.top = pos().y();
    settings_extra.window.left = pos().x();
    settings_extra.window.width = width();
    settings_extra.window.height = height();
    give_chart_settings(settings_extra.chart);
    return save_settings(settings_extra, dec_sep);
}
