// The Log files dialog on the shown main window: reached from the devices
// menu, OK writing logging.conf (read back here as plain "key = value" lines)
// that the window takes at once, an entry the file cannot hold refused with
// the rule and the file untouched, a file that cannot be used told and kept
// by Cancel; the device panel's warning of a log folder that fills, on a
// small file system whose forecast crosses the warning days, one whole line
// with its figures in the hint; and the upkeep's work, done at once for a
// device moved to a folder of old days and shown in the dialog.

#include "settings_dialog_fixture.h"

#include "devices/device_panel.h"
#include "devices/dlg_setup.h"
#include "dialogs/dlg_box.h"
#include "publishing/logging_setup.h"
#include "window/main_form.h"

#include "comm/port_hold.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "support/find_control.h"
#include "support/shared_records.h"
#include "support/small_file_system.h"
#include "support/temp_data_home.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A full day's log of one device, the growth the forecast assumes until it
// has measured: 432,000 lines of 26 bytes.
constexpr double FULL_DAY_BYTES = 432000.0 * 26;

} // namespace

class test_logging_setup : public settings_dialog_fixture {
    Q_OBJECT

    QString conf_path() const { return settings_folder() + QStringLiteral("/logging.conf"); }

    TLogging_setup* open_from_menu() { return open_dialog_from_menu<TLogging_setup>("menm_logging"); }

    // Sets warn_days through the dialog as the operator does.
    void set_warn_days(int days)
    {
        TLogging_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        type_into(dlg->txt_log_warn_days(), QString::number(days));
        QVERIFY_REACHED(click_button(dlg->x_cmd_ok()));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(read_lines(conf_path()).value("warn_days"), QString::number(days));
    }

private slots:
    void initTestCase() { quiet_offscreen_popups(); }

    void init() { QVERIFY(start_home()); }

    void cleanup() { end_home(); }

