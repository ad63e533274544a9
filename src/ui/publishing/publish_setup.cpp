/*
 * A dialog for the MQTT publishing settings, with a broker test that runs on a worker thread.
 * open_dialog shows it, sets the texts and reads the settings file into opened and into the
 * controls. read_form reads the fields and then runs the host, TLS file, login, topic and
 * single-line checks in that order; the first refused entry is named and focused, and the checks
 * stop there. A test posts its answer back to the dialog's thread, and test_no drops answers from
 * tests begun before the dialog was opened again. OK writes the settings, starting from the values
 * that were read.
 */
#include "publishing/publish_setup.h"
#include "ui_publish_setup.h"

#include "dialogs/dlg_box.h"
#include "files/cfg_text_file.h"
#include "files/program_instance.h"
#include "files/texts.h"
#include "model/message_numbers.h"
#include "widgets/text_walkers.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>

#include <initializer_list>
#include <tuple>
#include <utility>

namespace {

// Certificates and keys are PEM files whatever the language.
const QString PEM_FILTER = QStringLiteral("PEM (*.pem *.crt *.cer *.key)");

// A label shows a message's line breaks as plain new lines.
QString as_label_text(const QString& message)
{
    // Message texts use \r\n line breaks, and a label shows each \n as a new line; for example
    // "a\r\nb" becomes "a\nb". The message itself is not changed, because the replacement is made
    // on a copy.
    return QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

bool one_line(const QString& text)
{
    // A lone \r is refused as well, because it would also break the value over lines.
    return !text.contains(u'\n') && !text.contains(u'\r');
}

// A host name or address as the name lookup takes it: no blanks, no
// scheme or path ("mqtt://broker/").
bool host_name_ok(const QString& host)
{
    for (QChar c : host)
        if (c.isSpace() || c == u'/')
            return false;
    return true;
}

bool readable_file(const QString& path)
{
    // isFile rules out folders, and readability is that of the running program.
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

// Tells why the entry of `field` (captioned `caption`) is refused, with its
// value, and puts the focus on it. Always false: the form is not taken.
bool refuse_entry(const QString& message, const QLabel* caption, QWidget* field, const QString& value)
{
    // The refusing check returns this false at once, so only one message is shown for each OK or
    // test.
    show_error(field_message(message, caption->text(), value));
    field->setFocus();
    return false;
}

bool refuse_entry(int msg_no, const QLabel* caption, QWidget* field, const QString& value)
{
    // The same refusal, with the message looked up by its number.
    return refuse_entry(get_msg_text(msg_no), caption, field, value);
}

} // namespace

QString probe_result_text(const t_probe_result& result, const QString& broker, const QString& host)
{
    // Each outcome has its own message. The broker address fills the first argument and the probe
    // detail the second; host_not_found names the host instead, since the lookup of that name
    // failed. failed, and any other value, falls through to the general failure message.
    switch (result.outcome) {
    case probe_outcome_t::connected:
        return get_msg_text(MSG_PUBLISH_CONNECTED).arg(broker);
    case probe_outcome_t::bad_login:
        return get_msg_text(MSG_PUBLISH_BAD_LOGIN).arg(broker);
    case probe_outcome_t::not_authorised:
        return get_msg_text(MSG_PUBLISH_NOT_AUTHORISED).arg(broker);
    case probe_outcome_t::no_answer:
        return get_msg_text(MSG_PUBLISH_NO_ANSWER).arg(broker, result.detail);
    case probe_outcome_t::refused:
        return get_msg_text(MSG_PUBLISH_REFUSED).arg(broker);
    case probe_outcome_t::not_tls:
        return get_msg_text(MSG_PUBLISH_NOT_TLS).arg(broker, result.detail);
    case probe_outcome_t::host_not_found:
        return get_msg_text(MSG_PUBLISH_HOST_NOT_FOUND).arg(host, result.detail);
    case probe_outcome_t::cert_not_trusted:
        return get_msg_text(MSG_PUBLISH_CERT_NOT_TRUSTED).arg(broker, result.detail);
    case probe_outcome_t::failed:
        break;
    }
    return get_msg_text(MSG_PUBLISH_FAILED).arg(broker, result.detail);
}

TPublish_setup::TPublish_setup(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TPublish_setup>())
{
    ui->setupUi(this);
    // Set up as in the log file dialog: fixed size, on top of the main window, with a title and a
    // close button.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);

    // The file buttons show only the standard open-folder icon; set_captions gives them their hint
    // and their spoken name.
    for (QToolButton* b : {ui->cmd_pub_ca_select, ui->cmd_pub_cert_select, ui->cmd_pub_key_select})
        b->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The defaults the logger uses for an empty entry.
    ui->txt_pub_client_id->setPlaceholderText(default_client_id());
    // A placeholder is not text, so these fields and the client id read back empty when untouched,
    // and an empty value is what gets written.
    ui->txt_pub_topic_prefix->setPlaceholderText(default_topic_prefix());
    ui->txt_pub_group_id->setPlaceholderText(default_group_id());
    ui->txt_pub_edge_node_id->setPlaceholderText(default_edge_node_id());

    connect(ui->chk_pub_tls, &QCheckBox::clicked, this, &TPublish_setup::chk_pub_tlsClick);
    connect(ui->cmd_pub_ca_select, &QToolButton::clicked, this,
            [this] { pick_file(ui->txt_pub_ca_file, ui->lbl_pub_ca_file); });
    connect(ui->cmd_pub_cert_select, &QToolButton::clicked, this,
            [this] { pick_file(ui->txt_pub_cert_file, ui->lbl_pub_cert_file); });
    connect(ui->cmd_pub_key_select, &QToolButton::clicked, this,
            [this] { pick_file(ui->txt_pub_key_file, ui->lbl_pub_key_file); });
    // Changing the format switches which of its fields can be edited.
    connect(ui->cmb_pub_format, &QComboBox::currentIndexChanged, this, &TPublish_setup::enable_format_fields);
    connect(ui->cmd_pub_test, &QPushButton::clicked, this, &TPublish_setup::cmd_pub_testClick);
    connect(ui->x_cmd_ok, &QPushButton::clicked, this, &TPublish_setup::x_cmd_okClick);
    connect(ui->x_cmd_abort, &QPushButton::clicked, this, &TPublish_setup::x_cmd_abortClick);

    // The answer of a test belongs to the values it tried: once they change
    // it would tell about settings no longer shown.
    for (QLineEdit* field : {ui->txt_pub_host, ui->txt_pub_ca_file, ui->txt_pub_cert_file, ui->txt_pub_key_file,
                             ui->txt_pub_user, ui->txt_pub_password, ui->txt_pub_client_id})
        connect(field, &QLineEdit::textChanged, this, &TPublish_setup::forget_test_result);
    // The port and the TLS switch clear the answer in the same way as the text fields above.
    connect(ui->txt_pub_port, &QSpinBox::valueChanged, this, &TPublish_setup::forget_test_result);
    connect(ui->chk_pub_tls, &QCheckBox::toggled, this, &TPublish_setup::forget_test_result);
}

// Only the connection fields are connected here; the topic, format and backlog fields keep the
// answer when they change.
void TPublish_setup::forget_test_result()
{
    // A test under way keeps its progress line; its answer comes when it ends.
    if (!tester.joinable())
        ui->x_lbl_pub_test_result->clear();
}

TPublish_setup::~TPublish_setup()
{
    // Waits until a running probe returns, so the worker thread, which holds this, ends before the
    // dialog is destroyed.
    if (tester.joinable())
        tester.join();
}

QCheckBox* TPublish_setup::chk_pub_enabled() const { return ui->chk_pub_enabled; }
QLineEdit* TPublish_setup::txt_pub_host() const { return ui->txt_pub_host; }
QSpinBox* TPublish_setup::txt_pub_port() const { return ui->txt_pub_port; }
QCheckBox* TPublish_setup::chk_pub_tls() const { return ui->chk_pub_tls; }
QLineEdit* TPublish_setup::txt_pub_ca_file() const { return ui->txt_pub_ca_file; }
QLineEdit* TPublish_setup::txt_pub_cert_file() const { return ui->txt_pub_cert_file; }
QLineEdit* TPublish_setup::txt_pub_key_file() const { return ui->txt_pub_key_file; }
QToolButton* TPublish_setup::cmd_pub_ca_select() const { return ui->cmd_pub_ca_select; }
QToolButton* TPublish_setup::cmd_pub_cert_select() const { return ui->cmd_pub_cert_select; }
QToolButton* TPublish_setup::cmd_pub_key_select() const { return ui->cmd_pub_key_select; }
QLineEdit* TPublish_setup::txt_pub_user() const { return ui->txt_pub_user; }
QLineEdit* TPublish_setup::txt_pub_password() const { return ui->txt_pub_password; }
QLineEdit* TPublish_setup::txt_pub_client_id() const { return ui->txt_pub_client_id; }
QLineEdit* TPublish_setup::txt_pub_topic_prefix() const { return ui->txt_pub_topic_prefix; }
QSpinBox* TPublish_setup::txt_pub_backlog_days() const { return ui->txt_pub_backlog_days; }
QComboBox* TPublish_setup::cmb_pub_format() const { return ui->cmb_pub_format; }
QLineEdit* TPublish_setup::txt_pub_group_id() const { return ui->txt_pub_group_id; }
QLineEdit* TPublish_setup::txt_pub_edge_node_id() const { return ui->txt_pub_edge_node_id; }
QLineEdit* TPublish_setup::txt_pub_primary_host() const { return ui->txt_pub_primary_host; }
QPushButton* TPublish_setup::cmd_pub_test() const { return ui->cmd_pub_test; }
QLabel* TPublish_setup::x_lbl_pub_test_result() const { return ui->x_lbl_pub_test_result; }
QPushButton* TPublish_setup::x_cmd_ok() const { return ui->x_cmd_ok; }
QPushButton* TPublish_setup::x_cmd_abort() const { return ui->x_cmd_abort; }

void TPublish_setup::open_dialog()
{
    // Each opening gets a new number, so an answer from a test started during an earlier opening
    // is not shown.
    ++test_no;
    show();
    set_captions();
    restore_form();
    activateWindow();
}

void TPublish_setup::set_captions()
{
    apply_form_texts(this, FORM_NUMBER);
    // OK and Cancel take their texts from the device setup form, as in the log file dialog.
    ui->x_cmd_ok->setText(get_ctrl_text(QStringLiteral("cmd_ok"), TXT_CAPTION, FORM_DEV_SETUP));
    ui->x_cmd_ok->setToolTip(get_ctrl_text(QStringLiteral("cmd_ok"), TXT_HINT, FORM_DEV_SETUP));
    ui->x_cmd_abort->setText(get_ctrl_text(QStringLiteral("cmd_abort"), TXT_CAPTION, FORM_DEV_SETUP));
    ui->x_cmd_abort->setToolTip(get_ctrl_text(QStringLiteral("cmd_abort"), TXT_HINT, FORM_DEV_SETUP));
    // The file buttons show a picture; their hint and spoken name are the
    // field's caption.
    const std::pair<QToolButton*, QLabel*> pickers[] = {{ui->cmd_pub_ca_select, ui->lbl_pub_ca_file},
                                                        {ui->cmd_pub_cert_select, ui->lbl_pub_cert_file},
                                                        {ui->cmd_pub_key_select, ui->lbl_pub_key_file}};
    // The caption text serves as both hint and accessible name, because the button shows no text
    // of its own.
    for (const auto& [button, caption] : pickers) {
        button->setToolTip(caption->text());
        button->setAccessibleName(caption->text());
    }
    // Every Sparkplug id is one topic level, as the group id's hint says.
    for (QLineEdit* id : {ui->txt_pub_edge_node_id, ui->txt_pub_primary_host})
        id->setToolTip(ui->txt_pub_group_id->toolTip());
}

void TPublish_setup::restore_form()
{
    const t_publish_settings_read read = read_publish_settings(settings_folder());
    // opened keeps everything that was read; OK starts from it, so settings not on the form are
    // written back unchanged.
    opened = read.settings;
    show_settings(read.settings);
    // Any answer still shown belongs to the values from before this opening.
    ui->x_lbl_pub_test_result->clear();
    ui->chk_pub_enabled->setFocus();
    // The controls still show read.settings, and the problem is reported after them, so OK
    // replaces the file only after the operator has been told.
    if (read.status != publish_settings_status::ok)
        show_error(get_msg_text(MSG_PUBLISH_FILE_REFUSED).arg(read.problem));
}

void TPublish_setup::show_settings(const t_publish_settings& s)
{
    ui->chk_pub_enabled->setChecked(s.enabled);
    ui->txt_pub_host->setText(s.host);
    ui->txt_pub_port->setValue(s.port);
    ui->chk_pub_tls->setChecked(s.tls);
    ui->txt_pub_ca_file->setText(s.ca_file);
    ui->txt_pub_cert_file->setText(s.cert_file);
    ui->txt_pub_key_file->setText(s.key_file);
    ui->txt_pub_user->setText(s.user);
    ui->txt_pub_password->setText(s.password);
    ui->txt_pub_client_id->setText(s.client_id);
    ui->txt_pub_topic_prefix->setText(s.topic_prefix);
    ui->txt_pub_backlog_days->setValue(s.backlog_days);
    // Index 1 is Sparkplug and index 0 is JSON. read_fields and enable_format_fields use the same
    // mapping.
    ui->cmb_pub_format->setCurrentIndex(s.format == publish_format::sparkplug ? 1 : 0);
    ui->txt_pub_group_id->setText(s.group_id);
    ui->txt_pub_edge_node_id->setText(s.edge_node_id);
    ui->txt_pub_primary_host->setText(s.primary_host);
    // setChecked does not emit clicked, so chk_pub_tlsClick does not run and the port stays as
    // read; the fields are enabled here instead.
    enable_tls_fields(s.tls);
    // setCurrentIndex signals only when the index changes, so this call also covers a format that
    // has not changed.
    enable_format_fields();
}

void TPublish_setup::enable_format_fields()
{
    // Fields that are disabled keep their values, and those values are still read and checked.
    const bool sparkplug = ui->cmb_pub_format->currentIndex() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->lbl_pub_topic_prefix, ui->txt_pub_topic_prefix})
        w->setEnabled(!sparkplug);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->lbl_pub_group_id, ui->txt_pub_group_id,
                                                      ui->lbl_pub_edge_node_id, ui->txt_pub_edge_node_id,
                                                      ui->lbl_pub_primary_host, ui->txt_pub_primary_host})
        w->setEnabled(sparkplug);
}

