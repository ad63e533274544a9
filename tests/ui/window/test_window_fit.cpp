// The main window on a 1366 x 768 screen: a placement stored on a larger
// screen is fitted to it, so the chart pages' scroll bars, scale boxes and
// channel grids stay on the screen; at the smallest size in Expert mode every
// page tab shows whole.

#include "box_answers.h"
#include "offscreen_screen.h"
#include "window/main_form.h"
#include "window/page_tags.h"

#include "files/log_line.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "support/start_folder.h"
#include "support/temp_data_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <bit>
#include <memory>

namespace {

constexpr QSize SCREEN(1366, 768);

QString shot_path(const QString& name)
{
    return QDir::temp().filePath(QStringLiteral("quil_window_fit_%1.png").arg(name));
}

}

class test_window_fit : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<start_folder> start;
    std::unique_ptr<box_answers> boxes;
    std::unique_ptr<TMainForm> form;

    // Starts the program with `placement` (maximised, top, left, width,
    // height) stored in its settings file, and shows the window.
    void start_with(const t_window_state& placement)
    {
        reset_texts();
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        t_settings_extra stored;
        stored.window = placement;
        QVERIFY(save_settings(stored, u'.'));
        common_setup = t_common_setup{};
        form = std::make_unique<TMainForm>();
        QVERIFY(form->FormCreate());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

private slots:
    void init()
    {
        common_setup = t_common_setup{};
        home = std::make_unique<temp_data_home>();
        start = std::make_unique<start_folder>();
        boxes = std::make_unique<box_answers>();
    }

    void cleanup()
    {
        if (form)
            form->terminate_without_question();
        form.reset();
        boxes.reset();
        start.reset();
        home.reset();
    }

    void the_screen_is_the_one_asked_for()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), SCREEN);
    }

    // 1200 x 800 stored on a larger screen: the window opens within this
    // one, and every control of the chart pages is inside the window.
    void a_stored_placement_larger_than_the_screen_is_fitted_to_it()
    {
        start_with({false, 150, 300, 1200, 800});
        const QRect screen = form->screen()->availableGeometry();
        QTRY_VERIFY2(screen.contains(form->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(form->frameGeometry().x())
                                    .arg(form->frameGeometry().y())
                                    .arg(form->frameGeometry().width())
                                    .arg(form->frameGeometry().height())));
        QCOMPARE(form->width(), 1200);   // the width fits: only the position moves
        QVERIFY(form->height() < 800);
        for (const int page : {PAGE_ONLINE, PAGE_OFFLINE}) {
            form->show_page_by_tag(page);
            QApplication::processEvents();
            QWidget* shown = form->findChild<QTabWidget*>(QStringLiteral("pgctrl_main"))->currentWidget();
            for (QWidget* w : shown->findChildren<QWidget*>()) {
                if (!w->isVisible() || w->window() != form.get())
                    continue;
                const QRect in_window(w->mapTo(form.get(), QPoint(0, 0)), w->size());
                QVERIFY2(form->rect().contains(in_window),
                         qPrintable(QStringLiteral("page %1: %2 outside the window").arg(page).arg(w->objectName())));
            }
            QVERIFY(form->grab().save(shot_path(QStringLiteral("page_%1").arg(page))));
        }
    }

    // A placement that fits is taken as it is.
    void a_placement_that_fits_is_kept()
    {
        start_with({false, 40, 30, 1200, 705});
        QCOMPARE(form->pos(), QPoint(30, 40));
        QCOMPARE(form->size(), QSize(1200, 705));
    }

    // At the smallest window in Expert mode (the most tabs), every tab is
    // whole and none has scrolled away.
    void at_the_smallest_size_every_tab_shows_whole()
    {
        start_with({false, 0, 0, 100, 100});
        form->set_access_mode(true);
        form->resize(form->minimumSize());
        QApplication::processEvents();
        QVERIFY(form->frameGeometry().width() <= SCREEN.width());
        auto* pages = form->findChild<QTabWidget*>(QStringLiteral("pgctrl_main"));
        QTabBar* tabs = pages->tabBar();
        int shown_tabs = 0;
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            ++shown_tabs;
            const QRect r = tabs->tabRect(i);
            QVERIFY2(tabs->rect().contains(r), qPrintable(tabs->tabText(i)));
            QVERIFY2(r.width() >= tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)), qPrintable(tabs->tabText(i)));
        }
        QCOMPARE(shown_tabs, 8);
        QVERIFY(pages->rect().contains(QRect(tabs->mapTo(pages, QPoint(0, 0)), tabs->size())));
        QVERIFY(form->grab().save(shot_path(QStringLiteral("smallest_expert"))));
    }

    // The off-line page with logs of two days of one device, one holding a
    // single sample at the very end of the day, and an empty log: the source
    // column keeps the days apart (its hint holds the path) and the empty
    // log is told of. The page is kept as a picture.
    void off_line_logs_of_two_days_and_an_empty_one()
    {
        const QString stem = home->path() + QStringLiteral("/Dryer with a long description_20481234_");
        const QString days[] = {stem + QStringLiteral("20261212.qlog"), stem + QStringLiteral("20261213.qlog")};
        const int32_t last = SLOTS_PER_DAY - 1;
        const auto write_log = [](const QString& path, int32_t first, int32_t end) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int32_t i = first; i <= end; ++i) {
                char line[LOG_LINE_LEN];
                encode_log_line(line, static_cast<uint32_t>(i), 215, 4242, std::bit_cast<uint32_t>(12.5f + i % 50));
                file.write(line, LOG_LINE_LEN);
                file.write("\r\n");
            }
        };
        write_log(days[0], 180000, 200000);
        write_log(days[1], last, last);
        const QString empty = home->path() + QStringLiteral("/empty_20261211.qlog");
        {
            QFile file(empty);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto channel = [](const QString& tag, const QString& file, int32_t colour) {
            t_dsp_chan ch;
            ch.active = true;
            ch.displayed = true;
            ch.tag = tag;
            ch.sample_file = file;
            ch.dev_idx = -1;
            ch.meas_mode = 0;
            ch.color = colour;
            ch.line_thk = 1;
            return ch;
        };
        reset_texts();
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        common_setup = t_common_setup{};
        common_setup.dsp_chan_arch[0] = channel(QStringLiteral("Friday"), days[0], 0x0000FF);
        common_setup.dsp_chan_arch[1] = channel(QStringLiteral("Saturday"), days[1], 0xFF0000);
        common_setup.dsp_chan_arch[2] = channel(QStringLiteral("Nothing"), empty, 0x00A000);
        QVERIFY(save_settings(t_settings_extra{}, u'.'));
        common_setup = t_common_setup{};
        form = std::make_unique<TMainForm>();
        QVERIFY(form->FormCreate());
        form->resize(1200, 700);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].form_mode, int(Tdlg_box::MODE_INFO));
        QVERIFY2(boxes->shown[0].message.startsWith(get_msg_text(MSG_LOG_HOLDS_NO_SAMPLES).arg(QStringLiteral("empty_20261211.qlog"))),
                 qPrintable(boxes->shown[0].message));

        form->show_page_by_tag(PAGE_OFFLINE);
        QApplication::processEvents();
        auto* grid = form->findChild<QTableWidget*>(QStringLiteral("grd_setup_arch"));
        QCOMPARE(grid->item(0, 2)->toolTip(), days[0]);
        QCOMPARE(grid->item(1, 2)->toolTip(), days[1]);
        QVERIFY(form->grab().save(shot_path(QStringLiteral("offline"))));
    }
};

int main(int argc, char* argv[])
{
    use_offscreen_screen(SCREEN.width(), SCREEN.height());
    QApplication app(argc, argv);
    test_window_fit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_fit.moc"
