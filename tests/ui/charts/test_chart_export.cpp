// The exports of the chart pages: the text file of the off-line chart's view,
// the bitmap of the right chart, the pages and tool-bar states that do
// nothing, a cancelled file choice, an overwritten file and a failed write;
// and both exports run from the shown window's Export menu and tool bar, each
// holding the shown page's own chart.

#include "box_answers.h"
#include "chart_window_fixture.h"
#include "charts/chart_export.h"
#include "charts/chart_image_box.h"
#include "charts/exp_setup.h"
#include "operator_steps.h"
#include "widgets/tool_state.h"
#include "window/page_tags.h"

#include "file_dialog_answers.h"

#include "chart/chart_build.h"
#include "chart/draw_stat.h"
#include "files/cfg_text_file.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "model/regional_separators.h"
#include "support/find_control.h"
#include "support/image_pixels.h"
#include "support/temp_data_home.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One entry per file dialog shown, so the size of `titles` counts the dialogs, and each list keeps
// the order in which they were shown.
struct chooser_calls {
    QStringList titles, extensions, filters;
};

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of stopping the test.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An image of one colour: any pixel read from the saved bitmap shows which chart's image was
// written.
QImage plain_image(QColor color)
{
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

}

class test_chart_export : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;   // the settings folder keeps the last folder chosen
    std::unique_ptr<QTemporaryDir> tmp;     // a fresh folder for each test
    std::unique_ptr<file_dialog_answers> file_dialogs;
    // The dialog's answer for the next export; an empty string is the operator's cancel.
    QString chosen;
    chooser_calls calls;

    QString folder() const { return tmp->path(); }
    QString path(const char* name) const { return QDir(folder()).filePath(QString::fromLatin1(name)); }

