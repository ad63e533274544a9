// Calibration and export on the main window: the buttons of the products and
// outputs pages reach the capture dialog, the diagram and the output
// calibration; the export commands act on the chart pages only.

#include "box_answers.h"
#include "calibration/cal_menu.h"
#include "calibration/calib_in.h"
#include "calibration/calib_points.h"
#include "charts/exp_setup.h"
#include "file_dialog_answers.h"
#include "operator_steps.h"
#include "widgets/tool_state.h"
#include "window/main_form.h"
#include "charts/chart_pages.h"

#include "chart/draw_stat.h"
#include "files/texts.h"
#include "model/calib_points.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "model/request_handshake.h"
#include "model/regional_separators.h"
#include "model/shared_access.h"
#include "support/request_stand_in.h"
#include "support/find_control.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace {

constexpr int SLOT = 3;

// Returns the shared records to a fresh start: setup cleared, request state reset, no device
// selected, each device's state reset, access level 1 and service mode on. Both init and cleanup
// call it, so every test starts and ends on the same records.
void reset_records()
{
    common_setup = t_common_setup{};
    init_req_state();
    m_stat.dev_selected = -1;
    m_stat.off_line_vaild = false;
    for (int i = 0; i < DEV_COUNT; ++i)
        reset_dev_stat(i);
    m_stat.acc_level = 1;
    m_stat.service_ena = true;
}

// Gives every product of `d` three calibration points with one decimal. For j = 0, 1, 2 the raw
// counts are 200000 + 300000·j, that is 200000, 500000 and 800000. The values are 10 + 30·j, that
// is 10, 40 and 70. All other edit registers are zero.
void fill_config(t_dev_stat& d)
{
    std::fill(std::begin(d.edit_param), std::end(d.edit_param), uint16_t(0));
    std::fill(std::begin(d.edit_prod), std::end(d.edit_prod), uint16_t(0));
    for (int prod = 0; prod < PROD_COUNT; ++prod) {
        uint16_t* r = d.edit_prod + PROD_REC_LEN * prod;
        r[PRD_CAL_PTS] = 3;
        r[PRD_DECP] = 1;
        for (int j = 0; j < 3; ++j) {
            u32_to_regs(200000u + 300000u * j, r + prd_cal_raw(j));
            float_to_regs(10.0f + 30.0f * j, r + prd_cal_val(j));
        }
    }
    // The read copies are made equal to the edited ones, and `param_read` marks the configuration
    // as read.
    std::copy(std::begin(d.edit_param), std::end(d.edit_param), d.read_param);
    std::copy(std::begin(d.edit_prod), std::end(d.edit_prod), d.read_prod);
    d.param_read = true;
}

}

class test_main_calibration : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainForm> form;
    std::unique_ptr<file_dialog_answers> file_answers;
    int file_dialogs = 0;

    // Looks up a control by object name anywhere under the form.
    template <typename T>
    T* child(const char* name) const
    {
        return find_control<T>(form.get(), QLatin1String(name));
    }

