// The Publishing dialog on the shown main window: reached from the devices
// menu, OK writing the file (read back here as plain "key = value" lines and
// its mode), the stored values shown again, a file that cannot be used told
// and kept until OK, Cancel and Escape writing nothing, bad entries named
// with everything typed kept, "Test connection" against a real broker with
// the values shown while the window keeps working, the texts of a language
// pack (and of an older pack without the dialog's rows), and the layout.

#include "file_dialog_answers.h"
#include "settings_dialog_fixture.h"

#include "dialogs/dlg_box.h"
#include "publishing/publish_setup.h"
#include "window/main_form.h"

#include "files/app_data_dir.h"
#include "files/cfg_text_file.h"
#include "files/language_pack.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "support/find_control.h"
#include "support/language_pack_files.h"
#include "support/shared_records.h"
#include "support/temp_data_home.h"
#include "support/test_broker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

#include <memory>

namespace {

// Returns the permission bits of the file at path, read with POSIX stat, or -1 when stat fails, so
// a missing file never equals a mode. A file whose st_mode is 0100600 gives 0600, which the tests
// compare against the octal literal directly.
int mode_of(const QString& path)
{
    // Zero-initialised so no field is read unset should a platform's stat leave some untouched.
    struct stat st {};
    // encodeName turns the path into the file system's local 8-bit form that the C call needs.
    // stat follows a symbolic link and reports the file it points to.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The 0777 mask drops the file-type bits and the setuid, setgid and sticky bits, leaving
    // owner, group and others.
    return int(st.st_mode & 0777);
}

// Writes text over the file at path, then sets mode. It returns false when the open fails, when
// fewer bytes than text.size() are written, or when chmod fails. chmod is not filtered by the
// umask, so the file ends with exactly the mode asked for, whatever the umask did at creation.
bool write_file(const QString& path, const QByteArray& text, int mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    // Closing first flushes QFile's buffer, so the bytes are on disk before the mode changes.
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// Chooses the format as the operator does with the keyboard: the field
// takes the focus, Up or Down moves to the other item.
void choose_format(QComboBox* combo, int index)
{
    // Focus goes to the combo box first, as it would for an operator reaching it by Tab. The key
    // clicks that follow are then what the operator types.
    combo->setFocus();
    // Each pass moves one item toward index: Down while below it, Up while above it. Going from
    // item 0 to item 1 takes one Down press.
    while (combo->currentIndex() != index) {
        const int before = combo->currentIndex();
        QTest::keyClick(combo, before < index ? Qt::Key_Down : Qt::Key_Up);
        // If a key press leaves the index unchanged, for example at the end of the list, the loop
        // stops here instead of pressing forever.
        if (combo->currentIndex() == before)
            return;
    }
}

} // namespace

// Each test function, and each data row, gets a fresh home and a new main window from init(), and
// end_home() runs after it. No publishing.conf exists unless the test writes one, and each test
// relies on that.
class test_publish_setup : public settings_dialog_fixture {
    Q_OBJECT

    QString conf_path() const { return settings_folder() + QStringLiteral("/publishing.conf"); }

    TPublish_setup* dialog() const { return form->findChild<TPublish_setup*>(); }

    // Opens the dialog through the window's action named "menm_publish", the same action whose
    // caption the language-pack test checks.
    TPublish_setup* open_from_menu() { return open_dialog_from_menu<TPublish_setup>("menm_publish"); }

private slots:
    // Runs once before the first test, not before each one.
    void initTestCase() { quiet_offscreen_popups(); }

    // Runs before every test function and every data row. A box or file left by one row therefore
    // never reaches the next.
    void init()
    {
        QVERIFY(start_home());
        make_window();
    }

    // Removes the home made by init(), so every row starts without publishing.conf.
    void cleanup() { end_home(); }

