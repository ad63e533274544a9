// The window with logs that went wrong:
// - today's log damaged by a power cut (a cut line mid-day, a slot that goes
//   back, half a line and 700 NUL bytes at the end; written here from the line
//   format: 24 upper-case hexadecimal characters and CR LF per slot): start-up
//   keeps every good line and says how many it skipped in the start-up report,
//   the off-line channel of that file loads with a message saying the same,
//   and the CSV export from the Export menu holds the good lines only;
// - a device with a 300-character description logs against quil-sim into a
//   folder that a file blocks: the panel shows the error picture with the
//   reason, and the normal one with the log written once the block is gone;
// - the device dialog cuts a description at 100 characters, loaded or pasted,
//   and says so.

#include "box_answers.h"
#include "dlg_setup.h"
#include "file_dialog_answers.h"
#include "main_form.h"
#include "operator_steps.h"
#include "page_tags.h"

#include "comm/com_port_map.h"
#include "files/day_log_reader.h"
#include "files/init_log.h"
#include "files/log_file_name.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "model/register_map.h"
#include "support/language_pack_files.h"
#include "support/request_stand_in.h"
#include "support/sim_process.h"
#include "support/start_folder.h"
#include "support/temp_data_home.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

constexpr int COM = 1;

QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Slot 16 (-12.5 degC, raw 1000, 12.5), slot 17 cut short, slot 18 (raw 1001,
// 13.0), slot 17 again, slot 20 (raw 1002, 13.5), then half a line and NULs.
const QByteArray DAMAGED_DAY = QByteArray("00010F83000003E841480000\r\n"
                                          "00011F830000\r\n"
                                          "000120C8000003E941500000\r\n"
                                          "00011000000003E941600000\r\n"
                                          "00014000000003EA41580000\r\n"
                                          "0001500C8")
                               + QByteArray(700, '\0');

} // namespace