void TPublish_setup::chk_pub_tlsClick()
{
    // A port left at the plain default follows the switch to the TLS
    // default and back; a port the operator chose stays.
    const bool tls = ui->chk_pub_tls->isChecked();
    const int port = ui->txt_pub_port->value();
    // A port at PUBLISH_DEFAULT_PORT becomes PUBLISH_DEFAULT_TLS_PORT when TLS is ticked, and the
    // reverse happens when it is unticked; any other port is left as it is.
    if (tls && port == PUBLISH_DEFAULT_PORT)
        ui->txt_pub_port->setValue(PUBLISH_DEFAULT_TLS_PORT);
    else if (!tls && port == PUBLISH_DEFAULT_TLS_PORT)
        ui->txt_pub_port->setValue(PUBLISH_DEFAULT_PORT);
    enable_tls_fields(tls);
}

void TPublish_setup::enable_tls_fields(bool tls)
{
    for (QWidget* w : std::initializer_list<QWidget*>{ui->lbl_pub_ca_file, ui->txt_pub_ca_file, ui->cmd_pub_ca_select,
                                                      ui->lbl_pub_cert_file, ui->txt_pub_cert_file,
                                                      ui->cmd_pub_cert_select, ui->lbl_pub_key_file,
                                                      ui->txt_pub_key_file, ui->cmd_pub_key_select})
        w->setEnabled(tls);
}

