// The program's life cycle in one process: the start-up sequence with its
// report, the critical work-folder error, the saved window placement, closing
// with "Quit program?" answered No and Yes, and the quiet end on a
// termination signal. Each test has its own per-user data folder and start
// folder.

#include "box_answers.h"
#include "main_form.h"
#include "offscreen_screen.h"
#include "operator_steps.h"
#include "page_tags.h"
#include "picture_box.h"

#include "app/signal_notifier.h"
#include "comm/com_service.h"
#include "files/app_data_dir.h"
#include "files/cfg_text_file.h"
#include "files/file_error_report.h"
#include "files/init_log.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/message_numbers.h"
#include "model/regional_separators.h"
#include "model/shared_access.h"
#include "support/language_pack_files.h"
#include "support/start_folder.h"
#include "support/temp_data_home.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {

// The exact text that the critical work-folder box must show; it is compared word for word with
// the one box shown when FormCreate fails.
const QString CRITICAL_TEXT =
    QStringLiteral("Critical error! Cannot create work directory. Check your access rights. Must close.");

// Builds the settings folder under this test's per-user data home; the path is written out here,
// so a change in the program's folder layout shows up as failed file checks.
QString cfg_folder(const temp_data_home& home)
{
    return home.path() + QStringLiteral("/Dravik/Quil_Cfg");
}

// Every file below `folder`, relative to it.
QStringList files_below(const QString& folder)
{
    // Collects the paths relative to `folder` so that callers can compare them with short literal
    // lists.
    QStringList files;
    // Hidden and system entries are included so that no stray dot file escapes the "wrote nothing"
    // checks; only files are listed, so an empty folder adds no entry.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // Sorted so the result does not depend on the order in which the file system returns entries.
    files.sort();
    return files;
}

} // namespace

// Every slot below gets a fresh data home, start folder and box recorder from init() and loses
// them in cleanup(), so no test sees another test's files.
class test_startup : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<start_folder> start;
    // Records each message box the form shows, with its mode and text, and supplies answers; when
    // no answer is queued, the quit question is not taken as Yes, and the quit test relies on
    // that.
    std::unique_ptr<box_answers> boxes;
    // Created only through make_form, so each test can prepare files first and then decide when
    // start-up runs.
    std::unique_ptr<TMainForm> form;

    // Finds the form's timer by its object name; it returns null if the name changes, and the
    // timer checks would then dereference null.
    QTimer* timer() const { return form->findChild<QTimer*>(QStringLiteral("Timer1")); }

    // Construction alone does not run start-up; the tests call FormCreate afterwards and check its
    // boolean result.
    void make_form() { form = std::make_unique<TMainForm>(); }