class test_damaged_logs : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<start_folder> start;
    std::unique_ptr<box_answers> boxes;

    QString logs() const { return home->path() + QStringLiteral("/logs"); }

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
        QVERIFY(QDir().mkpath(logs()));
    }

    void cleanup()
    {
        set_ports_folder(QString());
        boxes.reset();
        start.reset();
        home.reset();
        common_setup = t_common_setup{};
        std::fill(std::begin(m_stat.dev_stat[0].read_stat), std::end(m_stat.dev_stat[0].read_stat), 0);
    }

    void a_damaged_day_loads_every_good_line_and_says_what_it_skipped()
    {
        t_dev_conn& dev = common_setup.dev_conn[0];
        dev.active = true;
        dev.tag = QStringLiteral("Dryer");
        dev.log_dir = logs();
        dev.com_num = 9;   // no such port: nothing is polled
        set_serial_number(m_stat.dev_stat[0].read_stat + STAT_SERNUM, QStringLiteral("A1234"));
        const QString day = logs() + QStringLiteral("/Dryer_A1234_%1.qlog")
                                         .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        QVERIFY(write_bytes(day, DAMAGED_DAY));
        t_dsp_chan& ch = common_setup.dsp_chan_arch[0];
        ch.active = true;
        ch.displayed = true;
        ch.tag = QStringLiteral("dryer");
        ch.sample_file = day;
        ch.dev_idx = -1;
        ch.meas_mode = 0;
        common_setup.decp_separator = QStringLiteral(",");
        common_setup.field_separator = QStringLiteral("(TAB)");
        QVERIFY(save_settings(t_settings_extra{}, u'.'));
        common_setup = t_common_setup{};

        TMainForm form;
        QVERIFY(form.FormCreate());
        const QString skipped = get_msg_text(MSG_LOG_LINES_SKIPPED).arg(QDir::toNativeSeparators(day)).arg(3);
        QVERIFY2(skipped.contains(QStringLiteral(": 3 damaged lines skipped")), qPrintable(skipped));

        // Start-up: today's log of the device, every good line.
        QCOMPARE(init_log.count(skipped), 2);   // the device's log and the off-line channel's
        const t_dev_stat& d = m_stat.dev_stat[0];
        QCOMPARE(d.smp_raw[16], 1000u);
        QCOMPARE(d.smp_cal[16], 12.5f);
        QCOMPARE(d.smp_raw[17], EMPTY_RAW);
        QCOMPARE(d.smp_raw[18], 1001u);
        QCOMPARE(d.smp_raw[20], 1002u);
        QCOMPARE(d.last_arch_idx, 20);

        // The off-line channel stays, with a message.
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].form_mode, int(Tdlg_box::MODE_INFO));
        QCOMPARE(boxes->shown[0].message, skipped);
        QVERIFY(common_setup.dsp_chan_arch[0].active);
        QCOMPARE(m_stat.arch_stat[0].load_file, day);

        // The CSV export of the off-line page, from the Export menu.
        const QString csv = home->path() + QStringLiteral("/day.csv");
        file_dialog_answers file_dialogs({csv});
        form.resize(1280, 860);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY_REACHED(click_tab(form.findChild<QTabWidget*>(QStringLiteral("pgctrl_main")), PAGE_OFFLINE));
        QVERIFY_REACHED(run_command(form, "menm_exp_csv"));
        const QList<QByteArray> rows = file_bytes(csv).split('\n');
        QStringList times;
        for (const QByteArray& row : rows.mid(1))
            if (!row.isEmpty())
                times << QString::fromLatin1(row.split('\t').value(0));
        QCOMPARE(times, (QStringList{"00:00:03,20", "00:00:03,60", "00:00:04,00"}));
        QVERIFY(rows.value(1).startsWith("00:00:03,20\t12,5"));
        QVERIFY(rows.value(2).startsWith("00:00:03,60\t13"));
        QVERIFY(rows.value(3).startsWith("00:00:04,00\t13,5"));
    }

    void a_long_description_logs_and_a_failing_log_shows_on_the_panel()
    {
        if (sim_process::executable().empty())
            QSKIP("quil-sim was not built");
        const QString blocker = home->path() + QStringLiteral("/blocked");
        QVERIFY(write_bytes(blocker, "a file where the log folder's parent belongs"));
        t_dev_conn& dev = common_setup.dev_conn[0];
        dev.active = true;
        dev.log_active = true;
        dev.tag = QString(300, u'L');
        dev.log_dir = blocker + QStringLiteral("/logs");
        dev.com_num = COM;
        dev.baud_idx = 4;
        QVERIFY(save_settings(t_settings_extra{}, u'.'));
        common_setup = t_common_setup{};

        TMainForm form;
        QVERIFY(form.FormCreate());
        QVERIFY(QDir().mkpath(ports_folder()));
        sim_process sim(QDir(ports_folder()).filePath(QStringLiteral("COM%1").arg(COM)).toStdString(),
                        {"--addr", "1", "--serial", "LONG"});
        QVERIFY2(sim.ready(), sim.error().c_str());
        form.resize(1280, 860);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        auto* ok = form.findChild<QWidget*>(QStringLiteral("img_dev1_ok"));
        auto* err = form.findChild<QWidget*>(QStringLiteral("img_dev1_err"));
        QVERIFY(ok && err);
        // The first lines cannot be appended, about a second after the
        // first poll: the panel may go straight to the error picture.
        QTRY_VERIFY_WITH_TIMEOUT(err->isVisible(), 60000);
        QVERIFY(!ok->isVisible());
        const QString path = log_file_name(0);
        QVERIFY2(err->toolTip().startsWith(get_msg_text(MSG_LOG_NOT_WRITTEN) + u'\n' + QDir::toNativeSeparators(path)),
                 qPrintable(err->toolTip()));
        QVERIFY(err->toolTip().endsWith(get_msg_text(MSG_IND_DETAIL_BASE + 2)));   // "Connected"

        QVERIFY(QFile::remove(blocker));
        QTRY_VERIFY_WITH_TIMEOUT(ok->isVisible(), 30000);
        QVERIFY(!err->isVisible());
        QVERIFY(QFile::encodeName(QFileInfo(path).fileName()).size() <= 255);
        const QByteArray text = file_bytes(path);
        QVERIFY2(text.size() >= 5 * 26, qPrintable(path));
        t_log_scan scan;
        QCOMPARE(load_day_log(path, 1, nullptr, &scan), LOGRD_OK);
        QCOMPARE(scan.skipped, 0);
    }

    void the_description_is_cut_at_its_limit_with_a_message()
    {
        request_stand_in service([](dev_request_t, int32_t) { return true; });
        const QString limit_text =
            get_msg_text(MSG_TEXT_TOO_LONG) + QStringLiteral("100") + get_msg_text(MSG_TEXT_TRUNCATED);
        common_setup.dev_conn[0].active = true;
        common_setup.dev_conn[0].tag = QString(150, u'S');
        TDlg_setup dialog;
        dialog.open_device(0);
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].message, limit_text);
        QCOMPARE(dialog.txt_dev_desc()->text(), QString(100, u'S'));

        // Pasted over the whole field.
        QApplication::clipboard()->setText(QString(180, u'P'));
        QLineEdit* field = dialog.txt_dev_desc();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QString(100, u'P'));
        QCOMPARE(boxes->shown.size(), 2);
        QCOMPARE(boxes->shown[1].message, limit_text);
        QVERIFY_REACHED(click_button(dialog.cmd_abort()));
        QCOMPARE(common_setup.dev_conn[0].tag, QString(150, u'S'));   // cancelled: nothing stored
    }
};

QTEST_MAIN(test_damaged_logs)
#include "test_damaged_logs.moc"