    // OK must write the file with mode 0600, because it holds the password. The CA file beside it
    // keeps its own 0644.
    void ok_writes_the_file_readable_by_its_owner_only()
    {
        // The CA file exists and can be read. OK refuses a CA file that is missing or unreadable,
        // as the "a missing CA file" row shows.
        const QString ca = home->path() + QStringLiteral("/plant-ca.pem");
        QVERIFY(write_file(ca, "-----BEGIN CERTIFICATE-----\n", 0644));
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        QCOMPARE(dlg->windowModality(), Qt::WindowModal);   // the main window waits for it
        // A window-modal dialog is the active modal widget, so input to the main window is blocked
        // while it is open.
        QCOMPARE(QApplication::activeModalWidget(), dlg);
        click_check(dlg->chk_pub_enabled());
        type_into(dlg->txt_pub_host(), QStringLiteral("broker.plant"));
        click_check(dlg->chk_pub_tls());
        QCOMPARE(dlg->txt_pub_port()->value(), 8883);   // the TLS default follows the switch
        type_into(dlg->txt_pub_ca_file(), ca);
        type_into(dlg->txt_pub_user(), QStringLiteral("line3"));
        // A blank and an "=" inside the value check that the "key = value" format still reads the
        // password back unchanged.
        type_into(dlg->txt_pub_password(), QStringLiteral("pa ss=word"));
        type_into(dlg->txt_pub_topic_prefix(), QStringLiteral("plant/line3"));
        type_into(dlg->txt_pub_backlog_days(), QStringLiteral("30"));
        QVERIFY_REACHED(click_button(dlg->x_cmd_ok()));

        QVERIFY(!dlg->isVisible());
        const settings_lines lines = read_lines(conf_path());
        QCOMPARE(lines.value("enabled"), QStringLiteral("yes"));
        QCOMPARE(lines.value("host"), QStringLiteral("broker.plant"));
        QCOMPARE(lines.value("port"), QStringLiteral("8883"));
        QCOMPARE(lines.value("tls"), QStringLiteral("yes"));
        QCOMPARE(lines.value("ca_file"), ca);
        QCOMPARE(lines.value("user"), QStringLiteral("line3"));
        QCOMPARE(lines.value("password"), QStringLiteral("pa ss=word"));
        QCOMPARE(lines.value("client_id"), QString());        // empty: the default
        QCOMPARE(lines.value("topic_prefix"), QStringLiteral("plant/line3"));
        QCOMPARE(lines.value("backlog_days"), QStringLiteral("30"));
        // The file carries a password, so only its owner may read it.
        QCOMPARE(mode_of(conf_path()), 0600);

        // Told where, and how a running logger takes it.
        const QList<shown_box> infos = boxes_of(Tdlg_box::MODE_INFO);
        // Exactly one information box, and it names the path and the reload command.
        QCOMPARE(infos.size(), 1);
        QVERIFY2(infos[0].message.contains(conf_path()), qPrintable(infos[0].message));
        QVERIFY(infos[0].message.contains(QStringLiteral("systemctl --user reload quil-logger")));
        QVERIFY(boxes_of(Tdlg_box::MODE_ERROR).isEmpty());
        // Once the dialog has closed, the main window takes input again.
        QVERIFY(form->isEnabled());

        // Opened again, it shows what is stored.
        dlg = open_from_menu();
        QVERIFY(dlg);
        QVERIFY(dlg->chk_pub_enabled()->isChecked());
        QCOMPARE(dlg->txt_pub_host()->text(), QStringLiteral("broker.plant"));
        QCOMPARE(dlg->txt_pub_port()->value(), 8883);
        QVERIFY(dlg->chk_pub_tls()->isChecked());
        QCOMPARE(dlg->txt_pub_ca_file()->text(), ca);
        QCOMPARE(dlg->txt_pub_password()->text(), QStringLiteral("pa ss=word"));
        // The stored password is shown again, but masked.
        QCOMPARE(dlg->txt_pub_password()->echoMode(), QLineEdit::Password);
        QCOMPARE(dlg->txt_pub_backlog_days()->value(), 30);
        QVERIFY(boxes_of(Tdlg_box::MODE_ERROR).isEmpty());
    }

    void a_hand_written_file_is_shown_and_empty_entries_show_the_defaults()
    {
        // Mode 0644 is accepted here because the file holds no password. The refused-file test
        // shows the same mode refused once a password is present.
        QVERIFY(write_file(conf_path(),
                           "# by hand\nenabled = no\nhost = 10.1.2.3\nport = 1884\nuser = u\n"
                           "client_id = line-3\nbacklog_days = 2\nmax_message_size = 2048\n",
                           0644));   // no password: others may read it
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        QVERIFY(!dlg->chk_pub_enabled()->isChecked());
        QCOMPARE(dlg->txt_pub_host()->text(), QStringLiteral("10.1.2.3"));
        QCOMPARE(dlg->txt_pub_port()->value(), 1884);
        QVERIFY(!dlg->chk_pub_tls()->isChecked());
        // The CA file field is greyed because TLS is off in this file.
        QVERIFY(!dlg->txt_pub_ca_file()->isEnabled());   // TLS files only with TLS
        QCOMPARE(dlg->txt_pub_user()->text(), QStringLiteral("u"));
        QCOMPARE(dlg->txt_pub_client_id()->text(), QStringLiteral("line-3"));
        QCOMPARE(dlg->txt_pub_topic_prefix()->text(), QString());
        // When the prefix is left empty, the placeholder shows the default prefix: "quil/"
        // followed by this machine's host name.
        QCOMPARE(dlg->txt_pub_topic_prefix()->placeholderText(),
                 QStringLiteral("quil/") + QSysInfo::machineHostName());
        QCOMPARE(dlg->txt_pub_backlog_days()->value(), 2);
        // Opening a valid file shows no box at all, neither error nor information.
        QVERIFY(boxes->shown.isEmpty());
        // The largest message, which the form does not show, is kept by OK.
        QVERIFY_REACHED(click_button(dlg->x_cmd_ok()));
        QVERIFY(!dlg->isVisible());
        // The key max_message_size has no field in the form, yet OK writes it back with its stored
        // value.
        QCOMPARE(read_lines(conf_path()).value("max_message_size"), QStringLiteral("2048"));
    }

