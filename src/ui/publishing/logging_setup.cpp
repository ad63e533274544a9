/*
 * A dialog for the log upkeep settings. open_dialog shows it, sets the texts of the current
 * language and reads the settings file into the boxes, and any problem with the file is reported
 * after the defaults are shown. OK gathers the values, asks log_upkeep_settings_fault for a
 * refused entry, names that entry by its caption and focuses it; otherwise it writes the file,
 * closes as accepted and emits settings_saved. Cancel, Escape and the close button close the
 * dialog without writing, and show_upkeep keeps the last-pass text current while the dialog is
 * open.
 */
#include "publishing/logging_setup.h"
#include "ui_logging_setup.h"

#include "dialogs/dlg_box.h"
#include "files/cfg_text_file.h"
#include "files/program_instance.h"
#include "files/texts.h"
#include "model/message_numbers.h"
#include "widgets/text_walkers.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <limits>
#include <tuple>

TLogging_setup::TLogging_setup(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TLogging_setup>())
{
    ui->setupUi(this);
    // A fixed-size dialog that stays on top, with only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Window-modal: only the parent window is blocked, and no local event loop runs.
    setWindowModality(Qt::WindowModal);

    // The ranges the file may hold. A single day kept is in range of the box
    // but not of the file (yesterday is never removed): OK refuses it with
    // the rule.
    ui->txt_log_warn_days->setRange(WARN_DAYS_MIN, WARN_DAYS_MAX);
    // The ranges are set before any value is set, so values read from the file are not clipped to
    // the designer's ranges.
    ui->txt_log_compress_after_days->setRange(COMPRESS_AFTER_DAYS_MIN, COMPRESS_AFTER_DAYS_MAX);
    ui->txt_log_keep_days->setRange(0, KEEP_DAYS_MAX);
    // The box holds an int, so a larger file limit is capped at the int maximum of 2147483647.
    ui->txt_log_max_folder_mb->setRange(
        0, int(std::min<int64_t>(MAX_FOLDER_MB_MAX, std::numeric_limits<int>::max())));

    connect(ui->chk_log_compress, &QCheckBox::clicked, this, &TLogging_setup::chk_log_compressClick);
    connect(ui->x_cmd_ok, &QPushButton::clicked, this, &TLogging_setup::x_cmd_okClick);
    connect(ui->x_cmd_abort, &QPushButton::clicked, this, &TLogging_setup::x_cmd_abortClick);
}

TLogging_setup::~TLogging_setup() = default;

QSpinBox* TLogging_setup::txt_log_warn_days() const { return ui->txt_log_warn_days; }
QCheckBox* TLogging_setup::chk_log_compress() const { return ui->chk_log_compress; }
QSpinBox* TLogging_setup::txt_log_compress_after_days() const { return ui->txt_log_compress_after_days; }
QSpinBox* TLogging_setup::txt_log_keep_days() const { return ui->txt_log_keep_days; }
QSpinBox* TLogging_setup::txt_log_max_folder_mb() const { return ui->txt_log_max_folder_mb; }
QPlainTextEdit* TLogging_setup::txt_log_last_pass() const { return ui->txt_log_last_pass; }
QPushButton* TLogging_setup::x_cmd_ok() const { return ui->x_cmd_ok; }

void TLogging_setup::show_upkeep(const QString& text)
{
    // setPlainText resets the scroll position and the cursor, so the text is replaced only when it
    // has changed.
    if (ui->txt_log_last_pass->toPlainText() != text)
        ui->txt_log_last_pass->setPlainText(text);
}
QPushButton* TLogging_setup::x_cmd_abort() const { return ui->x_cmd_abort; }

void TLogging_setup::open_dialog()
{
    show();
    // restore_form runs after show, so any error it reports appears over the dialog that is
    // already visible.
    set_captions();
    restore_form();
    activateWindow();
}

void TLogging_setup::set_captions()
{
    apply_form_texts(this, FORM_NUMBER);
    // OK and Cancel take their texts from the device setup form's table, not from this form's
    // table.
    ui->x_cmd_ok->setText(get_ctrl_text(QStringLiteral("cmd_ok"), TXT_CAPTION, FORM_DEV_SETUP));
    ui->x_cmd_ok->setToolTip(get_ctrl_text(QStringLiteral("cmd_ok"), TXT_HINT, FORM_DEV_SETUP));
    ui->x_cmd_abort->setText(get_ctrl_text(QStringLiteral("cmd_abort"), TXT_CAPTION, FORM_DEV_SETUP));
    ui->x_cmd_abort->setToolTip(get_ctrl_text(QStringLiteral("cmd_abort"), TXT_HINT, FORM_DEV_SETUP));
}

