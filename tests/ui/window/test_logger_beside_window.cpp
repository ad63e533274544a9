// The window and a running quil-logger on one settings folder, as an operator
// has them: a device renamed, added, switched and removed in the window
// reaches the logger when it is told to reload (SIGHUP), without closing the
// window; a damaged settings file that the logger found is left for the
// window, which sets it aside and tells the operator; and a log folder the
// logger cannot write (a full disk) shows on the window's device panel with
// the system's words, while the logger keeps the lines it holds at its stop
// and puts them into the day log at its next start.

#include "box_answers.h"
#include "devices/dlg_setup.h"
#include "operator_steps.h"
#include "window/main_form.h"

#include "files/settings_file.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "files/log_file_name.h"
#include "support/find_control.h"
#include "support/logger_process.h"
#include "support/sim_process.h"
#include "support/small_file_system.h"
#include "support/start_folder.h"
#include "support/temp_data_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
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

    // The logger polls a device into a log folder on a small disk that then
    // fills. The window beside it, which follows that log, shows the error
    // picture on the device's panel, its hint naming the logger and the
    // system's words; the logger's journal says the same. Stopped, the
    // logger keeps the lines it holds in a file it names; started again with
    // room on the disk, it puts them into the day log, in order, none twice.
    void a_log_the_logger_cannot_write_shows_on_the_panel_and_its_lines_are_kept()
    {
        if (logger_process::executable().isEmpty() || sim_process::executable().empty())
            QSKIP("quil-logger or quil-sim was not built");
        const QString logs = home->path() + QStringLiteral("/logs");
        small_file_system fs(logs, 1 << 20);
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        sim_process sim((cfg() + QStringLiteral("/ports/COM%1").arg(COM)).toStdString(),
                        {"--addr", "1", "--serial", "LOG"});
        QVERIFY2(sim.ready(), sim.error().c_str());
        common_setup.dev_conn[0] = device("Dryer", 0, logs);
        common_setup.dev_conn[0].log_active = true;
        QVERIFY(save_text_file(settings_path(), settings_to_text({}, u'.')));
        common_setup = t_common_setup{};
        const QString day_log = QDir(logs).filePath(log_file_base_name(QStringLiteral("Dryer"), QStringLiteral("LOG-1"),
                                                                       QDate::currentDate()));

        auto logger = std::make_unique<logger_process>(home->path(), start->path());
        QVERIFY2(wait_for([&] { return QFileInfo(day_log).size() >= 10 * 26; }, 30s),
                 qPrintable(logger->out() + logger->err()));

        box_answers boxes;
        auto form = std::make_unique<TMainForm>();
        QVERIFY(form->FormCreate());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto* note = find_control<QLabel>(form.get(), QStringLiteral("x_lbl_dev1_note"));
        auto* ok = find_control<QWidget>(form.get(), QStringLiteral("img_dev1_ok"));
        auto* err = find_control<QWidget>(form.get(), QStringLiteral("img_dev1_err"));
        QVERIFY(note && ok && err);
        QVERIFY2(wait_for([&] { return ok->isVisible() && note->text().contains(QStringLiteral("quil-logger")); }, 30s),
                 qPrintable(note->text()));

        // The disk fills up.
        {
            QFile filler(logs + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush())
                ;
        }
        const QString full = QStringLiteral("No space left on device");
        QVERIFY2(wait_for([&] { return logger->err().contains(QStringLiteral("cannot be written")); }, 30s),
                 qPrintable(logger->err()));
        QVERIFY2(logger->err().contains(QStringLiteral(": ") + full), qPrintable(logger->err()));
        QVERIFY2(!logger->err().contains(QStringLiteral("Unknown error")), qPrintable(logger->err()));
        QVERIFY2(wait_for([&] { return err->isVisible(); }, 10s), qPrintable(ok->toolTip()));
        QVERIFY(!ok->isVisible());
        QVERIFY2(err->toolTip().contains(QStringLiteral("quil-logger (process %1)").arg(logger->pid())),
                 qPrintable(err->toolTip()));
        QVERIFY2(err->toolTip().contains(QDir::toNativeSeparators(day_log) + QStringLiteral(": ") + full),
                 qPrintable(err->toolTip()));
        // The panel's notes (the holder, the folder that fills) stay whole.
        QTest::qWait(100);
        auto* panel = find_control<QWidget>(form.get(), QStringLiteral("pnl_dev_1"));
        QVERIFY(panel);
        QVERIFY2(note->y() + note->heightForWidth(note->width()) <= panel->height() - 4,
                 qPrintable(QStringLiteral("%1: %2 + %3 > %4 - 4")
                                .arg(note->text())
                                .arg(note->y())
                                .arg(note->heightForWidth(note->width()))
                                .arg(panel->height())));
        if (const QByteArray folder = qgetenv("QUIL_SAVE_GRABS"); !folder.isEmpty())
            QVERIFY(form->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/log_not_written.png")));
        form.reset();   // the window lets go, the logger keeps the port

        // A few seconds of lines wait in the logger's memory.
        QTest::qWait(3000);
        const qint64 written = QFileInfo(day_log).size();
        logger->signal(SIGTERM);
        QCOMPARE(logger->wait(30000), 0);
        const QString said = logger->err();
        const QRegularExpression kept_line(
            QStringLiteral("device 1 \"Dryer\": (\\d+) log lines could not be written to %1 \\(.*%2\\); they are "
                           "kept in (.+) and put into the day log at the next start")
                .arg(QRegularExpression::escape(QDir::toNativeSeparators(day_log)), full));
        const QRegularExpressionMatch m = kept_line.match(said);
        QVERIFY2(m.hasMatch(), qPrintable(said));
        const int kept_lines = m.captured(1).toInt();
        QVERIFY(kept_lines >= 10);
        const QString kept_file = m.captured(2);
        QVERIFY2(kept_file.startsWith(home->path() + QStringLiteral("/state/")), qPrintable(kept_file));
        QByteArray kept;
        {
            QFile f(kept_file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            kept = f.readAll();
        }
        const QByteArray header = "# " + QFile::encodeName(day_log) + '\n';
        QVERIFY(kept.startsWith(header));
        QCOMPARE(kept.size() - header.size(), qsizetype(kept_lines) * 26);

        // Room again: the next start puts the lines into the day log.
        QVERIFY(QFile::remove(logs + QStringLiteral("/filler")));
        logger = std::make_unique<logger_process>(home->path(), start->path());
        QVERIFY2(wait_for([&] { return logger->out().contains(QStringLiteral(" started, settings ")); }, 20s),
                 qPrintable(logger->err()));
        QVERIFY2(logger->out().contains(QStringLiteral("%1 log lines kept in %2 at the last stop put into %3")
                                            .arg(kept_lines)
                                            .arg(kept_file, QDir::toNativeSeparators(day_log))),
                 qPrintable(logger->out() + logger->err()));
        QVERIFY(!QFile::exists(kept_file));
        logger->signal(SIGTERM);
        QCOMPARE(logger->wait(30000), 0);
        QFile f(day_log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QCOMPARE(text.mid(written, kept.size() - header.size()), kept.mid(header.size()));
        // Whole lines, slots rising, none twice.
        QCOMPARE(text.size() % 26, 0);
        int previous = -1;
        for (qsizetype at = 0; at < text.size(); at += 26) {
            const int slot = text.mid(at, 5).toInt(nullptr, 16);
            QVERIFY2(slot > previous, qPrintable(QStringLiteral("line %1: slot %2 after %3").arg(at / 26).arg(slot).arg(previous)));
            previous = slot;
        }
        QCOMPARE(sim.stop(), 0);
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