    // Sparkplug B chosen with the Sparkplug ids: the file says so; the edge
    // node id left empty shows the host name the logger uses; the topic
    // prefix (JSON only) and the ids (Sparkplug only) are greyed by the
    // format; the largest message, which the form does not show, stays.
    void the_sparkplug_format_and_ids_are_written_and_shown_again()
    {
        // The file has no format key, so the combo box starts at JSON (checked below).
        QVERIFY(write_file(conf_path(), "enabled = yes\nhost = 10.1.2.3\nmax_message_size = 2048\n", 0600));
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        QCOMPARE(dlg->cmb_pub_format()->currentText(), QStringLiteral("JSON"));
        QVERIFY(dlg->txt_pub_topic_prefix()->isEnabled());
        QVERIFY(!dlg->txt_pub_group_id()->isEnabled());
        // Item 1 is "Sparkplug B". Choosing it swaps the greyed fields: the topic prefix is greyed
        // and the Sparkplug ids become usable.
        choose_format(dlg->cmb_pub_format(), 1);
        QCOMPARE(dlg->cmb_pub_format()->currentText(), QStringLiteral("Sparkplug B"));
        QVERIFY(!dlg->txt_pub_topic_prefix()->isEnabled());
        QVERIFY(dlg->txt_pub_group_id()->isEnabled());
        // Typing in edge_node_id is left out, so the stored value stays empty (see the next check
        // of the file).
        QCOMPARE(dlg->txt_pub_edge_node_id()->placeholderText(), QSysInfo::machineHostName());
        type_into(dlg->txt_pub_group_id(), QStringLiteral("plant"));
        type_into(dlg->txt_pub_primary_host(), QStringLiteral("scada"));
        QVERIFY_REACHED(click_button(dlg->x_cmd_ok()));
        QVERIFY(!dlg->isVisible());
        QVERIFY(boxes_of(Tdlg_box::MODE_ERROR).isEmpty());
        settings_lines lines = read_lines(conf_path());
        QCOMPARE(lines.value("format"), QStringLiteral("sparkplug"));
        QCOMPARE(lines.value("group_id"), QStringLiteral("plant"));
        QCOMPARE(lines.value("edge_node_id"), QString());   // empty: the host name
        QCOMPARE(lines.value("primary_host"), QStringLiteral("scada"));
        QCOMPARE(lines.value("max_message_size"), QStringLiteral("2048"));

        // Opened again, it shows what is stored; back to JSON, the ids stay
        // in the file for a later switch.
        dlg = open_from_menu();
        QVERIFY(dlg);
        QCOMPARE(dlg->cmb_pub_format()->currentText(), QStringLiteral("Sparkplug B"));
        QCOMPARE(dlg->txt_pub_group_id()->text(), QStringLiteral("plant"));
        QCOMPARE(dlg->txt_pub_primary_host()->text(), QStringLiteral("scada"));
        type_into(dlg->txt_pub_edge_node_id(), QStringLiteral("line3"));
        // Back to item 0, JSON. The edge node id typed just before must still reach the file.
        choose_format(dlg->cmb_pub_format(), 0);
        QVERIFY_REACHED(click_button(dlg->x_cmd_ok()));
        QVERIFY(!dlg->isVisible());
        lines = read_lines(conf_path());
        QCOMPARE(lines.value("format"), QStringLiteral("json"));
        QCOMPARE(lines.value("edge_node_id"), QStringLiteral("line3"));
        // The group id is kept in the file even though the JSON format does not use it.
        QCOMPARE(lines.value("group_id"), QStringLiteral("plant"));
    }

    // A password in a file others may read: told in words, the dialog shows
    // the defaults, and only OK replaces the file.
    void a_refused_file_is_told_and_kept_until_ok()
    {
        // A password in a file others may read. The dialog must refuse to load it.
        const QByteArray text = "enabled = yes\nhost = broker.plant\nuser = u\npassword = secret\n";
        QVERIFY(write_file(conf_path(), text, 0644));
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        const QList<shown_box> errors = boxes_of(Tdlg_box::MODE_ERROR);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].message.contains(conf_path()), qPrintable(errors[0].message));
        QVERIFY(errors[0].message.contains(QStringLiteral("chmod 600")));
        // The error names the file and the chmod to run, but never shows the password itself.
        QVERIFY(!errors[0].message.contains(QStringLiteral("secret")));
        // An empty host means the refused file's values were not loaded and the defaults are
        // shown.
        QCOMPARE(dlg->txt_pub_host()->text(), QString());

        // Escape in a field cancels the dialog, with no separate Cancel click.
        QTest::keyClick(dlg->txt_pub_host(), Qt::Key_Escape);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(bytes_of(conf_path()), text);
        // Cancel left both the bytes and the loose mode as they were.
        QCOMPARE(mode_of(conf_path()), 0644);