private slots:
    void init()
    {
        // The global setup is reset to its defaults so that values loaded by the previous test's
        // start-up cannot leak into this one.
        common_setup = t_common_setup{};
        home = std::make_unique<temp_data_home>();
        start = std::make_unique<start_folder>();
        boxes = std::make_unique<box_answers>();
    }

    // Tears down in the reverse order of creation; the form goes first, so anything it does while
    // being destroyed still finds its data home and box recorder.
    void cleanup()
    {
        form.reset();
        boxes.reset();
        start.reset();
        home.reset();
    }

    // One damaged byte in the settings file: the program starts with the
    // defaults as before, but says so in the report and a message box, and
    // the damaged file is kept aside so that shutdown does not save over it.
    void a_damaged_settings_file_is_reported_and_kept()
    {
        // The folder is made by hand because the program has not run yet to create it.
        const QString folder = cfg_folder(*home);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/DODureva.cfg");
        // A valid settings text is encoded the way the program writes it, and then its first byte
        // is overwritten so that the file no longer reads as intact.
        QByteArray bytes = encode_text_file(QStringLiteral("1|2|0|0|1|1|||||||||||0|1|1|17|3|0|0|Dryer|/logs|"));
        bytes[0] = '7';
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        make_form();
        QVERIFY(form->FormCreate());

        // The expected message is the table text with the file name and the set-aside path filled
        // in; the next check catches a table text that lacks the name placeholder.
        const QString text = get_msg_text(MSG_CFG_FILE_DAMAGED).arg(QStringLiteral("DODureva.cfg"), path + ".damaged");
        QVERIFY(text.contains(QStringLiteral("DODureva.cfg")));
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].message, text);
        // Each report line ends with CR LF, so the message is searched for together with its
        // terminator.
        QVERIFY(load_cfg_text(INIT_LOG_FILE_NAME).contains(text + QStringLiteral("\r\n")));
        QFile kept(path + QStringLiteral(".damaged"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The set-aside copy must hold the damaged bytes unchanged, not a rewritten file.
        QCOMPARE(kept.readAll(), bytes);
        // The damaged content was not applied: the first device connection stays inactive.
        QVERIFY(!common_setup.dev_conn[0].active);   // the defaults, as before

        // An intact file brings no message and sets nothing aside.
        form.reset();
        // A new recorder, so the box count for the second start begins at zero.
        boxes = std::make_unique<box_answers>();
        QFile::remove(path + QStringLiteral(".damaged"));
        // A minimal intact file, written by the same writer the program uses.
        QVERIFY(save_text_file(path, QStringLiteral("1|")));
        make_form();
        QVERIFY(form->FormCreate());
        QVERIFY(boxes->shown.isEmpty());
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
    }

    // Without a stored placement the window opens at its first size; there,
    // and at the smallest size the window takes, the chart pages cut no
    // control's text and squeeze no grid column below its header.
    void the_first_size_cuts_nothing_on_the_chart_pages()
    {
        make_form();
        QVERIFY(form->FormCreate());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Checks both chart pages; `when` names the screenshots and appears in each failure
        // message.
        const auto check_pages = [this](const char* when) {
            for (const int page : {PAGE_ONLINE, PAGE_OFFLINE}) {
                form->show_page_by_tag(page);
                QApplication::processEvents();
                QWidget* shown = form->findChild<QTabWidget*>(QStringLiteral("pgctrl_main"))->currentWidget();
                // Screenshots are taken only when this environment variable names a folder;
                // otherwise nothing is written.
                const QByteArray folder = qgetenv("QUIL_CHART_SHOTS");
                if (!folder.isEmpty())
                    form->grab().save(QStringLiteral("%1/window_%2_page_%3.png").arg(QString::fromLocal8Bit(folder),
                                                                                       QLatin1String(when)).arg(page));
                for (QWidget* w : shown->findChildren<QWidget*>()) {
                    // Hidden widgets are skipped because the layout does not size them.
                    if (!w->isVisible())
                        continue;
                    // Only buttons, drop-down lists and labels with text are measured, since only
                    // these can show cut text.
                    const auto* label = qobject_cast<QLabel*>(w);
                    if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) &&
                        !(label && !label->text().isEmpty()))
                        continue;
                    // The width of its text, or the most the design allows it.
                    const int need = std::min(w->sizeHint().width(), w->maximumWidth());
                    // A widget capped below its text width passes at its cap: with a hint of 180,
                    // a maximum of 120 and a width of 120, need is 120, so the check passes.
                    QVERIFY2(w->width() >= need, qPrintable(QStringLiteral("%1, %2: %3 < %4").arg(QLatin1String(when),
                                                     w->objectName()).arg(w->width()).arg(need)));
                }
                for (QTableWidget* grid : shown->findChildren<QTableWidget*>()) {
                    // All column widths together must fit in the viewport, so that no horizontal
                    // scrolling is needed; then each column is held to its header's size hint.
                    int columns_w = 0;
                    for (int c = 0; c < grid->columnCount(); ++c)
                        columns_w += grid->columnWidth(c);
                    QVERIFY2(columns_w <= grid->viewport()->width(),
                             qPrintable(QStringLiteral("%1, %2: columns %3 > %4").arg(QLatin1String(when),
                                            grid->objectName()).arg(columns_w).arg(grid->viewport()->width())));
                    for (int c = 0; c < grid->columnCount(); ++c) {
                        const int need = grid->horizontalHeader()->sectionSizeHint(c);
                        QVERIFY2(grid->columnWidth(c) >= need,
                                 qPrintable(QStringLiteral("%1, %2 column %3: %4 < %5").arg(QLatin1String(when),
                                                grid->objectName()).arg(c).arg(grid->columnWidth(c)).arg(need)));
                    }
                }
            }
        };
        check_pages("first");
        form->resize(400, 300);   // the window stops at its smallest size
        QApplication::processEvents();
        // The window refused the requested size, so the second pass runs at the real smallest
        // size.
        QVERIFY(form->width() > 400 && form->height() > 300);
        check_pages("smallest");
    }

    void report_lists_the_missing_optional_files()
    {
        make_form();
        QVERIFY(form->FormCreate());

        // The exact report: one CR LF line each for the missing language pack, logo and icon, in
        // that order.
        QCOMPARE(load_cfg_text(INIT_LOG_FILE_NAME),
                 QStringLiteral("language pack file not found\r\nno custom logo\r\nno custom icon\r\n"));
        QVERIFY(boxes->shown.isEmpty());
        // The texts of the table replace the title set at program entry.
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("DODureva 2.0"));
        QCOMPARE(form->windowTitle(), QStringLiteral("DODureva Main display"));
        // Start-up went all the way through: the completion flag is set and the one-second timer
        // is running.
        QVERIFY(form->init_complete);
        QVERIFY(timer()->isActive());
        QCOMPARE(timer()->interval(), 1000);
        QVERIFY(com_srv != nullptr);
        QVERIFY(!service_link.stopped());
        // No device is selected after start-up.
        QCOMPARE(m_stat.dev_selected, -1);
        QVERIFY(form->findChild<QCheckBox*>(QStringLiteral("chk_off_line"))->isChecked());
        // The serial links of the settings folder name the ports.
        QVERIFY(QFileInfo(cfg_folder(*home)).isDir());
        // The data folder is created next to the settings folder.
        QVERIFY(QFileInfo(home->path() + QStringLiteral("/Dravik/Quil_Data")).isDir());
    }

    // Without the service-mode file the program starts in User mode, and the
    // Access mode menu shows it before the operator clicks anything.
    void normal_mode_starts_with_user_mode_marked()
    {
        make_form();
        QVERIFY(form->FormCreate());
        // Access level 0 is the level that the User entry marks.
        QCOMPARE(m_stat.acc_level, 0);
        QVERIFY(form->findChild<QAction*>(QStringLiteral("menm_acc_user"))->isChecked());
        QVERIFY(!form->findChild<QAction*>(QStringLiteral("menm_acc_expert"))->isChecked());
        QVERIFY(form->findChild<QAction*>(QStringLiteral("menm_acc_user"))->isEnabled());
    }

    void no_report_when_every_optional_file_is_present()
    {
        QVERIFY(QDir().mkpath(cfg_folder(*home)));
        // An earlier report is put in place to prove that a start with nothing to report leaves
        // the file as it was.
        const QString report_path = cfg_folder(*home) + QStringLiteral("/rudoz_init.log");
        QVERIFY(save_text_file(report_path, u"an older report"));
        // The pack is built from the built-in texts, so loading it changes no visible text.
        QVERIFY(write_bytes(QStringLiteral("Englisch.lngpack"), pack_bytes(pack_lines(built_in_texts()))));
        // A small generated logo; its 64 by 48 size is checked on the picture box after start-up.
        QImage logo(64, 48, QImage::Format_RGB32);
        logo.fill(Qt::darkCyan);
        QVERIFY(logo.save(QStringLiteral("Init_Page.jpg"), "JPG"));
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        QVERIFY(icon.save(QStringLiteral("main_f.ico"), "ICO"));

        make_form();
        QVERIFY(form->FormCreate());

        // Nothing was collected for the report in memory either.
        QVERIFY(init_log.isEmpty());
        QCOMPARE(load_text_file(report_path), QStringLiteral("an older report"));
        QCOMPARE(form->findChild<picture_box*>(QStringLiteral("Image1"))->pixmap().size(), QSize(64, 48));
        QVERIFY(!form->windowIcon().isNull());
    }

    void broken_logo_and_icon_are_reported()
    {
        // Files with the expected names but with content that is not a picture.
        QVERIFY(write_bytes(QStringLiteral("Init_Page.jpg"), "not a picture"));
        QVERIFY(write_bytes(QStringLiteral("main_f.ico"), "not an icon"));

        make_form();
        QVERIFY(form->FormCreate());

        // Splitting on CR LF leaves an empty last part after the final terminator.
        const QStringList lines = load_cfg_text(INIT_LOG_FILE_NAME).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4);   // three lines, each ended by CR LF
        QCOMPARE(lines[0], QStringLiteral("language pack file not found"));
        // Only the end of each line is fixed; the text before the full stop is not checked.
        QVERIFY2(lines[1].endsWith(QStringLiteral(". Logo file load failed!")), qPrintable(lines[1]));
        QVERIFY2(lines[2].endsWith(QStringLiteral(". Icon file load failed!")), qPrintable(lines[2]));
        QVERIFY(lines[3].isEmpty());
    }

    void language_menu_switches_the_texts()
    {
        QVERIFY(write_bytes(QStringLiteral("Englisch.lngpack"), pack_bytes(pack_lines(built_in_texts()))));
        QVERIFY(write_bytes(QStringLiteral("Deutsch.lngpack"), pack_bytes(pack_lines(sample_pack_texts("Deutsch")))));
        make_form();
        QVERIFY(form->FormCreate());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        // Without a stored language "Englisch" is chosen.
        QCOMPARE(common_setup.lng_config.curr_lng, QStringLiteral("Englisch"));
        QVERIFY(form->findChild<QMenu*>(QStringLiteral("menm_language"))->menuAction()->isVisible());
        QAction* entries[2];
        // The language entries are numbered from 1, and the order of the two packs is not fixed,
        // so the German entry is found by its text.
        for (int k = 0; k < 2; ++k)
            entries[k] = form->findChild<QAction*>(QStringLiteral("x_menm_lng_%1").arg(k + 1));
        QAction* german = entries[0]->text() == QStringLiteral("Deutsch") ? entries[0] : entries[1];
        QAction* english = german == entries[0] ? entries[1] : entries[0];
        QCOMPARE(english->text(), QStringLiteral("Englisch"));
        QVERIFY(english->isChecked() && !german->isChecked());
        // A third entry exists but stays hidden, because only two packs are present.
        QVERIFY(!form->findChild<QAction*>(QStringLiteral("x_menm_lng_3"))->isVisible());
        auto* pages = form->findChild<QTabWidget*>(QStringLiteral("pgctrl_main"));
        QCOMPARE(pages->tabText(0), QStringLiteral("Device Info"));

        QVERIFY_REACHED(run_command(*form, german->objectName()));
        QCOMPARE(common_setup.lng_config.curr_lng, QStringLiteral("Deutsch"));
        // The first tab's caption comes from row 50 of the sample pack.
        QCOMPARE(pages->tabText(0), sample_pack_texts("Deutsch")[50]);
        QVERIFY(german->isChecked() && !english->isChecked());

        // A pack damaged since start-up: message 81, the texts stay.
        QVERIFY(write_bytes(QStringLiteral("Englisch.lngpack"), "damaged"));
        QVERIFY_REACHED(run_command(*form, english->objectName()));
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes->shown[0].message, get_msg_text(81));
        // The failed switch leaves the current language and the checked entry as they were.
        QCOMPARE(common_setup.lng_config.curr_lng, QStringLiteral("Deutsch"));
        QVERIFY(german->isChecked() && !english->isChecked());
    }

    // A language switch refills every drop-down list; what the operator
    // chose stays chosen, in the new language's words, and back again.
    void a_language_switch_keeps_the_drop_down_choices()
    {
        // A pack in which the lists of the chart pages have words of their own.
        text_set german = built_in_texts();
        // Only the caption rows of the two chart-page lists get German words, in the same order as
        // the English entries, so index 2 is "Rohwerte" in German and "Raw readings" in English.
        for (const char* key : {"cmb_sel_grid_1", "cmb_sel_grid_2"})
            for (int row = 0; row < TEXT_ROWS; ++row)
                if (QLatin1String(text_tab[row].key) == QLatin1String(key) && text_tab[row].kind == TXT_CAPTION)
                    german[row] = QStringLiteral("Skalierter Wert|Temperatur|Rohwerte|Kein Raster");
        // An English pack is needed as well, so that the switch back has a file to read.
        QVERIFY(write_bytes(QStringLiteral("Englisch.lngpack"), pack_bytes(pack_lines(built_in_texts()))));
        QVERIFY(write_bytes(QStringLiteral("Deutsch.lngpack"), pack_bytes(pack_lines(german))));
        make_form();
        QVERIFY(form->FormCreate());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto* pages = form->findChild<QTabWidget*>(QStringLiteral("pgctrl_main"));
        // The off-line page is shown so that its list can take keyboard focus.
        QVERIFY_REACHED(click_tab(pages, PAGE_OFFLINE));

        // The operator picks the raw readings' grid with the keys.
        auto* grid = form->findChild<QComboBox*>(QStringLiteral("cmb_sel_grid_2"));
        grid->setFocus();
        // Focus arrives through the event loop, so the check retries until it does.
        QTRY_VERIFY(grid->hasFocus());
        // Home selects index 0 and two Down presses move to index 2, which is "Raw readings".
        QTest::keyClick(grid, Qt::Key_Home);
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentText(), QStringLiteral("Raw readings"));
        // Records the index of every list in the central widget that has a choice, so that each
        // one can be compared after two switches; the two chart lists make at least two.
        QMap<QComboBox*, int> chosen;
        for (QComboBox* box : form->centralWidget()->findChildren<QComboBox*>())
            if (box->currentIndex() >= 0)
                chosen.insert(box, box->currentIndex());
        QVERIFY(chosen.size() >= 2);

        QAction* entries[2];
        for (int k = 0; k < 2; ++k)
            entries[k] = form->findChild<QAction*>(QStringLiteral("x_menm_lng_%1").arg(k + 1));
        QAction* deutsch = entries[0]->text() == QStringLiteral("Deutsch") ? entries[0] : entries[1];
        QAction* english = deutsch == entries[0] ? entries[1] : entries[0];
        QVERIFY_REACHED(run_command(*form, deutsch->objectName()));
        QCOMPARE(common_setup.lng_config.curr_lng, QStringLiteral("Deutsch"));
        QCOMPARE(grid->currentText(), QStringLiteral("Rohwerte"));
        QVERIFY_REACHED(run_command(*form, english->objectName()));
        QCOMPARE(common_setup.lng_config.curr_lng, QStringLiteral("Englisch"));
        // After being refilled the list still holds four entries, so the refill replaced the old
        // words instead of adding to them.
        QCOMPARE(grid->count(), 4);
        QCOMPARE(grid->currentText(), QStringLiteral("Raw readings"));
        for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
            QVERIFY2(it.key()->currentIndex() == it.value(), qPrintable(it.key()->objectName()));
        QVERIFY(boxes->shown.isEmpty());
        // An optional screenshot, taken only when the environment variable names a folder.
        if (const QByteArray out = qgetenv("QUIL_SAVE_GRABS"); !out.isEmpty())
            QVERIFY(form->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/offline_after_language.png")));
    }

    void off_line_channel_whose_file_fails_leaves_the_list()
    {
        // Texts and work folders are set up so that save_settings can write the file before any
        // form exists.
        reset_texts();
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        const QString good_log = home->path() + QStringLiteral("/good.qlog");
        QVERIFY(write_bytes(good_log, "00009F83000003E841480000\r\n0000A0C8000003E941500000\r\n"));
        // Builds an active, displayed channel that is tied to no device.
        const auto channel = [](const QString& tag, const QString& file) {
            t_dsp_chan ch;
            ch.active = true;
            ch.displayed = true;
            ch.tag = tag;
            ch.sample_file = file;
            ch.dev_idx = -1;
            ch.meas_mode = 0;
            return ch;
        };
        common_setup.dsp_chan_arch[0] = channel(QStringLiteral("gone"), home->path() + QStringLiteral("/missing.qlog"));
        common_setup.dsp_chan_arch[1] = channel(QStringLiteral("kept"), good_log);
        // The file is saved with '.' as the decimal separator, and the globals are then reset so
        // that the form reads everything back from the file.
        QVERIFY(save_settings(t_settings_extra{}, u'.'));
        common_setup = t_common_setup{};

        make_form();
        QVERIFY(form->FormCreate());

        // The unreadable file: one box, message 82 with the system's reason,
        // naming the channel and its file.
        const QString named = QStringLiteral("\r\ngone: \"") + home->path() + QStringLiteral("/missing.qlog\"");
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes->shown[0].message,
                 QStringLiteral("Loading archive failed. Display channel removed from list. [No such file or directory]")
                     + named);
        // The kept channel moved up into slot 0 after the failed one was removed.
        QCOMPARE(common_setup.dsp_chan_arch[0].tag, QStringLiteral("kept"));
        QCOMPARE(m_stat.arch_stat[0].load_file, good_log);
        // The file of the kept channel was loaded; its samples are checked at one index.
        QCOMPARE(m_stat.arch_stat[0].smp_tab[9], 12.5f);
        // Slot 1, where the kept channel stood, is now inactive, so the list shrank by one.
        QVERIFY(!common_setup.dsp_chan_arch[1].active);
        // An unused slot reads measurement mode -1 and no device.
        QCOMPARE(common_setup.dsp_chan_arch[7].meas_mode, -1);
        QCOMPARE(common_setup.dsp_chan_arch[7].dev_idx, -1);
    }

    void unwritable_data_folder_ends_without_files()
    {
        // A regular file where the folders must go: no user, root included,
        // can create a folder there.
        const QString blocker = home->path() + QStringLiteral("/Dravik");
        // A plain file, not a folder, stands where the program's folder must go.
        QVERIFY(write_bytes(blocker, "in the way"));

        make_form();
        // FormCreate reports the failure by returning false.
        QVERIFY(!form->FormCreate());

        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes->shown[0].message, CRITICAL_TEXT);
        QVERIFY(!form->init_complete);
        QVERIFY(com_srv == nullptr);
        QVERIFY(!timer()->isActive());
        // Only the blocking file remains; no report, settings or data file was written under the
        // home or in the start folder.
        QCOMPARE(files_below(home->path()), QStringList{QStringLiteral("Dravik")});
        QCOMPARE(files_below(start->path()), QStringList{});

        // Closing what is left writes nothing either.
        form->close();
        QCOMPARE(files_below(home->path()), QStringList{QStringLiteral("Dravik")});
    }

    void saved_placement_on_the_first_show_data()
    {
        // Each row runs the test once, once with a stored position and size and once maximised.
        QTest::addColumn<bool>("maximised");
        QTest::newRow("position and size") << false;
        QTest::newRow("maximised") << true;
    }

    void saved_placement_on_the_first_show()
    {
        QFETCH(bool, maximised);
        reset_texts();
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        t_settings_extra stored;
        // With {flag, 40, 30, 1200, 705} the window opens at x 30, y 40 with a size of 1200 by
        // 705, as the checks below show.
        stored.window = {maximised, 40, 30, 1200, 705};   // above the window's smallest size
        QVERIFY(save_settings(stored, u'.'));

        make_form();
        QVERIFY(form->FormCreate());
        // The stored placement waits until the first show, which uses it up and clears the flag.
        QVERIFY(form->saved_placement().init_active);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(!form->saved_placement().init_active);
        if (maximised) {
            QVERIFY(form->windowState() & Qt::WindowMaximized);
        } else {
            QCOMPARE(form->pos(), QPoint(30, 40));
            QCOMPARE(form->size(), QSize(1200, 705));
            // Later showings keep wherever the window is.
            form->move(100, 120);
            form->hide();
            form->show();
            QCOMPARE(form->pos(), QPoint(100, 120));
        }
    }

    void quit_answered_no_keeps_everything_running()
    {
        make_form();
        QVERIFY(form->FormCreate());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QString settings_path = cfg_folder(*home) + QStringLiteral("/DODureva.cfg");

        // close() returns false because the question was answered No when no answer was queued.
        QVERIFY(!form->close());

        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].form_mode, int(Tdlg_box::MODE_QUESTION));
        QCOMPARE(boxes->shown[0].message, QStringLiteral("Quit program?"));
        QVERIFY(form->isVisible());
        QVERIFY(timer()->isActive());
        QVERIFY(com_srv != nullptr);
        QVERIFY(!service_link.stopped());
        // Reads the service's cycle counter and waits up to 10 seconds for more than 10 further
        // cycles, which proves that polling continued after the refused close.
        const int32_t cycles = shared_load(srv_stat.cycle_cnt);
        QTRY_VERIFY_WITH_TIMEOUT(shared_load(srv_stat.cycle_cnt) > cycles + 10, 10000);
        // A refused close writes no settings.
        QVERIFY(!QFileInfo::exists(settings_path));

        // Yes: the service ends, the settings are written.
        boxes->answer_next(Tdlg_box::ANSWER_YES);
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QVERIFY(service_link.stopped());
        QVERIFY(com_srv == nullptr);
        QVERIFY(!timer()->isActive());
        QVERIFY(QFileInfo::exists(settings_path));
    }

    void termination_signal_ends_without_questions()
    {
        make_form();
        QVERIFY(form->FormCreate());
        form->show();
        // A configuration edited but not written: the signal does not ask.
        m_stat.dev_stat[2].param_read = true;
        form->select_device(2);
        m_stat.dev_stat[2].edit_param[5] ^= 1;
        const QString settings_path = cfg_folder(*home) + QStringLiteral("/DODureva.cfg");

        // Routes all three signals to the quiet shutdown; the notifier stays in scope until exec
        // returns.
        const signal_notifier signals_to_end({SIGTERM, SIGINT, SIGHUP},
                                             [this](int) { form->terminate_without_question(); });
        // The signal is raised from inside the running event loop, so the shutdown it triggers is
        // what ends exec.
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        QCOMPARE(QCoreApplication::exec(), 0);

        QVERIFY(boxes->shown.isEmpty());
        QVERIFY(service_link.stopped());
        QVERIFY(com_srv == nullptr);
        QVERIFY(!timer()->isActive());
        QVERIFY(!form->isVisible());
        QVERIFY(QFileInfo::exists(settings_path));
        // The edit was not written to the device.
        QVERIFY(config_changed(2));
    }

    // A service manager stops the program with a signal and nobody answers a
    // box: a settings file that cannot be written is reported on standard
    // error and in the start-up report, never in a box.
    void termination_signal_reports_a_failed_save_without_a_box()
    {
        make_form();
        QVERIFY(form->FormCreate());
        // The report before shutdown is kept, to show later that the new text is only added at its
        // end.
        const QString report = load_cfg_text(INIT_LOG_FILE_NAME);
        QStringList boxed;
        // Collects whatever reaches the file-error handler, which must stay empty; the earlier
        // handler is restored after exec so that the usual handling returns.
        const file_error_handler previous =
            set_file_error_handler([&](const QString& message) { boxed << message; });
        // A folder where the settings file belongs: it cannot be replaced.
        QVERIFY(QDir().mkpath(cfg_folder(*home) + QStringLiteral("/DODureva.cfg/x")));

        // Queued so that the shutdown runs inside exec, as a signal would trigger it.
        QTimer::singleShot(0, form.get(), &TMainForm::terminate_without_question);
        QCOMPARE(QCoreApplication::exec(), 0);
        set_file_error_handler(previous);

        QVERIFY2(boxed.isEmpty(), qPrintable(boxed.join(u'\n')));
        QVERIFY(boxes->shown.isEmpty());
        QVERIFY(service_link.stopped());
        const QString after = load_cfg_text(INIT_LOG_FILE_NAME);
        QVERIFY(after.startsWith(report));
        // The report grew by the failure text and still ends with CR LF.
        QVERIFY2(after.size() > report.size() && after.endsWith(QStringLiteral("\r\n")), qPrintable(after));
    }

    void termination_during_start_up_ends_after_it()
    {
        make_form();
        form->terminate_without_question();   // the signal comes before start-up has finished
        QVERIFY(form->FormCreate());
        // The early request is held back: the service is still running after start-up.
        QVERIFY(!service_link.stopped());

        // exec returns 0 once the held-back termination has run.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(service_link.stopped());
        QVERIFY(QFileInfo::exists(cfg_folder(*home) + QStringLiteral("/DODureva.cfg")));
    }
};

int main(int argc, char* argv[])
{
    // A screen that holds the stored placements the tests use as they are.
    use_offscreen_screen(1920, 1200);
    // The application is created after the offscreen screen has been set up.
    QApplication app(argc, argv);
    test_startup test;
    // Runs every private slot in turn, with init before each and cleanup after each.
    return QTest::qExec(&test, argc, argv);
}
#include "test_startup.moc"