private slots:
    void initTestCase() { reset_texts(); }

    // The records and the slot's configuration are set before the form is created, so the form
    // starts on them. The device is selected only after the window is exposed. Each file dialog is
    // then answered by the handler below.
    void init()
    {
        dec_sep = u'.';
        reset_records();
        common_setup.dev_conn[SLOT].active = true;
        common_setup.dev_conn[SLOT].tag = QStringLiteral("Silo");
        fill_config(m_stat.dev_stat[SLOT]);
        form = std::make_unique<TMainForm>();
        form->set_captions();
        form->apply_service_mode();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->select_device(SLOT);
        file_dialogs = 0;
        file_answers = std::make_unique<file_dialog_answers>();
        // Counts every file dialog shown, so the export test can tell whether a command asked for
        // a file name.
        file_answers->answer_with = [this](const shown_file_dialog&) {
            ++file_dialogs;
            return QString();   // cancelled
        };
    }

    // The dialog answers and the form go first, then the records. Service mode is switched off
    // after `reset_records`, because that call turns it on.
    void cleanup()
    {
        file_answers.reset();
        form.reset();
        reset_records();
        m_stat.service_ena = false;
    }

    // Button "cmd_calin_3" opens the capture for point index 2, so the buttons count from 1 and
    // `cal_pt` from 0. Opening it raises the device's calibration request, and the dialog is
    // window-modal.
    void read_raw_value_opens_the_capture_for_its_point()
    {
        form->show_page_by_tag(5);
        QTest::mouseClick(child<QPushButton>("cmd_calin_3"), Qt::LeftButton);
        auto* dlg = form->findChild<TCalib_In*>();
        QVERIFY(dlg && dlg->isVisible());
        QCOMPARE(dlg->cal_pt, 2);
        QVERIFY(m_stat.dev_stat[SLOT].calib_req);
        QCOMPARE(dlg->windowModality(), Qt::WindowModal);
        QVERIFY_REACHED(click_button(dlg->cmd_abort()));
        QVERIFY(!dlg->isVisible());
    }

    // The first raw count shown is 800000, the value `fill_config` writes for j = 2. The form
    // stays enabled while the diagram is open.
    void the_diagram_button_shows_the_edited_products_points()
    {
        form->show_page_by_tag(5);
        QTest::mouseClick(child<QPushButton>("cmd_cal_diag"), Qt::LeftButton);
        auto* wnd = form->findChild<TCalib_points*>();
        QVERIFY(wnd && wnd->isVisible());
        QCOMPARE(wnd->curve.pts_cnt, 3);
        QCOMPARE(wnd->curve.calib_raw[0], 800000);
        QVERIFY(form->isEnabled());
        QVERIFY_REACHED(click_button(wnd->cmd_close()));
        QVERIFY(!wnd->isVisible());
    }

    void confirm_stores_the_output_feedback_and_shows_it()
    {
        box_answers boxes;
        request_stand_in service([](service_request& r) {
            if (auto* release = std::get_if<output_release_request>(&r)) {
                release->feedback_read = true;
                release->feedback = 3333;
            }
            return true;
        });
        form->show_page_by_tag(4);
        auto* bar = child<QScrollBar>("scr_cal_20ma");
        QVERIFY(bar->isVisible());
        QVERIFY(bar->isEnabled());
        bar->setFocus();
        bar->setValue(9876);
        QTest::mouseClick(child<QPushButton>("cmd_calout_20"), Qt::LeftButton);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(m_stat.dev_stat[SLOT].edit_param[PAR_CAL_20MA], uint16_t(9876));
        QCOMPARE(m_stat.dev_stat[SLOT].edit_param[PAR_FB_20MA], uint16_t(3333));
        QCOMPARE(bar->value(), 9876);   // the page shows the stored set value
    }

    // The bar sets the output live: each key moves the value, the thumb and
    // the output that reaches the device the same way.
    void the_output_bar_keys_move_the_output_the_way_the_thumb_moves()
    {
        std::atomic<int> last_set{-1};
        request_stand_in service([&](service_request& r) {
            if (const auto* drive = std::get_if<output_drive_request>(&r))
                last_set = drive->value;
            return true;
        });
        form->show_page_by_tag(4);
        auto* bar = child<QScrollBar>("scr_cal_4ma");
        QVERIFY(bar->isVisible() && bar->isEnabled());
        bar->setValue(0);
        bar->setFocus();
        QTRY_VERIFY(bar->hasFocus());
        // Builds a style option from the bar's current state and asks the style where it draws the
        // slider. The result is the thumb's left edge in bar coordinates.
        const auto thumb_x = [bar] {
            QStyleOptionSlider opt;
            opt.initFrom(bar);
            opt.orientation = bar->orientation();
            opt.minimum = bar->minimum();
            opt.maximum = bar->maximum();
            opt.sliderPosition = bar->sliderPosition();
            opt.sliderValue = bar->value();
            opt.singleStep = bar->singleStep();
            opt.pageStep = bar->pageStep();
            opt.upsideDown = bar->invertedAppearance();
            return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar).x();
        };
        // The value sent is shown beside the bar: a small step moves the
        // thumb less than a pixel.
        auto* shown = child<QLabel>("x_lbl_cal_4ma_val");
        QVERIFY(shown->isVisible());
        // The expected values trace the bar's steps: a page is 640 and an arrow key is 2. From 0,
        // PageUp gives 640, End gives the maximum of 12800, Left gives 12798, and PageDown then
        // gives 12798 − 640 = 12158.
        const struct {
            Qt::Key key;
            int value;
        } steps[] = {
            {Qt::Key_PageUp, 640},  {Qt::Key_Right, 642},  {Qt::Key_Up, 644},     {Qt::Key_Left, 642},
            {Qt::Key_Down, 640},    {Qt::Key_PageDown, 0}, {Qt::Key_End, 12800}, {Qt::Key_Left, 12798},
            {Qt::Key_PageDown, 12158}, {Qt::Key_Home, 0},
        };
        for (const auto& step : steps) {
            const int before = bar->value();
            const int x_before = thumb_x();
            QTest::keyClick(bar, step.key);
            QCOMPARE(bar->value(), step.value);
            // The comparisons allow equality because a step of 2 can leave the thumb on the same
            // pixel.
            if (step.value > before)
                QVERIFY(thumb_x() >= x_before);
            else
                QVERIFY(thumb_x() <= x_before);
            // A page moves the thumb a step the eye sees.
            if (step.key == Qt::Key_PageUp || step.key == Qt::Key_PageDown)
                QVERIFY2(std::abs(thumb_x() - x_before) >= 4,
                         qPrintable(QStringLiteral("%1 -> %2").arg(x_before).arg(thumb_x())));
            QCOMPARE(shown->text(), QString::number(step.value));
            QTRY_COMPARE_WITH_TIMEOUT(last_set.load(), step.value, 10000);
        }
        // When QUIL_SAVE_GRABS names a folder, the page holding the bar is saved there as a
        // picture.
        if (const QByteArray out = qgetenv("QUIL_SAVE_GRABS"); !out.isEmpty())
            QVERIFY(bar->parentWidget()->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/output_bars.png")));
        // After Home the value is 0, so the thumb must sit in the bar's left quarter.
        QVERIFY(thumb_x() < bar->width() / 4);
    }

    // Both export kinds are switched on in the tool state. On page 1 the commands can still be
    // run, but they open no file dialog, and the CSV menu entry cannot be reached. On tab 7 each
    // command opens one dialog, which the answer cancels, so the count is 2.
    void export_commands_act_on_the_chart_pages_only()
    {
        tool_state |= TOOL_EXP_CSV | TOOL_EXP_BMP;
        form->show_page_by_tag(1);
        QVERIFY_REACHED(run_command(*form, "tcmd_exp_exc"));
        QVERIFY_REACHED(run_command(*form, "tcmd_exp_bmp"));
        QVERIFY(!can_reach(*form, "menm_exp_csv"));
        QCOMPARE(file_dialogs, 0);

        QVERIFY_REACHED(click_tab(child<QTabWidget>("pgctrl_main"), 7));
        QVERIFY_REACHED(run_command(*form, "tcmd_exp_exc"));
        QVERIFY_REACHED(run_command(*form, "menm_exp_bmp"));
        QCOMPARE(file_dialogs, 2);
    }

    // Live channel 0 reads raw counts of the slot, and cursor 1 holds 500123.4. A right click in
    // column 7 opens the calibration menu, while column 2 opens the channel menu.
    void a_right_click_on_a_raw_cursor_cell_offers_the_calibration_points()
    {
        common_setup.dsp_chan_live[0] = t_dsp_chan{true, true, {}, "raw", SLOT, 1};
        form->show_page_by_tag(6);
        form->chart_room().upd_chart(CHART_LIVE, false);   // the grid shows the channel
        draw_stat[CHART_LIVE].ptr_val[0][0] = 500123.4f;   // "Cursor 1"
        auto* grid = child<QTableWidget>("grd_setup_live");
        QVERIFY(grid->rowCount() >= 1);

        const QPoint cell = grid->visualRect(grid->model()->index(0, 7)).center();
        QMenu* opened = right_click_menu(grid->viewport(), cell);
        QCOMPARE(opened, child<QMenu>("menp_cal"));
        operator_steps::close_menus();
        // The product uses three points.
        QVERIFY_REACHED(popup_item(grid->viewport(), cell, QStringLiteral("menp_cal_pt3"), false));
        QVERIFY(!popup_item(grid->viewport(), cell, QStringLiteral("menp_cal_pt4"), false));
        QVERIFY(child<QAction>("menp_cal_pt1")->text().startsWith("Silo - Calibration point 1 - "));
        QVERIFY_REACHED(run_popup_command(grid->viewport(), cell, QStringLiteral("menp_cal_pt3")));
        // Choosing point 3 stores the cursor value as 500123, without its fraction, in point index
        // 2 of product 0. The raw text box of point 3 shows the same number.
        const uint16_t* prod = m_stat.dev_stat[SLOT].edit_prod;   // product 0 is edited
        QCOMPARE(cal_point_raw(prod, 2), 500123u);
        QCOMPARE(child<QLineEdit>("txt_raw_3")->text(), QStringLiteral("500123"));

        const QPoint other = grid->visualRect(grid->model()->index(0, 2)).center();
        QCOMPARE(right_click_menu(grid->viewport(), other), child<QMenu>("menp_dsp"));
        operator_steps::close_menus();
    }

    // The export setup opens from tab 6 while the form stays enabled, and the dialog is not modal.
    void export_setup_opens_without_blocking_the_window()
    {
        QVERIFY_REACHED(click_tab(child<QTabWidget>("pgctrl_main"), 6));
        QVERIFY_REACHED(run_command(*form, "menm_exp_setup"));
        auto* dlg = form->findChild<Texp_setup*>();
        QVERIFY(dlg && dlg->isVisible());
        QVERIFY(form->isEnabled());
        QVERIFY(!dlg->isModal());
    }
};

QTEST_MAIN(test_main_calibration)
#include "test_main_calibration.moc"