private slots:
    void init()
    {
        // A new temporary folder for each test, so the file listings later in the test see only
        // that test's files.
        tmp = std::make_unique<QTemporaryDir>();
        reset_texts();
        // Fixed regional separators, so the time column reads "00:00:01" with ':' whatever the
        // machine's locale is.
        dec_sep = u'.';
        list_sep = u',';
        time_sep = u':';
        calls = {};
        home = std::make_unique<temp_data_home>();
        // Makes the folder of the last-path settings file inside the fresh data home before any
        // export runs.
        QVERIFY(QDir().mkpath(QFileInfo(cfg_file_path(LAST_PATH_FILE_NAME)).absolutePath()));
        file_dialogs = std::make_unique<file_dialog_answers>();
        // Records what each dialog asked for, then answers with `chosen`.
        file_dialogs->answer_with = [this](const shown_file_dialog& choice) {
            calls.titles << choice.title;
            calls.extensions << choice.default_suffix;
            calls.filters << choice.filters.value(0);
            return chosen;
        };
        // Both export bits are set; the cancel test clears them to show that the exports then do
        // nothing.
        tool_state = TOOL_EXP_CSV | TOOL_EXP_BMP;
        // The stored separators that the text export must use: a comma as the decimal point and a
        // tab between fields.
        common_setup.decp_separator = QStringLiteral(",");
        common_setup.field_separator = QStringLiteral("(TAB)");

        // One off-line channel, viewed over samples 5 to 6 and shown with one decimal.
        t_draw_stat& ds = draw_stat[CHART_ARCH];
        ds = t_draw_stat{};
        ds.decp_h = 1;
        ds.view_start = 5;
        ds.view_end = 6;
        ds.chan_active[0] = true;
        ds.chan_meas_mode[0] = 0;
        common_setup.dsp_chan_arch[0].tag = QStringLiteral("dryer");
        // Every sample is first emptied, so only samples 5 and 6 carry values into the view.
        std::fill(std::begin(m_stat.arch_stat[0].smp_tab), std::end(m_stat.arch_stat[0].smp_tab), empty_cal());
        m_stat.arch_stat[0].smp_tab[5] = 12.5f;
        m_stat.arch_stat[0].smp_tab[6] = 13.0f;
    }

    // The exporter reads global setup and chart state, so each test leaves them as it found them.
    void cleanup()
    {
        file_dialogs.reset();
        home.reset();
        draw_stat[CHART_ARCH] = t_draw_stat{};
        common_setup.decp_separator.clear();
        common_setup.field_separator.clear();
        tool_state = 0;
    }

    void the_text_export_writes_the_off_line_view_with_the_stored_separators()
    {
        TChart_export exp(nullptr);
        chosen = path("view");   // typed without its extension: the dialog adds it
        exp.menm_exp_csvClick(CHART_ARCH);
        QCOMPARE(calls.titles, QStringList{"Comma separated values file"});
        QCOMPARE(calls.extensions, QStringList{"csv"});
        QCOMPARE(calls.filters, QStringList{"Comma separated values file (*.csv)"});
        // The file was written under the name with the extension added, not under the name as
        // typed.
        QVERIFY(!QFile::exists(chosen));
        // Each field is followed by a tab and each line ends in CR LF. Sample 5 is at 1.00 s and
        // sample 6 at 1.20 s, 0.2 s per sample; 12.5 is written with the stored comma as 12,5.
        QCOMPARE(file_bytes(path("view.csv")), QByteArray("Time\tdryer\t\r\n"
                                                "00:00:01,00\t12,5\t\r\n"
                                                "00:00:01,20\t13,0\t\r\n"));
        // The busy cursor is removed once the export ends.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void an_existing_file_is_replaced_whole_after_the_question()
    {
        // Answers are used in order: "No" for the first overwrite question, then "Yes".
        box_answers boxes({Tdlg_box::ANSWER_NO, Tdlg_box::ANSWER_YES});
        TChart_export exp(nullptr);
        chosen = path("old.csv");
        QFile old(chosen);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is far longer than the export, so any byte left over from it would still
        // show as an 'x'.
        old.write(QByteArray(10000, 'x'));
        old.close();
        exp.export_csv(CHART_ARCH);   // "No": the old file stays
        QCOMPARE(file_bytes(chosen), QByteArray(10000, 'x'));
        exp.export_csv(CHART_ARCH);   // "Yes"
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[1].message, get_msg_text(MSG_OVERWRITE_FILE));
        QVERIFY(file_bytes(chosen).startsWith("Time\t"));
        QVERIFY(!file_bytes(chosen).contains('x'));
        // Only the target file remains in the folder after the overwrite.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"old.csv"});   // no temporary left
    }

    void cancel_other_pages_and_cleared_tool_bits_write_nothing()
    {
        box_answers boxes;
        TChart_export exp(nullptr);
        chosen.clear();   // the operator cancels
        exp.menm_exp_csvClick(CHART_ARCH);
        exp.menm_exp_bmpClick(CHART_LIVE);
        // Cancelling still shows the dialog for both exports but writes nothing.
        QCOMPARE(calls.titles.size(), 2);

        chosen = path("never.csv");
        // Page -1 opens no dialog at all.
        exp.menm_exp_csvClick(-1);   // a parameter page is shown
        exp.menm_exp_bmpClick(-1);
        tool_state = 0;
        exp.menm_exp_csvClick(CHART_ARCH);
        exp.menm_exp_bmpClick(CHART_ARCH);
        // Neither page -1 nor the cleared tool bits added a dialog to the two shown by the
        // cancelled exports.
        QCOMPARE(calls.titles.size(), 2);
        QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
        QVERIFY(boxes.shown.isEmpty());
    }

    void a_failed_write_is_shown_with_its_reason()
    {
        box_answers boxes;
        TChart_export exp(nullptr);
        // The folder in the path does not exist, so the write fails.
        chosen = path("missing-folder/view.csv");
        exp.export_csv(CHART_ARCH);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
        // The failure reason is put between brackets; the length check proves the reason is not
        // empty.
        QVERIFY(boxes.shown[0].message.startsWith("Data loading failed. ["));
        QVERIFY(boxes.shown[0].message.endsWith("]"));
        QVERIFY(boxes.shown[0].message.size() > QStringLiteral("Data loading failed. []").size());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void the_bitmap_of_the_off_line_page_is_the_off_line_chart()
    {
        TChart_export exp(nullptr);
        // Different colours for the two charts tell which image the export saved.
        chart_image(CHART_ARCH) = plain_image(QColor(0, 0, 255));
        chart_image(CHART_LIVE) = plain_image(QColor(255, 0, 0));
        chosen = path("chart.bmp");
        exp.menm_exp_bmpClick(CHART_ARCH);
        QCOMPARE(calls.titles, QStringList{"Save diagram as image"});
        QCOMPARE(calls.extensions, QStringList{"bmp"});
        QCOMPARE(calls.filters, QStringList{"Bitmap (*.bmp)"});
        QVERIFY(file_bytes(chosen).startsWith("BM"));
        QImage saved(chosen, "BMP");
        QCOMPARE(saved.size(), QSize(120, 80));
        // The mask drops the alpha byte that pixel() returns, so only the RGB value is compared.
        QCOMPARE(saved.pixel(60, 40) & 0xFFFFFF, QRgb(0x0000FF));

        chosen = path("live.bmp");
        exp.menm_exp_bmpClick(CHART_LIVE);
        QCOMPARE(QImage(chosen, "BMP").pixel(1, 1) & 0xFFFFFF, QRgb(0xFF0000));
    }

    void a_failed_bitmap_write_is_shown()
    {
        box_answers boxes;
        TChart_export exp(nullptr);
        chart_image(CHART_LIVE) = plain_image(QColor(0, 255, 0));
        chosen = path("missing-folder/chart.bmp");
        exp.export_bmp(CHART_LIVE);
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(boxes.shown[0].message.startsWith("Data loading failed. ["));
        QVERIFY(!QFile::exists(chosen));
    }

    // The operator exports what the shown page shows: the online page's
    // channels from the online page, the off-line page's from the off-line
    // page, through the Export menu and the tool button alike.
    void the_window_exports_the_shown_pages_chart_data()
    {
        // Two pages times two commands times two kinds gives eight rows.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        QTest::newRow("online page, menu, CSV") << PAGE_ONLINE << "menm_exp_csv" << "csv";
        QTest::newRow("online page, tool button, CSV") << PAGE_ONLINE << "tcmd_exp_exc" << "csv";
        QTest::newRow("off-line page, menu, CSV") << PAGE_OFFLINE << "menm_exp_csv" << "csv";
        QTest::newRow("off-line page, tool button, CSV") << PAGE_OFFLINE << "tcmd_exp_exc" << "csv";
        QTest::newRow("online page, menu, bitmap") << PAGE_ONLINE << "menm_exp_bmp" << "bmp";
        QTest::newRow("online page, tool button, bitmap") << PAGE_ONLINE << "tcmd_exp_bmp" << "bmp";
        QTest::newRow("off-line page, menu, bitmap") << PAGE_OFFLINE << "menm_exp_bmp" << "bmp";
        QTest::newRow("off-line page, tool button, bitmap") << PAGE_OFFLINE << "tcmd_exp_bmp" << "bmp";
    }

    void the_window_exports_the_shown_pages_chart()
    {
        QFETCH(int, page);
        QFETCH(QString, command);
        QFETCH(QString, kind);
        constexpr QRgb ARCH_TRACE = 0x0000FF;
        // The separators "." and ";" give off-line lines such as "10:00:00.00;40.0;".
        reset_chart_records();
        tool_state = 0;
        common_setup.decp_separator = QStringLiteral(".");
        common_setup.field_separator = QStringLiteral(";");
        // A live channel with no samples yet, and an off-line one with a
        // blue trace of samples from 10:00 on.
        t_dsp_chan live = new_dsp_chan();
        // The live channel has no samples, so its CSV has only the header and its bitmap has no
        // blue trace.
        live.active = true;
        live.displayed = true;
        live.tag = QStringLiteral("LiveMoisture");
        live.dev_idx = 0;
        live.meas_mode = MEAS_SCALED;
        live.color = 0xFF0000;
        common_setup.dsp_chan_live[0] = live;
        // The off-line channel draws in blue; the bitmap check counts that colour.
        arch_channel(0, QStringLiteral("ArchDryer"), MEAS_SCALED, int32_t(ARCH_TRACE));
        // Fifty samples from 180000 on. At 5 samples per second, 180000 is 36000 s, which is
        // 10:00:00. The first value is 40 + 0 = 40.0, and the values repeat every 7 samples.
        for (int i = 180000; i < 180050; ++i)
            m_stat.arch_stat[0].smp_tab[i] = 40.0f + float((i - 180000) % 7);

        box_answers boxes;
        TMainForm form;
        form.set_captions();
        QVERIFY(show_chart_pages(form, 0));
        form.chart_room().upd_chart(CHART_LIVE, true);
        form.chart_room().upd_chart(CHART_ARCH, true);
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The command must act on the page whose tab is clicked here.
        QVERIFY_REACHED(click_tab(find_control<QTabWidget>(&form, QStringLiteral("pgctrl_main")), page));

        chosen = path(kind == u"csv" ? "view.csv" : "view.bmp");
        // Whether the command comes from the menu or the tool button, it shows exactly one dialog
        // and no message box.
        QVERIFY_REACHED(run_command(form, command));
        QCOMPARE(calls.titles.size(), 1);
        QVERIFY(boxes.shown.isEmpty());
        if (kind == u"csv") {
            const QByteArray text = file_bytes(chosen);
            // The header is cut at the first '\n', so it keeps the '\r' of the CR LF line end.
            const QByteArray header = text.left(text.indexOf('\n'));
            if (page == PAGE_ONLINE) {
                QCOMPARE(header, QByteArray("Time;LiveMoisture;\r"));
                // The online export must not hold the off-line channel.
                QVERIFY(!text.contains("ArchDryer"));
            } else {
                QCOMPARE(header, QByteArray("Time;ArchDryer;\r"));
                // The off-line samples, 10:00:00.0 and on.
                QVERIFY2(text.contains("\n10:00:00.00;40.0;\r\n"), text.left(200).constData());
            }
        } else {
            const QImage saved(chosen, "BMP");
            QVERIFY(!saved.isNull());
            // The saved bitmap has the size of the shown page's own chart image.
            QCOMPARE(saved.size(), form.chart_room().chart(page == PAGE_ONLINE ? CHART_LIVE : CHART_ARCH)->img()->size());
            // No blue in the online chart's bitmap; the off-line chart's bitmap holds its blue
            // trace.
            if (page == PAGE_ONLINE)
                QCOMPARE(count_color(saved, ARCH_TRACE), 0);
            else
                QVERIFY(count_color(saved, ARCH_TRACE) > 10);
        }
    }

    void export_setup_opens_the_dialog_filled_from_the_settings()
    {
        // The setup dialog is handed to the exporter, and the setup command shows it.
        Texp_setup dlg;
        TChart_export exp(&dlg);
        exp.menm_exp_setupClick();
        QVERIFY(dlg.isVisible());
        // The combo boxes show the separators stored in init, "," and "(TAB)".
        QCOMPARE(dlg.x_cmb_decp()->currentText(), QStringLiteral(","));
        QCOMPARE(dlg.x_cmb_fsep()->currentText(), QStringLiteral("(TAB)"));
    }
};

QTEST_MAIN(test_chart_export)
#include "test_chart_export.moc"
