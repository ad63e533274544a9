#pragma once
// The Publishing dialog: edits the settings with which the logging service
// publishes every logged sample to an MQTT broker, kept in a file of their
// own in the settings folder (publish/publish_settings.h). Reached from the
// "Connected devices" menu.
//
// Opening reads the file; a file that cannot be used (unreadable, a bad
// value, a password in a file others may read) is reported in words and the
// dialog shows the defaults, so OK replaces it only after the operator was
// told. OK checks the entries (a bad one is named, the dialog stays open with
// everything typed) and writes the file, then says where and that a running
// logger takes the settings on "systemctl --user reload quil-logger". Cancel,
// Escape and the close button leave the file as it is.
//
// "Test connection" tries the broker with the values shown, not the stored
// ones, on a worker thread: the window stays responsive, the button is greyed
// and the cursor busy until the answer is shown below it in words.
//
// Like the device dialog it is opened without a modal loop, window-modal to
// the main window (which takes no input meanwhile) and on top of it.

#include "model/text_table.h"
#include "publish/broker_probe.h"

#include <QDialog>

#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace Ui {
class TPublish_setup;
}

class TPublish_setup : public QDialog {
    Q_OBJECT

public:
    // Text-table form number of the dialog.
    static constexpr int FORM_NUMBER = FORM_PUBLISH_SETUP;

    explicit TPublish_setup(QWidget* parent = nullptr);
    // Waits for a test still running (at most its timeout).
    ~TPublish_setup() override;

    // Shows the dialog, then set_captions and restore_form.
    void open_dialog();
    // Caption and control texts of the current language. OK and Cancel say
    // what the device dialog's say (same words, no rows of their own).
    void set_captions();
    // Reads the settings file into the controls; reports a file that cannot
    // be used and then shows the defaults.
    void restore_form();

    QCheckBox* chk_pub_enabled() const;
    QLineEdit* txt_pub_host() const;
    QSpinBox* txt_pub_port() const;
    QCheckBox* chk_pub_tls() const;
    QLineEdit* txt_pub_ca_file() const;
    QLineEdit* txt_pub_cert_file() const;
    QLineEdit* txt_pub_key_file() const;
    QToolButton* cmd_pub_ca_select() const;
    QToolButton* cmd_pub_cert_select() const;
    QToolButton* cmd_pub_key_select() const;
    QLineEdit* txt_pub_user() const;
    QLineEdit* txt_pub_password() const;
    QLineEdit* txt_pub_client_id() const;
    QLineEdit* txt_pub_topic_prefix() const;
    QSpinBox* txt_pub_backlog_days() const;
    QComboBox* cmb_pub_format() const;
    QLineEdit* txt_pub_group_id() const;
    QLineEdit* txt_pub_edge_node_id() const;
    QLineEdit* txt_pub_primary_host() const;
    QPushButton* cmd_pub_test() const;
    QLabel* x_lbl_pub_test_result() const;
    QPushButton* x_cmd_ok() const;
    QPushButton* x_cmd_abort() const;

    // Event handlers, also run by the controls.
    void chk_pub_tlsClick();
    void cmd_pub_testClick();
    void x_cmd_okClick();
    void x_cmd_abortClick();

signals:
    // The answer of a "Test connection" is shown.
    void test_shown();

public slots:
    // Escape and the window's close button: as Cancel.
    void reject() override;

private:
    // The settings the controls show; false (after telling which entry and
    // putting the focus on it) when one cannot be stored or tried. A test
    // needs a host even while publishing is off.
    bool read_form(t_publish_settings& settings, bool host_needed);
    void read_fields(t_publish_settings& settings) const;
    // The checks of read_form, in its order; each tells the first entry it
    // refuses.
    bool check_host(const t_publish_settings& settings, bool host_needed) const;
    bool check_tls_files(const t_publish_settings& settings) const;
    bool check_login(const t_publish_settings& settings) const;
    bool check_topic_levels(const t_publish_settings& settings) const;
    bool check_single_lines(const t_publish_settings& settings) const;
    void show_settings(const t_publish_settings& settings);
    // The TLS files can be entered while TLS is on.
    void enable_tls_fields(bool tls);
    // The topic prefix belongs to the JSON format, the Sparkplug ids to
    // Sparkplug B.
    void enable_format_fields();
    void pick_file(QLineEdit* field, const QLabel* caption);
    // Clears the answer of the last test when an entry it tried changes.
    void forget_test_result();
    void show_test_result(unsigned test_no, const t_probe_result& result, const QString& broker,
                          const QString& host);

    std::unique_ptr<Ui::TPublish_setup> ui;
    // The settings read when the dialog opened: what the form does not
    // show (the largest message size) is written back unchanged.
    t_publish_settings opened;
    // The running test; test_no tells its answer from one of an earlier
    // opening of the dialog, which is not shown.
    std::thread tester;
    unsigned test_no = 0;
};

// The words for the outcome of a connection test to `broker` ("host:port")
// at `host`, from the text table.
QString probe_result_text(const t_probe_result& result, const QString& broker, const QString& host);
