// The window beside another program that holds a device's port (the logging
// service): the start-up report names the holder once, the device panel says
// "In use by <program> (process <pid>)", the status group follows the day log
// the holder writes and says "Logged by the service", selecting the device
// says how to stop the logging service before a configuration can be read,
// and the device dialog names the holder of the device's port.

#include "box_answers.h"
#include "file_dialog_answers.h"
#include "operator_steps.h"
#include "tool_state.h"
#include "dlg_setup.h"
#include "main_form.h"

#include "comm/com_port_map.h"
#include "chart/draw_stat.h"
#include "files/app_data_dir.h"
#include "files/cfg_text_file.h"
#include "files/init_log.h"
#include "files/log_file_name.h"
#include "files/log_line.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/fixed_point.h"
#include "model/regional_separators.h"
#include "support/find_control.h"
#include "support/port_lock_holder.h"
#include "support/pty_device.h"
#include "support/start_folder.h"
#include "support/temp_data_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <bit>
#include <memory>

namespace {

// Appends a line for every slot from `first` to `last` with raw count `raw`,
// as the holder's logging does.
void append_log_lines(const QString& path, int32_t first, int32_t last, uint32_t raw)
{
    QByteArray text;
    for (int32_t i = first; i <= last; ++i) {
        char line[LOG_LINE_LEN];
        encode_log_line(line, static_cast<uint32_t>(i), 215, raw, std::bit_cast<uint32_t>(12.5f));
        text.append(line, LOG_LINE_LEN);
        text.append("\r\n");
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QVERIFY(file.write(text) == text.size());
}

// The tool tip of the state image a device panel shows ("" when none shows).
QString panel_hint(const QWidget* form, int panel)
{
    for (const char* kind : {"ok", "discon", "err", "disable"}) {
        const auto* img = find_control<QWidget>(form, QStringLiteral("img_dev%1_%2").arg(panel).arg(kind));
        if (img->isVisible())
            return img->toolTip();
    }
    return {};
}

// Runs a menu entry as the operator does: the top menu opens from the menu
// bar, each sub-menu from its entry, and the entry is clicked.
void click_menu_path(QMainWindow* window, const QStringList& menus, const QString& entry)
{
    QMenuBar* bar = window->menuBar();
    QWidget* parent = bar;
    for (const QString& name : menus) {
        auto* menu = find_control<QMenu>(window, name);
        const QRect at = parent == bar ? bar->actionGeometry(menu->menuAction())
                                       : static_cast<QMenu*>(parent)->actionGeometry(menu->menuAction());
        QTest::mouseClick(parent, Qt::LeftButton, {}, at.center());
        QTRY_VERIFY(menu->isVisible());
        parent = menu;
    }
    auto* menu = static_cast<QMenu*>(parent);
    auto* action = find_control<QAction>(window, entry);
    QVERIFY(action->isVisible() && action->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

}

class test_port_in_use : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<start_folder> start;
    std::unique_ptr<box_answers> boxes;
    QString ports;

private slots:
    void init()
    {
        common_setup = t_common_setup{};
        home = std::make_unique<temp_data_home>();
        start = std::make_unique<start_folder>();
        boxes = std::make_unique<box_answers>();
        reset_texts();
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        ports = app_data_dir() + disk_path(cfg_dir) + QStringLiteral("/ports");
        QVERIFY(QDir().mkpath(ports));
    }

    void cleanup()
    {
        boxes.reset();
        start.reset();
        home.reset();
        set_ports_folder(QString());
    }

    void a_device_logged_by_another_program_is_shown_from_its_log()
    {
        const int32_t now = clock_slot(clock_now());
        if (now < 100 || now > SLOTS_PER_DAY - 100)
            QSKIP("too close to midnight");
        pty_device line((ports + QStringLiteral("/COM7")).toStdString());
        port_lock_holder holder((ports + QStringLiteral("/COM7")).toStdString());
        QVERIFY2(holder.locked(), "flock(1) could not lock the port");

        t_dev_conn& c = common_setup.dev_conn[0];
        c.active = true;
        c.log_active = true;
        c.com_num = 7;
        c.baud_idx = 4;
        c.tag = QStringLiteral("Dryer 1");
        c.log_dir = home->path() + QStringLiteral("/logs");
        QVERIFY(save_settings(t_settings_extra{}, u'.'));
        common_setup = t_common_setup{};

        TDlg_setup dialog;
        auto form = std::make_unique<TMainForm>();
        form->set_device_dialog(&dialog);
        QVERIFY(form->FormCreate());
        form->resize(1200, 800);
        form->show();

        // The start-up report names the holder, once.
        const QString busy = QStringLiteral("COM7 (%1) is in use by flock (process %2).")
                                 .arg(com_device_name(7))
                                 .arg(holder.pid());
        const QString report = load_cfg_text(INIT_LOG_FILE_NAME);
        QCOMPARE(report.count(busy), 1);

        // The panel names the holder.
        const QString in_use = QStringLiteral("In use by flock (process %1)").arg(holder.pid());
        QTRY_COMPARE_WITH_TIMEOUT(panel_hint(form.get(), 1), in_use, 5000);

        // The holder logs; the window follows the log.
        const QString log = log_file_name(0);
        QVERIFY(QDir().mkpath(QFileInfo(log).path()));
        append_log_lines(log, now - 20, now, 4242);

        // Selecting the device: no configuration without the port, and the
        // operator learns how to free it. The device stays selected.
        QTest::mouseClick(find_control<QWidget>(form.get(), QStringLiteral("pnl_dev_1")), Qt::LeftButton);
        QVERIFY(!boxes->shown.isEmpty());
        const QString told = boxes->shown.last().message;
        QVERIFY2(told.contains(busy), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("systemctl --user stop quil-logger")), qPrintable(told));
        QCOMPARE(boxes->shown.last().form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(m_stat.dev_selected, 0);

        auto* stat = find_control<QLabel>(form.get(), QStringLiteral("x_lbl_curr_stat"));
        auto* raw = find_control<QLabel>(form.get(), QStringLiteral("x_lbl_curr_raw_val"));
        auto* meas = find_control<QLabel>(form.get(), QStringLiteral("x_lbl_curr_meas_val"));
        QTRY_COMPARE_WITH_TIMEOUT(stat->text(), QStringLiteral("Logged by the service"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(raw->text(), QStringLiteral("4242"), 5000);
        // The log holds no status word: the value has the decimals the live
        // chart's grid shows it with, not none.
        const int decimals = draw_stat[CHART_LIVE].decp_h;
        QVERIFY(decimals > 0);
        QVERIFY2(meas->text().startsWith(format_fixed(12.5, decimals) + u' '), qPrintable(meas->text()));
        QCOMPARE(panel_hint(form.get(), 1), in_use);
        // The panel itself says who holds the device, not only its hint.
        auto* note = find_control<QLabel>(form.get(), QStringLiteral("x_lbl_dev1_note"));
        QVERIFY(note->isVisible());
        QCOMPARE(note->toolTip(), in_use);
        QVERIFY(!note->text().isEmpty());
        // Without a configuration there is nothing to save: the menu item is
        // greyed, the tool button shows its greyed picture and its click
        // opens no file dialog.
        QVERIFY(!m_stat.dev_stat[0].param_read);
        QVERIFY(!can_reach(*form, "menm_save_cfg"));
        QVERIFY(!(tool_state & TOOL_SAVE));
        int file_dialogs = 0;
        auto answers = std::make_unique<file_dialog_answers>();
        answers->answer_with = [&file_dialogs](const shown_file_dialog&) {
            ++file_dialogs;
            return QString();
        };
        const qsizetype boxes_before = boxes->shown.size();
        QVERIFY_REACHED(run_command(*form, "tcmd_save"));
        QApplication::processEvents();
        answers.reset();
        QCOMPARE(file_dialogs, 0);
        QCOMPARE(boxes->shown.size(), boxes_before);
        // The log holds samples only: what it cannot tell is not made up.
        QCOMPARE(find_control<QLabel>(form.get(), QStringLiteral("x_lbl_err_code"))->text(), QStringLiteral("---"));
        QCOMPARE(find_control<QLabel>(form.get(), QStringLiteral("x_lbl_firmware"))->text(), QStringLiteral("---"));

        // As the log grows, the new lines show, as soon as they are read and
        // not only at the once-a-second refresh, which is held back here.
        auto* refresh = form->findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(refresh && refresh->isActive());
        refresh->stop();
        append_log_lines(log, now + 1, now + 3, 4343);
        QTRY_COMPARE_WITH_TIMEOUT(raw->text(), QStringLiteral("4343"), 5000);
        refresh->start();
        const QString panel_png = QDir::temp().filePath(QStringLiteral("port_in_use_panel.png"));
        QVERIFY(find_control<QWidget>(form.get(), QStringLiteral("pnl_left"))->grab().save(panel_png));

        // The device dialog names the holder of the device's port, which stays
        // the device's port.
        click_menu_path(form.get(), {QStringLiteral("menm_devices"), QStringLiteral("menm_dev_edit")},
                        QStringLiteral("x_menm_dev_edit_1"));
        QTRY_VERIFY(dialog.isVisible());
        QLabel* problem = dialog.x_lbl_port_problem();
        QTRY_VERIFY(problem->isVisible());
        QVERIFY2(problem->text().contains(busy), qPrintable(problem->text()));
        QCOMPARE(find_control<QComboBox>(&dialog, QStringLiteral("cmb_com"))->currentText(), QStringLiteral("COM7"));
        const QString dialog_png = QDir::temp().filePath(QStringLiteral("port_in_use_dialog.png"));
        QVERIFY(dialog.grab().save(dialog_png));
        QTest::mouseClick(find_control<QWidget>(&dialog, QStringLiteral("cmd_abort")), Qt::LeftButton);
        QTRY_VERIFY(!dialog.isVisible());

        // The holder ends: the window takes the port over and the panel no
        // longer names a holder.
        holder.release();
        QTRY_VERIFY_WITH_TIMEOUT(!panel_hint(form.get(), 1).startsWith(QStringLiteral("In use by")), 5000);
        QTRY_VERIFY(find_control<QLabel>(form.get(), QStringLiteral("x_lbl_dev1_note"))->isHidden());
        form->terminate_without_question();
        form.reset();
    }
};

QTEST_MAIN(test_port_in_use)
#include "test_port_in_use.moc"