    void ok_writes_the_file_the_logger_reads()
    {
        make_window();
        TLogging_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        QCOMPARE(dlg->windowModality(), Qt::WindowModal);
        // No file yet: the defaults, compression off with its days greyed.
        QCOMPARE(dlg->txt_log_warn_days()->value(), 14);
        QVERIFY(!dlg->chk_log_compress()->isChecked());
        QVERIFY(!dlg->txt_log_compress_after_days()->isEnabled());
        QCOMPARE(dlg->txt_log_keep_days()->value(), 0);
        QCOMPARE(dlg->txt_log_max_folder_mb()->value(), 0);

        type_into(dlg->txt_log_warn_days(), QStringLiteral("30"));
        click_check(dlg->chk_log_compress());
        QVERIFY(dlg->txt_log_compress_after_days()->isEnabled());
        type_into(dlg->txt_log_compress_after_days(), QStringLiteral("10"));
        type_into(dlg->txt_log_keep_days(), QStringLiteral("400"));
        type_into(dlg->txt_log_max_folder_mb(), QStringLiteral("20000"));
        QVERIFY_REACHED(click_button(dlg->x_cmd_ok()));

        QVERIFY(!dlg->isVisible());
        const settings_lines lines = read_lines(conf_path());
        QCOMPARE(lines.value("warn_days"), QStringLiteral("30"));
        QCOMPARE(lines.value("compress"), QStringLiteral("yes"));
        QCOMPARE(lines.value("compress_after_days"), QStringLiteral("10"));
        QCOMPARE(lines.value("keep_days"), QStringLiteral("400"));
        QCOMPARE(lines.value("max_folder_mb"), QStringLiteral("20000"));
        // Written in one step: no temporary file is left beside it.
        QCOMPARE(QDir(QFileInfo(conf_path()).path()).entryList({QStringLiteral("logging.conf*")}, QDir::Files),
                 QStringList{QStringLiteral("logging.conf")});
        const QList<shown_box> infos = boxes_of(Tdlg_box::MODE_INFO);
        QCOMPARE(infos.size(), 1);
        QVERIFY2(infos[0].message.contains(conf_path()), qPrintable(infos[0].message));
        QVERIFY(infos[0].message.contains(QStringLiteral("systemctl --user reload quil-logger")));
        QVERIFY(boxes_of(Tdlg_box::MODE_ERROR).isEmpty());
        QVERIFY(form->isEnabled());

        // Opened again, it shows what is stored.
        dlg = open_from_menu();
        QVERIFY(dlg);
        QCOMPARE(dlg->txt_log_warn_days()->value(), 30);
        QVERIFY(dlg->chk_log_compress()->isChecked());
        QCOMPARE(dlg->txt_log_compress_after_days()->value(), 10);
        QCOMPARE(dlg->txt_log_keep_days()->value(), 400);
        QCOMPARE(dlg->txt_log_max_folder_mb()->value(), 20000);
        if (const QByteArray folder = qgetenv("QUIL_SAVE_GRABS"); !folder.isEmpty())
            QVERIFY(dlg->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/logging_setup.png")));
        QVERIFY_REACHED(click_button(dlg->x_cmd_abort()));
    }

    void a_value_the_file_cannot_hold_is_refused_and_nothing_is_written()
    {
        const QByteArray by_hand = "# by hand\nwarn_days = 7\nkeep_days = 90\n";
        QVERIFY(write_file(conf_path(), by_hand));
        make_window();
        TLogging_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        QCOMPARE(dlg->txt_log_warn_days()->value(), 7);
        QCOMPARE(dlg->txt_log_keep_days()->value(), 90);
        // One day kept would remove yesterday's log, which is never removed.
        type_into(dlg->txt_log_keep_days(), QStringLiteral("1"));
        QVERIFY_REACHED(click_button(dlg->x_cmd_ok()));
        const QList<shown_box> errors = boxes_of(Tdlg_box::MODE_ERROR);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].message.contains(QStringLiteral("Days of logs kept per device")), qPrintable(errors[0].message));
        QVERIFY(errors[0].message.contains(QStringLiteral("\"1\"")));
        // What is allowed, not only that this is not.
        QVERIFY2(errors[0].message.startsWith(QStringLiteral("Keep 0 days (all days are kept) or 2 or more: today's "
                                                             "and yesterday's logs are never removed.")),
                 qPrintable(errors[0].message));
        QVERIFY(dlg->isVisible());   // everything typed stays
        QCOMPARE(dlg->txt_log_keep_days()->value(), 1);
        QCOMPARE(bytes_of(conf_path()), by_hand);
        QVERIFY_REACHED(click_button(dlg->x_cmd_abort()));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(bytes_of(conf_path()), by_hand);
    }

    void a_file_that_cannot_be_used_is_told_and_cancel_keeps_it()
    {
        const QByteArray damaged = "warn_days = soon\n";
        QVERIFY(write_file(conf_path(), damaged));
        make_window();
        TLogging_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        const QList<shown_box> errors = boxes_of(Tdlg_box::MODE_ERROR);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].message.contains(QStringLiteral("warn_days = soon")), qPrintable(errors[0].message));
        QCOMPARE(dlg->txt_log_warn_days()->value(), 14);
        QTest::keyClick(dlg, Qt::Key_Escape);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(bytes_of(conf_path()), damaged);
    }

    // A device logs into a file system of 48 MiB: until its growth has been
    // measured the forecast counts a full day's log a day. The panel warns
    // in one short line, the figures and what to do in its hint, once a
    // filler brings the days left under warn_days, and no longer when
    // warn_days (set in the dialog, taken by the window at once) is under the
    // days left, nor when the settings keep the folder's logs under a size
    // that fits. Beside the note of a port another program holds, the panel
    // shows both notes whole.
    void the_panel_warns_when_the_log_folder_fills()
    {
        const QString logs = home->path() + QStringLiteral("/logs");
        small_file_system fs(logs, 48 << 20);
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        t_dev_conn& dev = common_setup.dev_conn[0];
        dev.active = true;
        dev.log_active = true;
        dev.addr = 1;
        dev.tag = QStringLiteral("Dryer 1");
        dev.log_dir = logs;
        make_window();
        set_warn_days(3);

        auto* note = find_control<QLabel>(form.get(), QStringLiteral("x_lbl_dev1_note"));
        QVERIFY(note);
        const auto days_left = [&] {
            return int(double(QStorageInfo(logs).bytesAvailable()) / FULL_DAY_BYTES);
        };
        QVERIFY(days_left() >= 3);   // 48 MiB last four days
        form->Timer1Timer();
        QVERIFY2(note->isHidden(), qPrintable(note->toolTip()));

        QVERIFY(write_file(logs + QStringLiteral("/filler"), QByteArray(20 << 20, 'x')));
        const int left = days_left();
        QCOMPARE(left, 2);
        form->Timer1Timer();
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(), QStringLiteral("Log folder full in about 2 days"));
        const QString hint = note->toolTip();
        QVERIFY2(hint.startsWith(note->text() + u'\n'), qPrintable(hint));
        const double free_mb = double(QStorageInfo(logs).bytesAvailable()) / 1e6;
        QVERIFY2(hint.contains(QStringLiteral("%1 MB free, the logs grow by %2 MB a day")
                                   .arg(free_mb, 0, 'f', 1)
                                   .arg(FULL_DAY_BYTES / 1e6, 0, 'f', 1)),
                 qPrintable(hint));
        QVERIFY2(hint.contains(QStringLiteral("Connected devices > Log files...")), qPrintable(hint));
        if (const QByteArray folder = qgetenv("QUIL_SAVE_GRABS"); !folder.isEmpty())
            QVERIFY(form->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/disk_note.png")));

        // Warned two days ahead at most: 2.6 days left no longer warn.
        set_warn_days(2);
        form->Timer1Timer();
        QVERIFY2(note->isHidden(), qPrintable(note->toolTip()));

        // Warned again three days ahead; then the logs kept under 10 MB:
        // the two days never removed (22.5 MB) fit into the free space, the
        // folder does not fill.
        set_warn_days(3);
        form->Timer1Timer();
        QVERIFY(!note->isHidden());
        TLogging_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        type_into(dlg->txt_log_max_folder_mb(), QStringLiteral("10"));
        QVERIFY_REACHED(click_button(dlg->x_cmd_ok()));
        form->Timer1Timer();
        QVERIFY2(note->isHidden(), qPrintable(note->toolTip()));
    }

    // The note of a port another program holds and the disk note together:
    // every line of both is on the panel, none cut.
    void the_notes_of_a_held_port_and_a_filling_folder_are_shown_whole()
    {
        const QString logs = home->path() + QStringLiteral("/logs");
        small_file_system fs(logs, 8 << 20);
        if (!fs.mounted())
            QSKIP(qPrintable(fs.error()));
        t_dev_conn& dev = common_setup.dev_conn[0];
        dev.active = true;
        dev.log_active = true;
        dev.addr = 1;
        dev.tag = QStringLiteral("Dryer 1");
        dev.log_dir = logs;
        make_window();
        auto* panel = find_control<device_panel>(form.get(), QStringLiteral("pnl_dev_1"));
        QVERIFY(panel);
        // The service's record of a port another program holds.
        set_port_held(0, t_port_holder{4242, QStringLiteral("quil-logger")});
        struct let_go {
            ~let_go() { clear_port_hold(0); }
        } release;
        form->Timer1Timer();
        QLabel* note = panel->note_label();
        QVERIFY(!note->isHidden());
        const int hours = int(double(QStorageInfo(logs).bytesAvailable()) / FULL_DAY_BYTES * 24);
        QVERIFY(hours > 1 && hours < 24);
        QCOMPARE(note->text(), QStringLiteral("In use by quil-logger (process 4242)\nLog folder full in less than a day "
                                              "(about %1 hours)").arg(hours));
        QTest::qWait(50);
        // Every line within the label and the label within the panel.
        QVERIFY2(note->heightForWidth(note->width()) <= note->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(note->heightForWidth(note->width())).arg(note->height())));
        // The last line clear of the panel's edge and its focus frame.
        QVERIFY2(note->y() + note->heightForWidth(note->width()) <= panel->height() - 4,
                 qPrintable(QStringLiteral("%1 + %2 > %3 - 4").arg(note->y()).arg(note->heightForWidth(note->width())).arg(panel->height())));
        if (const QByteArray folder = qgetenv("QUIL_SAVE_GRABS"); !folder.isEmpty())
            QVERIFY(form->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/held_and_disk_notes.png")));
    }

    // Old plain days in the folder a device is moved to: the upkeep looks
    // after them at once (not at its next hourly pass), and the Log files
    // dialog shows what the pass did, day by day.
    void moving_a_device_to_old_days_looks_after_them_at_once_and_the_dialog_says_so()
    {
        const QString old_folder = home->path() + QStringLiteral("/logs-a");
        const QString new_folder = home->path() + QStringLiteral("/logs-b");
        QVERIFY(QDir().mkpath(old_folder) && QDir().mkpath(new_folder));
        // Days of ages 2 to 5, named as the device's logs are: three are
        // kept and compressed, the oldest is removed.
        QStringList days;
        const QByteArray line("00009F83000003E841480000\r\n");
        for (int age = 2; age <= 5; ++age) {
            days << new_folder + QStringLiteral("/Dryer 1_%1.qlog")
                                     .arg(QDate::currentDate().addDays(-age).toString(QStringLiteral("yyyyMMdd")));
            QVERIFY(write_file(days.last(), line.repeated(1000)));
        }
        t_dev_conn& dev = common_setup.dev_conn[0];
        dev.active = true;
        dev.log_active = false;
        dev.addr = 1;
        dev.tag = QStringLiteral("Dryer 1");
        dev.log_dir = old_folder;
        make_window();
        TDlg_setup device_dialog(form.get());
        form->set_device_dialog(&device_dialog);
        // Compression after 2 days, 3 days kept: the pass they start looks
        // at the old folder only.
        TLogging_setup* dlg = open_from_menu();
        QVERIFY(dlg);
        click_check(dlg->chk_log_compress());
        type_into(dlg->txt_log_compress_after_days(), QStringLiteral("2"));
        type_into(dlg->txt_log_keep_days(), QStringLiteral("3"));
        QVERIFY_REACHED(click_button(dlg->x_cmd_ok()));
        QVERIFY(!dlg->isVisible());
        QTest::qWait(1000);
        form->Timer1Timer();
        QCOMPARE(QDir(new_folder).entryList(QDir::Files).size(), 4);

        QVERIFY_REACHED(run_command(*form, "x_menm_dev_edit_1"));
        QTRY_VERIFY(device_dialog.isVisible());
        // The folder field is filled by the folder button's dialog.
        device_dialog.txt_log_directory()->setText(new_folder);
        QVERIFY_REACHED(click_button(device_dialog.cmd_ok()));
        QVERIFY(!device_dialog.isVisible());
        QCOMPARE(common_setup.dev_conn[0].log_dir, new_folder);
        form->Timer1Timer();   // one refresh, not an hour
        const auto done = [&] {
            return !QFile::exists(days[3]) && !QFile::exists(days[3] + QStringLiteral(".gz"))
                && std::all_of(days.begin(), days.begin() + 3, [](const QString& d) {
                       return !QFile::exists(d) && QFile::exists(d + QStringLiteral(".gz"));
                   });
        };
        QVERIFY2(QTest::qWaitFor(done, 20000), qPrintable(QDir(new_folder).entryList().join(u' ')));

        dlg = open_from_menu();
        QVERIFY(dlg);
        QTRY_VERIFY_WITH_TIMEOUT((form->Timer1Timer(), dlg->txt_log_last_pass()->toPlainText().contains(
                                                           QStringLiteral("3 days compressed, 1 day removed, no problem."))),
                                 5000);
        const QString pass = dlg->txt_log_last_pass()->toPlainText();
        for (int i = 0; i < 3; ++i)
            QVERIFY2(pass.contains(QStringLiteral("day log %1 compressed (").arg(days[i])), qPrintable(pass));
        QVERIFY2(pass.contains(QStringLiteral("day log %1 removed (at most 3 days of logs are kept)").arg(days[3])),
                 qPrintable(pass));
        if (const QByteArray folder = qgetenv("QUIL_SAVE_GRABS"); !folder.isEmpty())
            QVERIFY(dlg->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/logging_setup_pass.png")));
        QVERIFY_REACHED(click_button(dlg->x_cmd_abort()));
    }
};

QTEST_MAIN(test_logging_setup)
#include "test_logging_setup.moc"