void TPublish_setup::pick_file(QLineEdit* field, const QLabel* caption)
{
    // The file dialog starts at the path already typed, or at the home folder when the field is
    // empty.
    const QString start = field->text().trimmed().isEmpty() ? QDir::homePath() : field->text().trimmed();
    const QString filter = PEM_FILTER + QStringLiteral(";;") + get_msg_text(MSG_ALL_FILES) + QStringLiteral(" (*)");
    const QString chosen = QFileDialog::getOpenFileName(this, caption->text(), start, filter);
    // Cancelling gives an empty name and leaves the field as it was.
    if (!chosen.isEmpty())
        field->setText(QDir::toNativeSeparators(chosen));
}

bool TPublish_setup::read_form(t_publish_settings& s, bool host_needed)
{
    read_fields(s);
    // The checks short-circuit, so their order decides which field is named when several entries
    // are wrong.
    return check_host(s, host_needed) && check_tls_files(s) && check_login(s) && check_topic_levels(s)
           && check_single_lines(s);
}

void TPublish_setup::read_fields(t_publish_settings& s) const
{
    s.enabled = ui->chk_pub_enabled->isChecked();
    // Every value except the password is trimmed. A password with blanks at either end is refused
    // by check_login rather than changed.
    s.host = ui->txt_pub_host->text().trimmed();
    s.port = ui->txt_pub_port->value();
    s.tls = ui->chk_pub_tls->isChecked();
    s.ca_file = ui->txt_pub_ca_file->text().trimmed();
    s.cert_file = ui->txt_pub_cert_file->text().trimmed();
    s.key_file = ui->txt_pub_key_file->text().trimmed();
    s.user = ui->txt_pub_user->text().trimmed();
    s.password = ui->txt_pub_password->text();
    s.client_id = ui->txt_pub_client_id->text().trimmed();
    s.topic_prefix = ui->txt_pub_topic_prefix->text().trimmed();
    s.backlog_days = ui->txt_pub_backlog_days->value();
    s.format = ui->cmb_pub_format->currentIndex() == 1 ? publish_format::sparkplug : publish_format::json;
    s.group_id = ui->txt_pub_group_id->text().trimmed();
    s.edge_node_id = ui->txt_pub_edge_node_id->text().trimmed();
    s.primary_host = ui->txt_pub_primary_host->text().trimmed();
}