        dlg = open_from_menu();
        QVERIFY(dlg);
        // The box list grows across openings within one test. The second opening tells of the
        // refused file again, making two errors in all.
        QCOMPARE(boxes_of(Tdlg_box::MODE_ERROR).size(), 2);
        type_into(dlg->txt_pub_host(), QStringLiteral("broker.plant"));
        QTest::keyClick(dlg->txt_pub_host(), Qt::Key_Return);   // Enter is OK
        QVERIFY(!dlg->isVisible());
        QCOMPARE(read_lines(conf_path()).value("host"), QStringLiteral("broker.plant"));
        // The password is gone because the refused file was never loaded. Only what the form
        // showed is written.
        QCOMPARE(read_lines(conf_path()).value("password"), QString());
        // OK rewrote the file and set the owner-only mode.
        QCOMPARE(mode_of(conf_path()), 0600);
    }

    // Neither Cancel, Escape nor closing the window may create or change the file.
    void cancel_escape_and_close_write_nothing()
    {
        // No file: none is made.
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        type_into(dlg->txt_pub_host(), QStringLiteral("broker.plant"));
        QTest::keyClick(dlg->txt_pub_host(), Qt::Key_Escape);
        QVERIFY(!dlg->isVisible());
        QVERIFY(!QFile::exists(conf_path()));
        QVERIFY(form->isEnabled());

        const QByteArray text = "enabled = no\nhost = old.plant\n";
        QVERIFY(write_file(conf_path(), text, 0600));
        // Pass 0 cancels with the Cancel button; pass 1 closes the dialog as the window frame
        // would.
        for (int way = 0; way < 2; ++way) {
            dlg = open_from_menu();
            QVERIFY(dlg);
            QCOMPARE(dlg->txt_pub_host()->text(), QStringLiteral("old.plant"));   // filled anew
            type_into(dlg->txt_pub_host(), QStringLiteral("new.plant"));
            if (way == 0)
                QVERIFY_REACHED(click_button(dlg->x_cmd_abort()));
            else
                dlg->close();
            QVERIFY(!dlg->isVisible());
            QCOMPARE(bytes_of(conf_path()), text);
        }
        // None of the three ways showed any box.
        QVERIFY(boxes->shown.isEmpty());
    }

    // Each row names the field to spoil, the value typed into it, the caption the error box must
    // quote, and the start of its reason.
    void bad_entries_are_named_and_nothing_typed_is_lost_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("caption");
        // What the box says of the entry before naming the field: why it
        // is refused and what to enter instead.
        QTest::addColumn<QString>("why");
        // An empty host is refused only while publishing is switched on. The test function turns
        // it on before typing.
        QTest::newRow("no host while on") << "txt_pub_host" << "" << "Broker host" << "Invalid data entry.";
        QTest::newRow("a host with a blank") << "txt_pub_host" << "broker plant" << "Broker host"
                                             << "Enter the host name or address alone";
        QTest::newRow("a URL for a host") << "txt_pub_host" << "mqtt://broker" << "Broker host"
                                          << "without \"mqtt://\", a port or a path";
        QTest::newRow("a wildcard in the prefix") << "txt_pub_topic_prefix" << "plant/#" << "Topic prefix"
                                                  << "cannot contain \"+\" or \"#\"";
        QTest::newRow("the broker's own topics") << "txt_pub_topic_prefix" << "$SYS/x" << "Topic prefix"
                                                 << "cannot begin with \"$\"";
        // The test function always types a password. Emptying the user then leaves a password with
        // no user name.
        QTest::newRow("a password without a user") << "txt_pub_user" << "" << "User name"
                                                   << "A password is sent only together with a user name.";
        QTest::newRow("a missing CA file") << "txt_pub_ca_file" << "/nonexistent/ca.pem" << "CA file"
                                           << "The file ca.pem does not exist or cannot be read.";
        // The certificate stays filled while its key is emptied.
        QTest::newRow("a certificate without its key") << "txt_pub_key_file" << "" << "Client key (optional)"
                                                       << "Invalid data entry.";
        // The Sparkplug ids, reached once Sparkplug B is chosen.
        QTest::newRow("levels in the group id") << "txt_pub_group_id" << "plant/line3" << "Sparkplug group id"
                                                << "One topic level of at most 255 bytes: no \"/\", \"+\" or \"#\"";
        // Every topic of the node must fit in a packet, the will's too.
        QTest::newRow("a node id longer than a topic level may be") << "txt_pub_edge_node_id" << QString(256, u'n')
                                                                  << "Edge node id" << "at most 255 bytes";
        QTest::newRow("a wildcard in the node id") << "txt_pub_edge_node_id" << "line+" << "Edge node id"
                                                   << "One topic level";
        QTest::newRow("a wildcard in the host id") << "txt_pub_primary_host" << "#" << "Primary host id (optional)"
                                                   << "One topic level";
    }
    // Fills a valid TLS setup with certificate, key, user and password, then spoils one field per
    // row. OK must refuse it, name it, and keep everything typed.
    void bad_entries_are_named_and_nothing_typed_is_lost()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, caption);
        QFETCH(QString, why);
        // A certificate and key file that exists, so those rows pass unless a row empties one of
        // them.
        const QString pem = home->path() + QStringLiteral("/client.pem");
        QVERIFY(write_file(pem, "x", 0600));
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        click_check(dlg->chk_pub_enabled());
        type_into(dlg->txt_pub_host(), QStringLiteral("broker.plant"));
        // TLS on makes the certificate and key fields usable. The file-buttons test shows them
        // greyed while TLS is off.
        click_check(dlg->chk_pub_tls());
        type_into(dlg->txt_pub_cert_file(), pem);
        type_into(dlg->txt_pub_key_file(), pem);
        type_into(dlg->txt_pub_user(), QStringLiteral("line3"));
        type_into(dlg->txt_pub_password(), QStringLiteral("secret"));
        // The row gives the field by object name.
        auto* bad = find_control<QLineEdit>(dlg, field);
        // The Sparkplug id fields are greyed under JSON, so those rows switch the format first.
        if (!bad->isEnabled())
            choose_format(dlg->cmb_pub_format(), 1);
        QVERIFY(bad->isEnabled());
        type_into(bad, value);
        QVERIFY_REACHED(click_button(dlg->x_cmd_ok()));

        const QList<shown_box> errors = boxes_of(Tdlg_box::MODE_ERROR);
        QCOMPARE(errors.size(), 1);
        // The error quotes the caption, then the value in double quotes, for example: Broker host:
        // "broker plant".
        QVERIFY2(errors[0].message.contains(caption + QStringLiteral(": \"") + value + u'"'),
                 qPrintable(errors[0].message));
        // The message has exactly two lines, split at "\r\n". The reason must be on the first
        // line.
        const QStringList lines = errors[0].message.split(QStringLiteral("\r\n"));
        QVERIFY2(lines.size() == 2 && lines[0].contains(why), qPrintable(errors[0].message));
        // The typed password never appears in the message.
        QVERIFY(!errors[0].message.contains(QStringLiteral("secret")));
        QVERIFY(dlg->isVisible());
        // A refused OK writes no file at all.
        QVERIFY(!QFile::exists(conf_path()));
        // The spoiled value, the password and the certificate path all stay in their fields.
        QCOMPARE(bad->text(), value);
        QCOMPARE(dlg->txt_pub_password()->text(), QStringLiteral("secret"));
        QCOMPARE(dlg->txt_pub_cert_file()->text(), pem);
        QCOMPARE(dlg->focusWidget(), bad);   // where the operator goes on typing
    }

    void the_file_buttons_fill_their_fields()
    {
        const QString cert = home->path() + QStringLiteral("/client.crt");
        QVERIFY(write_file(cert, "-----BEGIN CERTIFICATE-----\n", 0600));
        // Answers the file dialogs shown meanwhile. It returns the certificate path only when the
        // filters offer "*.pem", and an empty answer otherwise, so a dialog without that filter
        // would leave the field empty.
        file_dialog_answers file_dialogs;
        file_dialogs.answer_with = [&](const shown_file_dialog& shown) {
            return shown.filters.join(u' ').contains(QStringLiteral("*.pem")) ? cert : QString();
        };
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        // The button stays greyed until TLS is switched on.
        QVERIFY(!dlg->cmd_pub_cert_select()->isEnabled());
        click_check(dlg->chk_pub_tls());
        QVERIFY_REACHED(click_button(dlg->cmd_pub_cert_select()));
        // One click opens exactly one file dialog, titled with the field's caption.
        QCOMPARE(file_dialogs.shown.size(), 1);
        QCOMPARE(file_dialogs.shown[0].title, QStringLiteral("Client certificate (optional)"));
        QCOMPARE(dlg->txt_pub_cert_file()->text(), cert);
        // The key field is left alone; only the certificate button's own field is filled.
        QCOMPARE(dlg->txt_pub_key_file()->text(), QString());
        QCOMPARE(dlg->cmd_pub_cert_select()->toolTip(), QStringLiteral("Client certificate (optional)"));
    }

    // The values shown are tried, not the stored ones; the answer is told
    // in words below the button.
    void test_connection_tries_the_values_shown()
    {
        test_broker broker;
        QVERIFY2(broker.running(), qPrintable(broker.error()));
        // A listener that takes no MQTT answer, used as the stored port. If the test used the
        // stored values instead of the shown ones, the result would not be "Connected".
        silent_listener nowhere;
        QVERIFY(write_file(conf_path(), "enabled = yes\nhost = 127.0.0.1\nport = " + QByteArray::number(nowhere.port())
                               + "\n", 0600));
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        // Only the port shown in the dialog is changed to the broker's port. The file still names
        // the silent one.
        type_into(dlg->txt_pub_port(), QString::number(broker.port()));
        // Each finished test emits test_shown, so the spy's count tells how many answers have been
        // shown.
        QSignalSpy shown(dlg, &TPublish_setup::test_shown);
        QVERIFY_REACHED(click_button(dlg->cmd_pub_test()));
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 20000);
        const QString expected = QStringLiteral("Connected to the broker 127.0.0.1:%1.").arg(broker.port());
        QCOMPARE(dlg->x_lbl_pub_test_result()->text(), expected);
        QVERIFY(dlg->cmd_pub_test()->isEnabled());
        QVERIFY(dlg->isVisible());   // a test does not close the dialog
        QCOMPARE(read_lines(conf_path()).value("port"), QString::number(nowhere.port()));   // nor store

        // Nothing listening: the host refuses, which is an answer, and the
        // operator is told to check the port and the broker.
        const int free = test_broker::free_port();
        type_into(dlg->txt_pub_port(), QString::number(free));
        QVERIFY_REACHED(click_button(dlg->cmd_pub_test()));
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 20000);
        QCOMPARE(dlg->x_lbl_pub_test_result()->text(),
                 QStringLiteral("127.0.0.1:%1 refused the connection: no broker takes connections at this port. "
                                "Check the port number and that the broker is running.")
                     .arg(free));

        // TLS against the broker's plain port: the port does not speak TLS,
        // not the TLS library's words alone.
        type_into(dlg->txt_pub_port(), QString::number(broker.port()));
        click_check(dlg->chk_pub_tls());
        // A port typed by hand is not replaced by the TLS default when TLS is switched on.
        QCOMPARE(dlg->txt_pub_port()->value(), broker.port());
        QVERIFY_REACHED(click_button(dlg->cmd_pub_test()));
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 3, 20000);
        const QString not_tls = dlg->x_lbl_pub_test_result()->text();
        QVERIFY2(not_tls.startsWith(QStringLiteral("127.0.0.1:%1 does not speak TLS: the port is probably a plain "
                                                   "MQTT port. Switch TLS off, or enter the broker's TLS port "
                                                   "(usually 8883).\n")
                                        .arg(broker.port())),
                 qPrintable(not_tls));
        if (const QByteArray folder = qgetenv("QUIL_SAVE_GRABS"); !folder.isEmpty())
            QVERIFY(dlg->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/publish_setup_not_tls.png")));

        // The answer belongs to the values tried: a changed entry clears it.
        type_into(dlg->txt_pub_user(), QStringLiteral("line3"));
        // Typing a user name cleared the shown answer at once.
        QCOMPARE(dlg->x_lbl_pub_test_result()->text(), QString());
        QVERIFY_REACHED(click_button(dlg->cmd_pub_test()));
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 4, 20000);
        QVERIFY(!dlg->x_lbl_pub_test_result()->text().isEmpty());
        // Switching TLS also counts as a change and clears the answer.
        click_check(dlg->chk_pub_tls());
        QCOMPARE(dlg->x_lbl_pub_test_result()->text(), QString());
        if (const QByteArray folder = qgetenv("QUIL_SAVE_GRABS"); !folder.isEmpty())
            QVERIFY(dlg->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/publish_setup_tested.png")));
    }

    // While the broker is silent the window works: the button is greyed, the
    // cursor busy, the progress text shown and the fields take typing.
    void the_window_keeps_working_during_a_test()
    {
        // The port accepts but never answers, so the test stays busy until it gives up.
        silent_listener nowhere;
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        type_into(dlg->txt_pub_host(), QStringLiteral("127.0.0.1"));
        type_into(dlg->txt_pub_port(), QString::number(nowhere.port()));
        QSignalSpy shown(dlg, &TPublish_setup::test_shown);
        QVERIFY_REACHED(click_button(dlg->cmd_pub_test()));
        // Right after the click, the test has started and not ended: the button is greyed, the
        // cursor busy, and the progress text shown.
        QVERIFY(!dlg->cmd_pub_test()->isEnabled());
        QCOMPARE(dlg->cursor().shape(), Qt::BusyCursor);
        QCOMPARE(dlg->x_lbl_pub_test_result()->text(),
                 QStringLiteral("Testing the connection to 127.0.0.1:%1 ...").arg(nowhere.port()));
        // Typing still reaches the fields while the test waits.
        type_into(dlg->txt_pub_user(), QStringLiteral("typed meanwhile"));
        QCOMPARE(dlg->txt_pub_user()->text(), QStringLiteral("typed meanwhile"));
        // No answer has been shown yet, so the typing above happened during the test.
        QCOMPARE(shown.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 20000);
        QVERIFY(dlg->cmd_pub_test()->isEnabled());
        QCOMPARE(dlg->cursor().shape(), Qt::ArrowCursor);
        // The reason after the colon comes from the connection attempt and may vary, so only the
        // start is compared.
        QVERIFY2(dlg->x_lbl_pub_test_result()->text().startsWith(
                     QStringLiteral("No answer from 127.0.0.1:%1: ").arg(nowhere.port())),
                 qPrintable(dlg->x_lbl_pub_test_result()->text()));
    }

    // Each row feeds probe_result_text an outcome and a detail, and expects the exact text for the
    // address "b.plant:8883" and the host "b.plant".
    void the_outcomes_are_told_in_words_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("text");
        // The outcome is stored as int because the data column is typed int. It is cast back in
        // the test function.
        const auto row = [](const char* name, probe_outcome_t o, const char* detail, const char* text) {
            QTest::newRow(name) << int(o) << QString::fromLatin1(detail) << QString::fromLatin1(text);
        };
        row("connected", probe_outcome_t::connected, "", "Connected to the broker b.plant:8883.");
        row("bad login", probe_outcome_t::bad_login, "x",
            "The broker b.plant:8883 refused the connection: bad user name or password.");
        row("not authorised", probe_outcome_t::not_authorised, "x",
            "The broker b.plant:8883 refused the connection: not authorised. Check the user name and the password.");
        row("no answer", probe_outcome_t::no_answer, "Connection timed out",
            "No answer from b.plant:8883: Connection timed out.");
        row("refused", probe_outcome_t::refused, "Connection refused",
            "b.plant:8883 refused the connection: no broker takes connections at this port. "
            "Check the port number and that the broker is running.");
        // For "not TLS" and "not trusted", the detail follows the explanation on its own line
        // after "\r\n". The other rows put it inside the sentence or leave it out.
        row("not TLS", probe_outcome_t::not_tls, "unexpected eof while reading",
            "b.plant:8883 does not speak TLS: the port is probably a plain MQTT port. Switch TLS off, or enter "
            "the broker's TLS port (usually 8883).\r\nunexpected eof while reading");
        // "Host not found" names the host alone, without the port.
        row("host not found", probe_outcome_t::host_not_found, "Name or service not known",
            "Host not found: b.plant (Name or service not known).");
        row("not trusted", probe_outcome_t::cert_not_trusted, "certificate verify failed",
            "The certificate of b.plant:8883 is not trusted: it must be signed by an authority of the CA file "
            "and name the host.\r\ncertificate verify failed");
        row("other", probe_outcome_t::failed, "wrong version number",
            "The connection to b.plant:8883 failed: wrong version number");
    }
    void the_outcomes_are_told_in_words()
    {
        QFETCH(int, outcome);
        QFETCH(QString, detail);
        QFETCH(QString, text);
        // Builds the result from the row's outcome and detail.
        const t_probe_result r{probe_outcome_t(outcome), detail};
        QCOMPARE(probe_result_text(r, QStringLiteral("b.plant:8883"), QStringLiteral("b.plant")), text);
    }

    // Every text of the dialog and its menu item comes from the texts in
    // use; a pack made before the dialog existed leaves its rows empty, and
    // they show the built-in English texts.
    void the_texts_come_from_the_language_pack()
    {
        const QString pack = home->path() + QStringLiteral("/Test_lang.lngpack");
        text_set texts = sample_pack_texts(QStringLiteral("T"));
        // Rows 22 and 24 are the device dialog's OK and Cancel texts, which this dialog shares
        // (see the checks of its buttons below).
        texts[22] = QStringLiteral("Gut");
        texts[24] = QStringLiteral("Lieber nicht");
        texts[124] = QStringLiteral("Ver\u00f6ffentlichen...");
        texts[125] = QStringLiteral("Ver\u00f6ffentlichen");
        texts[126] = QStringLiteral("Jeden Messwert ver\u00f6ffentlichen");
        texts[127] = QStringLiteral("Broker");
        // A "|" in a pack text is shown as "\r\n" in the tooltip, as the check of the TLS tooltip
        // shows.
        texts[130] = QStringLiteral("Der Hostname wird gepr\u00fcft.|Immer.");
        texts[139] = QStringLiteral("Verbindung testen");
        QVERIFY(write_bytes(pack, pack_bytes(pack_lines(texts))));
        // Loading the pack is not enough: set_captions must run for the window to show the new
        // texts.
        QVERIFY(read_lng_file(pack));
        form->set_captions();
        // The "&" of the keyboard shortcut is removed before comparing the menu text.
        QCOMPARE(find_control<QAction>(form.get(), "menm_publish")->text().remove(u'&'), QStringLiteral("Ver\u00f6ffentlichen..."));
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Ver\u00f6ffentlichen"));
        QCOMPARE(dlg->chk_pub_enabled()->text(), QStringLiteral("Jeden Messwert ver\u00f6ffentlichen"));
        QCOMPARE(find_control<QLabel>(dlg, "lbl_pub_host")->text(), QStringLiteral("Broker"));
        // Row 128 keeps what sample_pack_texts put there, so the port label must show that sample
        // text.
        QCOMPARE(find_control<QLabel>(dlg, "lbl_pub_port")->text(), texts[128]);
        QCOMPARE(dlg->chk_pub_tls()->toolTip(), QStringLiteral("Der Hostname wird gepr\u00fcft.\r\nImmer."));
        QCOMPARE(dlg->cmd_pub_test()->text(), QStringLiteral("Verbindung testen"));
        QCOMPARE(dlg->x_cmd_ok()->text(), QStringLiteral("Gut"));   // the device dialog's OK
        QCOMPARE(dlg->x_cmd_abort()->text(), QStringLiteral("Lieber nicht"));
        QVERIFY_REACHED(click_button(dlg->x_cmd_abort()));

        // Rows 124 to 141 emptied stand for a pack made before the dialog's rows existed. Each
        // empty row must fall back to the built-in English text.
        for (int row = 124; row <= 141; ++row)
            texts[row].clear();
        QVERIFY(write_bytes(pack, pack_bytes(pack_lines(texts))));
        QVERIFY(read_lng_file(pack));
        form->set_captions();
        QCOMPARE(find_control<QAction>(form.get(), "menm_publish")->text().remove(u'&'), QStringLiteral("Publishing..."));
        dlg = open_from_menu();
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Publishing"));
        QCOMPARE(find_control<QLabel>(dlg, "lbl_pub_backlog_days")->text(), QStringLiteral("Days to publish after an outage"));
        QCOMPARE(dlg->cmd_pub_test()->text(), QStringLiteral("Test connection"));
        // The TLS tooltip also falls back to English.
        QVERIFY(dlg->chk_pub_tls()->toolTip().contains(QStringLiteral("host name is verified")));
    }

    // Captions not cut, Tab in reading order, Enter on OK and Escape on
    // Cancel as in the other dialogs. With QUIL_SAVE_GRABS=<folder> the
    // dialog's picture is saved there to be looked at.
    void the_layout_reads_in_order()
    {
        TPublish_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        // TLS on makes the certificate and key fields and their buttons usable. Greyed widgets
        // take no focus, and the expected Tab order includes them.
        click_check(dlg->chk_pub_tls());
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        // Labels whose names start with "x" are left out. Every other visible label must be at
        // least as wide as its size hint, so no caption is cut.
        const auto labels = dlg->findChildren<QLabel*>();
        for (const QLabel* l : labels)
            if (!l->objectName().startsWith(u'x') && l->isVisible())
                QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->objectName()));
        // OK is the default button. The test button is not auto-default, so Enter with focus on it
        // still presses OK instead of starting a test.
        QVERIFY(dlg->x_cmd_ok()->isDefault());
        QVERIFY(!dlg->cmd_pub_test()->autoDefault());

        const QStringList order = {"chk_pub_enabled", "txt_pub_host", "txt_pub_port", "chk_pub_tls",
                                   "txt_pub_ca_file", "cmd_pub_ca_select", "txt_pub_cert_file",
                                   "cmd_pub_cert_select", "txt_pub_key_file", "cmd_pub_key_select",
                                   "txt_pub_user", "txt_pub_password", "txt_pub_client_id",
                                   "txt_pub_topic_prefix", "txt_pub_backlog_days", "cmb_pub_format",
                                   "cmd_pub_test", "x_cmd_ok",
                                   "x_cmd_abort"};
        // The walk starts at the first field in the order. Each step records the focus, then
        // presses Tab.
        dlg->chk_pub_enabled()->setFocus();
        QStringList seen;
        for (int i = 0; i < order.size(); ++i) {
            QWidget* w = QApplication::focusWidget();
            // A spin box's focus sits in its line edit.
            while (w && w->parentWidget() && qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                w = w->parentWidget();
            seen << (w ? w->objectName() : QStringLiteral("(none)"));
            // Tab is sent to the widget that really holds focus, the spin box's inner line edit,
            // not to the spin box recorded above.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // The Sparkplug ids are missing from this order because they are greyed under JSON.
        QCOMPARE(seen, order);
        // With Sparkplug B the ids follow the format (and the prefix is passed).
        choose_format(dlg->cmb_pub_format(), 1);
        const QStringList sparkplug_order = {"cmb_pub_format", "txt_pub_group_id", "txt_pub_edge_node_id",
                                             "txt_pub_primary_host", "cmd_pub_test"};
        seen.clear();
        for (int i = 0; i < sparkplug_order.size(); ++i) {
            // None of these widgets is a spin box, so the focus widget's own name is recorded.
            seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("(none)"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(seen, sparkplug_order);

        // Saved only when QUIL_SAVE_GRABS names a folder.
        if (const QByteArray folder = qgetenv("QUIL_SAVE_GRABS"); !folder.isEmpty())
            QVERIFY(dlg->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/publish_setup.png")));
    }
};

// QTEST_MAIN creates the application and runs every private slot in order. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(test_publish_setup)
#include "test_publish_setup.moc"