void TLogging_setup::restore_form()
{
    const t_log_upkeep_settings_read read = read_log_upkeep_settings(settings_folder());
    show_settings(read.settings);
    ui->txt_log_warn_days->setFocus();
    if (!read.problem.isEmpty())
        show_error(read.problem);
}

void TLogging_setup::show_settings(const t_log_upkeep_settings& s)
{
    ui->txt_log_warn_days->setValue(s.warn_days);
    ui->chk_log_compress->setChecked(s.compress);
    ui->txt_log_compress_after_days->setValue(s.compress_after_days);
    // The after-days box can be changed only while compression is on; chk_log_compressClick keeps
    // this in step when the operator clicks.
    ui->txt_log_compress_after_days->setEnabled(s.compress);
    ui->txt_log_keep_days->setValue(s.keep_days);
    // The value is narrowed to int to fit the box, whose range was capped to int in the
    // constructor.
    ui->txt_log_max_folder_mb->setValue(int(s.max_folder_mb));
}

void TLogging_setup::chk_log_compressClick()
{
    // Only the box's enabled state changes; its value is kept, so unticking and ticking again
    // restores it.
    ui->txt_log_compress_after_days->setEnabled(ui->chk_log_compress->isChecked());
}

void TLogging_setup::x_cmd_okClick()
{
    t_log_upkeep_settings s;
    // All values are read before any check, so the fault test sees the whole set, as the file
    // would.
    s.warn_days = ui->txt_log_warn_days->value();
    s.compress = ui->chk_log_compress->isChecked();
    s.compress_after_days = ui->txt_log_compress_after_days->value();
    s.keep_days = ui->txt_log_keep_days->value();
    s.max_folder_mb = ui->txt_log_max_folder_mb->value();
    // Each entry with the caption that names it.
    const std::tuple<const char*, QSpinBox*, QString> fields[] = {
        {"warn_days", ui->txt_log_warn_days, ui->lbl_log_warn_days->text()},
        {"compress_after_days", ui->txt_log_compress_after_days, ui->chk_log_compress->text()},
        {"keep_days", ui->txt_log_keep_days, ui->lbl_log_keep_days->text()},
        {"max_folder_mb", ui->txt_log_max_folder_mb, ui->lbl_log_max_folder_mb->text()}};
    // The fault is the key of the refused entry. When it matches no entry in the table, for
    // example when it is empty, the loop ends and the settings are written.
    const QString fault = log_upkeep_settings_fault(s);
    for (const auto& [key, field, caption] : fields) {
        if (fault != QLatin1String(key))
            continue;
        // The rule when the box alone cannot say it (it takes 1 day kept).
        const QString rule = fault == QLatin1String("keep_days")
                                 ? get_ctrl_text(QStringLiteral("keep_days_rule"), TXT_CAPTION, FORM_NUMBER)
                                 : get_msg_text(MSG_INVALID_ENTRY);
        // The message names the field by its caption and quotes the text the box shows.
        show_error(field_message(rule, caption, field->text()));
        field->setFocus();
        return;
    }
    const QString folder = settings_folder();
    const QString path = log_upkeep_settings_path(folder);
    QString why;
    // why receives the reason for a failed write; the message then gives the path and that reason,
    // and the dialog stays open.
    if (!write_log_upkeep_settings(folder, s, &why)) {
        show_error(get_msg_text(MSG_CANNOT_OVERWRITE) + QStringLiteral("\r\n") + path + QStringLiteral(": ") + why);
        return;
    }
    // done comes first, so the dialog is already closed when settings_saved is handled and when
    // the information box appears.
    done(QDialog::Accepted);
    emit settings_saved();
    // The path of the written file is filled into the saved text.
    show_info(with_instance_reload(
        expand_line_breaks(get_ctrl_text(QStringLiteral("logging_saved"), TXT_CAPTION, FORM_NUMBER)).arg(path)));
}

void TLogging_setup::x_cmd_abortClick()
{
    done(QDialog::Rejected);
}

// Escape and the close button go through the Cancel handler, so all three close the dialog in the
// same way.
void TLogging_setup::reject()
{
    x_cmd_abortClick();
}