bool TPublish_setup::check_host(const t_publish_settings& s, bool host_needed) const
{
    // A test always needs a host. OK needs one only when publishing is enabled, so a disabled
    // setting may be saved with no host.
    if ((host_needed || s.enabled) && s.host.isEmpty())
        return refuse_entry(MSG_INVALID_ENTRY, ui->lbl_pub_host, ui->txt_pub_host, s.host);
    if (!host_name_ok(s.host))
        return refuse_entry(MSG_PUBLISH_HOST_FORM, ui->lbl_pub_host, ui->txt_pub_host, s.host);
    return true;
}

bool TPublish_setup::check_tls_files(const t_publish_settings& s) const
{
    if (!s.tls)
        return true;
    const std::tuple<const QString&, QLabel*, QLineEdit*> files[] = {
        {s.ca_file, ui->lbl_pub_ca_file, ui->txt_pub_ca_file},
        {s.cert_file, ui->lbl_pub_cert_file, ui->txt_pub_cert_file},
        {s.key_file, ui->lbl_pub_key_file, ui->txt_pub_key_file}};
    // Empty paths are skipped. The message names only the file's name, while the quoted value is
    // the full path.
    for (const auto& [path, caption, field] : files)
        if (!path.isEmpty() && !readable_file(path))
            return refuse_entry(get_msg_text(MSG_FILE_NOT_READABLE).arg(QFileInfo(path).fileName()), caption, field,
                                path);
    // A client certificate is of no use without its key, nor the key alone.
    if (!s.cert_file.isEmpty() && s.key_file.isEmpty())
        return refuse_entry(MSG_INVALID_ENTRY, ui->lbl_pub_key_file, ui->txt_pub_key_file, s.key_file);
    // This is the other half of the pair rule: a key without a certificate is refused, and the
    // certificate field is named.
    if (s.cert_file.isEmpty() && !s.key_file.isEmpty())
        return refuse_entry(MSG_INVALID_ENTRY, ui->lbl_pub_cert_file, ui->txt_pub_cert_file, s.cert_file);
    return true;
}

