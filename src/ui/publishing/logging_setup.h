#pragma once
// The Log files dialog: edits the disk budget of the day logs, kept in
// logging.conf of the settings folder (files/log_upkeep_settings.h), which
// the window and the logger both read: the days of warning before a log
// folder is full, compression of the old days, and how many days or
// megabytes of logs are kept. Reached from the "Connected devices" menu.
//
// Opening reads the file; a file that cannot be used is reported in words and
// the dialog shows the defaults, so OK replaces it only after the operator
// was told. OK checks the entries (a bad one is named, the dialog stays open
// with everything typed), writes the file in one step (a reader sees the old
// file or the new one, never half of one) and says where and that a running
// logger takes it on "systemctl --user reload quil-logger"; the window takes
// it at once (settings_saved). Cancel, Escape and the close button leave the
// file as it is.
//
// Under the fields, the last upkeep pass of the window: when it ended, each
// day it compressed or removed and what it could not do (show_upkeep, kept
// up to date by the main window while the dialog is open).
//
// Like the Publishing dialog it is opened without a modal loop,
// window-modal to the main window and on top of it.

#include "files/log_upkeep_settings.h"
#include "model/text_table.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace Ui {
class TLogging_setup;
}

class TLogging_setup : public QDialog {
    Q_OBJECT

public:
    // Text-table form number of the dialog.
    static constexpr int FORM_NUMBER = FORM_LOGGING_SETUP;

    explicit TLogging_setup(QWidget* parent = nullptr);
    ~TLogging_setup() override;

    // Shows the dialog, then set_captions and restore_form.
    void open_dialog();
    // Caption and control texts of the current language; OK and Cancel say
    // what the device dialog's say.
    void set_captions();
    // Reads logging.conf into the controls; reports a file that cannot be
    // used and then shows the defaults.
    void restore_form();

    QSpinBox* txt_log_warn_days() const;
    QCheckBox* chk_log_compress() const;
    QSpinBox* txt_log_compress_after_days() const;
    QSpinBox* txt_log_keep_days() const;
    QSpinBox* txt_log_max_folder_mb() const;
    QPlainTextEdit* txt_log_last_pass() const;
    QPushButton* x_cmd_ok() const;
    QPushButton* x_cmd_abort() const;

    // The text of the last upkeep pass (upkeep_pass_text).
    void show_upkeep(const QString& text);

    // Event handlers, also run by the controls.
    void chk_log_compressClick();
    void x_cmd_okClick();
    void x_cmd_abortClick();

signals:
    // logging.conf was written with the settings shown.
    void settings_saved();

public slots:
    // Escape and the window's close button: as Cancel.
    void reject() override;

private:
    void show_settings(const t_log_upkeep_settings& settings);

    std::unique_ptr<Ui::TLogging_setup> ui;
};
