// The Log files dialog on the shown main window: reached from the devices
// menu, OK writing logging.conf (read back here as plain "key = value" lines)
// that the window takes at once, an entry the file cannot hold refused with
// the file untouched, a file that cannot be used told and kept by Cancel; and
// the device panel's warning of a log folder that fills, on a small file
// system whose forecast crosses the warning days.

#include "box_answers.h"
#include "operator_steps.h"

#include "dialogs/dlg_box.h"
#include "publishing/logging_setup.h"
#include "window/main_form.h"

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
#include <QPushButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

namespace {

using settings_lines = QMap<QString, QString>;

// The file as its format describes it: "key = value" lines, "#" comments.
settings_lines read_lines(const QString& path)
{
    settings_lines lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        lines.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return lines;
}

QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Types into a field as the operator does: click, select all, type.
void type_into(QWidget* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

void click_check(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect where = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, where.center());
}

// A full day's log of one device, the growth the forecast assumes until it
// has measured: 432,000 lines of 26 bytes.
constexpr double FULL_DAY_BYTES = 432000.0 * 26;

} // namespace

class test_logging_setup : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<box_answers> boxes;

    // Where the settings folder is by its documented place.
    QString conf_path() const { return home->path() + QStringLiteral("/Dravik/Quil_Cfg/logging.conf"); }

    TLogging_setup* open_from_menu()
    {
        const reach_result r = run_command(*form, "menm_logging");
        if (!r) {
            qWarning("%s", r.reason());
            return nullptr;
        }
        TLogging_setup* dlg = form->findChild<TLogging_setup*>();
        if (!dlg || !QTest::qWaitFor([dlg] { return dlg->isVisible(); }, 5000))
            return nullptr;
        return dlg;
    }

    QList<shown_box> boxes_of(int mode) const
    {
        QList<shown_box> list;
        for (const shown_box& b : boxes->shown)
            if (b.form_mode == mode)
                list << b;
        return list;
    }

    void make_window()
    {
        form = std::make_unique<TMainForm>();
        form->set_captions();
        form->refresh_device_list();
        form->resize(1000, 700);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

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

    void init()
    {
        home = std::make_unique<temp_data_home>();
        reset_shared_records();
        reset_texts();
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        boxes = std::make_unique<box_answers>();
    }

    void cleanup()
    {
        operator_steps::close_menus();
        form.reset();
        boxes.reset();
        reset_texts();
        reset_shared_records();
        home.reset();
    }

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
    // measured the forecast counts a full day's log a day. The panel warns,
    // with the days left in its hint, once a filler brings the days left
    // under warn_days, and no longer when warn_days (set in the dialog, taken
    // by the window at once) is under the days left.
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
        QVERIFY2(note->toolTip().contains(QStringLiteral("full in about %1 days").arg(left)), qPrintable(note->toolTip()));
        QCOMPARE(note->text(), note->toolTip());

        // Warned two days ahead at most: 2.6 days left no longer warn.
        set_warn_days(2);
        form->Timer1Timer();
        QVERIFY2(note->isHidden(), qPrintable(note->toolTip()));
    }
};

QTEST_MAIN(test_logging_setup)
#include "test_logging_setup.moc"