// A password that cannot be kept is quoted as one mask character per character, so the message
// shows only its length.
bool TPublish_setup::check_login(const t_publish_settings& s) const
{
    // MQTT sends a password only with a user name.
    if (!s.password.isEmpty() && s.user.isEmpty())
        return refuse_entry(MSG_PUBLISH_PASSWORD_USER, ui->lbl_pub_user, ui->txt_pub_user, s.user);
    // The file keeps one line per value without blanks at either end; the
    // password is never shown, not even in a message.
    if (!one_line(s.password) || s.password != s.password.trimmed())
        return refuse_entry(MSG_INVALID_ENTRY, ui->lbl_pub_password, ui->txt_pub_password,
                            QString(s.password.size(), QChar(0x25CF)));
    return true;
}

bool TPublish_setup::check_topic_levels(const t_publish_settings& s) const
{
    // The topic prefix is checked even when Sparkplug is chosen.
    if (!topic_prefix_ok(s.topic_prefix))
        return refuse_entry(MSG_PUBLISH_TOPIC_CHARS, ui->lbl_pub_topic_prefix, ui->txt_pub_topic_prefix,
                            s.topic_prefix);
    // A Sparkplug id is one level of the topics (checked whatever the
    // format, as the file is).
    const std::tuple<const QString&, QLabel*, QLineEdit*> ids[] = {
        {s.group_id, ui->lbl_pub_group_id, ui->txt_pub_group_id},
        {s.edge_node_id, ui->lbl_pub_edge_node_id, ui->txt_pub_edge_node_id},
        {s.primary_host, ui->lbl_pub_primary_host, ui->txt_pub_primary_host}};
    // Empty ids are allowed. Each refused id gets the group id's hint appended to the message.
    for (const auto& [value, caption, field] : ids)
        if (!value.isEmpty() && !sparkplug_id_ok(value))
            return refuse_entry(get_msg_text(MSG_INVALID_ENTRY) + u' ' + ui->txt_pub_group_id->toolTip(), caption,
                                field, value);
    return true;
}

