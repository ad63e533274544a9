// The window and a running quil-logger on one settings folder, as an operator
// has them: a device renamed, added, switched and removed in the window
// reaches the logger when it is told to reload (SIGHUP), without closing the
// window; and a damaged settings file that the logger found is left for the
// window, which sets it aside and tells the operator.

#include "box_answers.h"
#include "dlg_setup.h"
#include "main_form.h"
#include "operator_steps.h"

#include "files/settings_file.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "support/logger_process.h"
#include "support/start_folder.h"
#include "support/temp_data_home.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int COM = 1;

t_dev_conn device(const char* tag, int addr, const QString& logs)
{
    t_dev_conn c;
    c.active = true;
    c.log_active = false;   // nothing is polled until the operator switches it on
    c.addr = addr;
    c.com_num = COM;
    c.baud_idx = 4;
    c.use_usb = false;
    c.tag = QString::fromLatin1(tag);
    c.log_dir = logs;
    return c;
}

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < give_up)
        QTest::qWait(50);
    return done();
}

}

class test_logger_beside_window : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<start_folder> start;

    QString cfg() const { return home->path() + QStringLiteral("/Dravik/Quil_Cfg"); }
    QString settings_path() const { return cfg() + QStringLiteral("/DODureva.cfg"); }

    static void type_into(QLineEdit* field, const QString& text)
    {
        QVERIFY2(field->isVisible() && field->isEnabled(), qPrintable(field->objectName()));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    // Tells the logger to read the settings again and waits for its answer;
    // returns what it wrote since `from` characters of its output.
    static QString reload(logger_process& logger, qsizetype& from)
    {
        logger.signal(SIGHUP);
        const bool answered = wait_for(
            [&] { return logger.out().mid(from).contains(QStringLiteral("settings read again")); }, 20s);
        const QString said = logger.out().mid(from);
        from = logger.out().size();
        if (!answered)
            qWarning("no answer to the reload: %s", qPrintable(said + logger.err()));
        return said;
    }

private slots:
    void initTestCase() { quiet_offscreen_popups(); }

    void init()
    {
        common_setup = t_common_setup{};
        home = std::make_unique<temp_data_home>();
        start = std::make_unique<start_folder>();
        reset_texts();
        QVERIFY(QDir().mkpath(cfg() + QStringLiteral("/ports")));
    }

    void cleanup()
    {
        start.reset();
        home.reset();
        common_setup = t_common_setup{};
    }

    // Each change of the device list is in the settings file when the dialog
    // or the menu command is done: the logger, reloaded, says what changed.
    void device_changes_reach_a_running_logger_on_reload()
    {
        if (logger_process::executable().isEmpty())
            QSKIP("quil-logger was not built");
        const QString logs = home->path() + QStringLiteral("/logs");
        common_setup.dev_conn[0] = device("Dryer A", 0, logs);
        common_setup.dev_conn[1] = device("Dryer B", 1, logs);
        QVERIFY(save_text_file(settings_path(), settings_to_text({}, u'.')));
        common_setup = t_common_setup{};

        TMainForm form;
        TDlg_setup device_dialog(&form);
        form.set_device_dialog(&device_dialog);
        box_answers boxes;
        QVERIFY(form.FormCreate());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        logger_process logger(home->path(), start->path());
        QVERIFY(logger.started());
        QVERIFY2(wait_for([&] { return logger.out().contains(QStringLiteral(" started, settings ")); }, 20s),
                 qPrintable(logger.err()));
        QVERIFY(logger.out().contains(QStringLiteral("device 1 \"Dryer A\": acquisition off")));
        qsizetype from = logger.out().size();

        // Renamed in the device dialog.
        reach_result r = run_command(form, QStringLiteral("x_menm_dev_edit_1"));
        QVERIFY2(r, r.reason());
        QTRY_VERIFY(device_dialog.isVisible());
        type_into(device_dialog.txt_dev_desc(), QStringLiteral("Kiln A"));
        r = click_button(device_dialog.cmd_ok());
        QVERIFY2(r, r.reason());
        QVERIFY(!device_dialog.isVisible());
        QString said = reload(logger, from);
        QVERIFY2(said.contains(QStringLiteral("device 1 \"Dryer A\": removed or changed")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("device 1 \"Kiln A\": added")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("settings read again: 1 devices continue, 1 new")), qPrintable(said));

        // Cancel stores nothing: the logger finds nothing changed.
        r = run_command(form, QStringLiteral("x_menm_dev_edit_2"));
        QVERIFY2(r, r.reason());
        QTRY_VERIFY(device_dialog.isVisible());
        type_into(device_dialog.txt_dev_desc(), QStringLiteral("Never stored"));
        r = click_button(device_dialog.cmd_abort());
        QVERIFY2(r, r.reason());
        said = reload(logger, from);
        QVERIFY2(said.contains(QStringLiteral("settings read again: 2 devices continue, 0 new")), qPrintable(said));

        // A new device from the tool bar.
        r = run_command(form, QStringLiteral("tcmd_new_dev"));
        QVERIFY2(r, r.reason());
        QTRY_VERIFY(device_dialog.isVisible());
        type_into(device_dialog.txt_dev_desc(), QStringLiteral("Dryer C"));
        r = click_button(device_dialog.cmd_ok());
        QVERIFY2(r, r.reason());
        QVERIFY(!device_dialog.isVisible());
        said = reload(logger, from);
        QVERIFY2(said.contains(QStringLiteral("device 3 \"Dryer C\": added")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("settings read again: 2 devices continue, 1 new")), qPrintable(said));

        // Acquisition of the second device switched on from the device menu.
        r = run_command(form, QStringLiteral("x_menm_act_2"));
        QVERIFY2(r, r.reason());
        QVERIFY(common_setup.dev_conn[1].log_active);
        said = reload(logger, from);
        QVERIFY2(said.contains(QStringLiteral("device 2 \"Dryer B\": acquisition on")), qPrintable(said));

        // The first device removed (the question answered Yes): the others move up.
        boxes.answer_next(Tdlg_box::ANSWER_YES);
        r = run_command(form, QStringLiteral("x_menm_dev_del_1"));
        QVERIFY2(r, r.reason());
        QTRY_VERIFY(!common_setup.dev_conn[2].active);
        said = reload(logger, from);
        QVERIFY2(said.contains(QStringLiteral("device 1 \"Kiln A\": removed or changed")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("device 2 \"Dryer B\": continues as device 1")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("device 3 \"Dryer C\": continues as device 2")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("settings read again: 2 devices continue, 0 new")), qPrintable(said));

        logger.signal(SIGTERM);
        QCOMPARE(logger.wait(30000), 0);
    }

    // The logger on a damaged settings file names it and what is wrong, and
    // leaves it where it is; the window, started next, sets it aside and
    // tells the operator.
    void a_damaged_settings_file_is_left_by_the_logger_and_told_by_the_window()
    {
        if (logger_process::executable().isEmpty())
            QSKIP("quil-logger was not built");
        QVERIFY(QDir().mkpath(cfg()));
        QByteArray bytes = encode_text_file(QStringLiteral("1|2|0|0|1|1|||||||||||0|1|1|17|3|0|0|Dryer|/logs|"));
        bytes[0] = '7';   // the checksum no longer matches
        {
            QFile file(settings_path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }

        logger_process logger(home->path(), start->path());
        QVERIFY(logger.started());
        QVERIFY2(wait_for([&] { return logger.out().contains(QStringLiteral(" started, settings ")); }, 20s),
                 qPrintable(logger.err()));
        logger.signal(SIGTERM);
        QCOMPARE(logger.wait(30000), 0);
        const QString err = logger.err();
        QVERIFY2(err.contains(QStringLiteral("settings file %1 is damaged (the checksum does not match the text")
                                  .arg(settings_path())),
                 qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("left for quil-config")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("no device to log until the settings are read again")), qPrintable(err));
        // The file is where it was, as it was.
        QVERIFY(!QFile::exists(settings_path() + QStringLiteral(".damaged")));
        {
            QFile file(settings_path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
        }

        box_answers boxes;
        {
            TMainForm form;
            QVERIFY(form.FormCreate());
            const QString text = get_msg_text(MSG_CFG_FILE_DAMAGED)
                                     .arg(QStringLiteral("DODureva.cfg"),
                                          QDir::toNativeSeparators(settings_path() + QStringLiteral(".damaged")));
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown[0].message, text);
            QFile kept(settings_path() + QStringLiteral(".damaged"));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), bytes);
        }
    }
};

QTEST_MAIN(test_logger_beside_window)
#include "test_logger_beside_window.moc"