bool TPublish_setup::check_single_lines(const t_publish_settings& s) const
{
    // The password is missing from this list because check_login has already checked it.
    const std::tuple<const QString&, QLabel*, QLineEdit*> lines[] = {
        {s.host, ui->lbl_pub_host, ui->txt_pub_host},
        {s.ca_file, ui->lbl_pub_ca_file, ui->txt_pub_ca_file},
        {s.cert_file, ui->lbl_pub_cert_file, ui->txt_pub_cert_file},
        {s.key_file, ui->lbl_pub_key_file, ui->txt_pub_key_file},
        {s.user, ui->lbl_pub_user, ui->txt_pub_user},
        {s.client_id, ui->lbl_pub_client_id, ui->txt_pub_client_id},
        {s.topic_prefix, ui->lbl_pub_topic_prefix, ui->txt_pub_topic_prefix}};
    for (const auto& [value, caption, field] : lines)
        if (!one_line(value))
            return refuse_entry(MSG_INVALID_ENTRY, caption, field, value);
    return true;
}

void TPublish_setup::cmd_pub_testClick()
{
    // Only one test runs at a time; the button is also disabled until the answer arrives.
    if (tester.joinable())
        return;   // the answer of the running test comes first
    t_publish_settings s;
    // A test always needs a host, even while publishing is disabled.
    if (!read_form(s, true))
        return;
    const QString broker = broker_address(s);
    ui->cmd_pub_test->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // A progress line naming the broker stays in place until the answer replaces it.
    ui->x_lbl_pub_test_result->setText(
        get_ctrl_text(QStringLiteral("x_lbl_pub_test_result"), TXT_CAPTION, FORM_NUMBER).arg(broker));
    // The worker has its own copies of the settings, the broker address and the test number, and
    // it touches no widget.
    tester = std::thread([this, s, broker, no = test_no] {
        const t_probe_result result = probe_broker(s, BROKER_PROBE_TIMEOUT);
        // The queued call runs show_test_result on the dialog's thread once the probe has
        // returned.
        QMetaObject::invokeMethod(
            this, [this, no, result, broker, host = s.host] { show_test_result(no, result, broker, host); },
            Qt::QueuedConnection);
    });
}

void TPublish_setup::show_test_result(unsigned no, const t_probe_result& result, const QString& broker,
                                      const QString& host)
{
    // The worker has already posted the answer and is finishing, so this join is short; afterwards
    // tester is not joinable, and a new test can be started.
    if (tester.joinable())
        tester.join();
    ui->cmd_pub_test->setEnabled(true);
    unsetCursor();
    // An answer from an earlier opening still restores the button and the cursor, but its text is
    // not shown.
    if (no == test_no)
        ui->x_lbl_pub_test_result->setText(as_label_text(probe_result_text(result, broker, host)));
    // test_shown is emitted for every answer that arrives, including one whose text was not shown.
    emit test_shown();
}

void TPublish_setup::x_cmd_okClick()
{
    // The form's values overwrite those of opened.
    t_publish_settings s = opened;
    // OK does not demand a host unless publishing is enabled.
    if (!read_form(s, false))
        return;
    const QString folder = settings_folder();
    const QString path = publish_settings_path(folder);
    QString why;
    if (!write_publish_settings(folder, s, &why)) {
        show_error(get_msg_text(MSG_CANNOT_OVERWRITE) + QStringLiteral("\r\n") + path + QStringLiteral(": ") + why);
        return;
    }
    // The dialog closes before the information box appears, as in the log file dialog.
    done(QDialog::Accepted);
    show_info(with_instance_reload(get_msg_text(MSG_PUBLISH_SAVED).arg(path)));
}

void TPublish_setup::x_cmd_abortClick()
{
    done(QDialog::Rejected);
}

void TPublish_setup::reject()
{
    x_cmd_abortClick();
}
