// A chart cursor value as a calibration point: which grid cells open the
// calibration menu and which the display-channel menu, the menu's entries and
// captions, and the point that takes the rounded value.

#include "calibration/cal_menu.h"
#include "editor/calibration_widgets.h"
#include "charts/chart_setup_grid.h"
#include "operator_steps.h"

#include "chart/draw_stat.h"
#include "files/texts.h"
#include "model/calib_points.h"
#include "model/common_data.h"
#include "model/register_map.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Device slot used by every test: it is selected in init, and its edited product 6 is where a
// chosen point lands.
constexpr int SLOT = 4;
// Screen position reported as the right click. The popped-up menu's top left corner must be
// exactly here, and ball_position must equal it for either menu.
const QPoint CLICK(300, 200);

}

// Each test gets fresh widgets from init, and cleanup destroys them, so no menu or callback count
// carries over from one test to the next.
class test_cal_menu : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> owner;
    // Control set handed to TCal_menu: the calibration menu, the display-channel menu and five
    // point entries, all built in init as children of owner.
    TCal_menu::controls c;
    // The product page's controls, as the editor offers them.
    calibration_widgets::controls product_page;
    // Built from product_page before menu, because menu receives this pointer through c.pages.
    std::unique_ptr<calibration_widgets> pages;
    std::unique_ptr<TCal_menu> menu;
    QMenu* opened = nullptr;   // the menu that popped up
    QPoint opened_at;          // where its top left corner is on the screen
    // Number of on_point_stored calls, so a test can tell whether a point was written.
    int stored = 0;

    // Start of product 6's words inside the slot's edited product; init sets ed_prod_id to 6 to
    // match.
    uint16_t* product() { return m_stat.dev_stat[SLOT].edit_prod + prod_word_idx(6, 0); }

    // The grid's report of a right click; the menu that pops up is the
    // application's active popup.
    void right_click(int chart, int column, int slot)
    {
        // Closes any popup left open so that activePopupWidget below can only be the menu this
        // click opened.
        operator_steps::close_menus();
        opened = nullptr;
        menu->setup_grid_right_clicked(chart, slot, column, CLICK);
        // Stays null when the click opened no popup menu, and then opened_at is left alone.
        opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (opened)
            opened_at = opened->geometry().topLeft();
    }

    // Clicks an entry of the menu that popped up, as the operator does.
    bool choose(QAction* entry)
    {
        // Refuses an entry that is not in the menu that actually opened, so choosing a point fails
        // when the display-channel menu popped up instead.
        if (!opened || !opened->actions().contains(entry))
            return false;
        return bool(operator_steps::walk_open_menu(opened, {entry}, true));
    }

    // Captions of the point entries still visible after prepare_cal_menu, in entry order; entries
    // beyond the product's point count are hidden.
    QStringList visible_entries() const
    {
        QStringList list;
        for (QAction* a : c.menp_cal_pt)
            if (a->isVisible())
                list << a->text();
        return list;
    }

private slots:
    void initTestCase() { quiet_offscreen_popups(); }

    void init()
    {
        reset_texts();
        owner = std::make_unique<QWidget>();
        c.menp_cal = new QMenu(owner.get());
        c.menp_dsp = new QMenu(owner.get());
        // Five entries and five point fields, with texts 10.5, 21.0, 31.5, 42.0 and 52.5, which
        // reappear at the end of the menu captions as "- 10.5 %" and so on.
        for (int i = 0; i < 5; ++i) {
            c.menp_cal_pt[i] = c.menp_cal->addAction(QString());
            product_page.txt_cal[i] = new QLineEdit(QString::number(10.5 * (i + 1), 'f', 1), owner.get());
        }
        product_page.x_cmb_cal_pts = new QComboBox(owner.get());
        // Combo index 0..3 selects 2..5 points; the tests choose index 3 for five points.
        product_page.x_cmb_cal_pts->addItems({"2", "3", "4", "5"});
        pages = std::make_unique<calibration_widgets>(product_page);
        c.pages = pages.get();
        menu = std::make_unique<TCal_menu>(c);
        stored = 0;
        menu->on_point_stored = [this] { ++stored; };

        // Slot 4 is selected, its edited product is 6, there is no off-line parameter set, and the
        // device tag "Dryer" becomes the caption prefix.
        reset_dev_stat(SLOT);
        m_stat.dev_selected = SLOT;
        m_stat.dev_stat[SLOT].ed_prod_id = 6;
        m_stat.off_line_vaild = false;
        common_setup.dev_conn[SLOT].tag = QStringLiteral("Dryer");
        // Clears every channel in both charts, so only the channels set below are active.
        for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch) {
            common_setup.dsp_chan_live[ch] = t_dsp_chan{};
            common_setup.dsp_chan_arch[ch] = t_dsp_chan{};
        }
        for (int d = 0; d < CHART_COUNT; ++d) {
            draw_stat[d] = t_draw_stat{};
            // NaN means no cursor value; a cell holding NaN must open the display-channel menu.
            for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch)
                draw_stat[d].ptr_val[ch][0] = draw_stat[d].ptr_val[ch][1] = draw_stat[d].ptr_avg[ch] = std::nanf("");
        }
        // Live channel 2 shows raw values, channel 0 scaled ones.
        common_setup.dsp_chan_live[2] = t_dsp_chan{true, true, {}, "raw", SLOT, MEAS_RAW};
        common_setup.dsp_chan_live[0] = t_dsp_chan{true, true, {}, "scaled", SLOT, MEAS_SCALED};
        // 812.6 rounds to 813, the value the first test expects in calib_data and in the stored
        // point.
        draw_stat[CHART_LIVE].ptr_val[2][0] = 812.6f;      // "Cursor 1": pointer 2
        // As a float this is 700000.375, so it rounds to 700000.
        draw_stat[CHART_LIVE].ptr_val[2][1] = 700000.4f;   // "Cursor 2": pointer 1
        // 650000.5 is exact in a float and rounds half away from zero to 650001.
        draw_stat[CHART_LIVE].ptr_avg[2] = 650000.5f;
        draw_stat[CHART_LIVE].ptr_val[0][0] = 12.5f;
    }

    void cleanup()
    {
        // Closes popups before the menus' owner is destroyed, then restores the slot's global
        // state that init changed.
        operator_steps::close_menus();
        menu.reset();
        pages.reset();
        owner.reset();
        reset_dev_stat(SLOT);
        m_stat.dev_selected = -1;
        common_setup.dev_conn[SLOT] = t_dev_conn{};
    }

    void a_raw_cursor_cell_becomes_the_chosen_point()
    {
        // Cursor 1 cell of live raw channel 2 opens the calibration menu at the click point, with
        // the value 812.6 already rounded.
        right_click(CHART_LIVE, chart_setup_grid::COL_CURSOR_1, 2);
        QCOMPARE(opened, c.menp_cal);
        QCOMPARE(opened_at, CLICK);
        QCOMPARE(menu->calib_data, 813);

        QVERIFY(choose(c.menp_cal_pt[1]));
        QVERIFY(!opened->isVisible());
        // Only entry 1 (the second point) takes the value; point 0 stays at the zero left by
        // reset_dev_stat.
        QCOMPARE(cal_point_raw(product(), 1), 813u);
        QCOMPARE(cal_point_raw(product(), 0), 0u);
        QCOMPARE(stored, 1);
        QCOMPARE(QToolTip::text(), QStringLiteral("Calibration data updated"));
    }

    void which_cells_open_which_menu()
    {
        struct row {
            int chart, column, slot;
            QMenu* expected;
            int calib_data;
        };
        // Channel 5 is inactive but has a value, channel 7 is active but has none, and archive
        // channel 2 shows scaled values.
        common_setup.dsp_chan_live[5] = t_dsp_chan{false, false, {}, "gone", SLOT, MEAS_RAW};
        draw_stat[CHART_LIVE].ptr_val[5][0] = 1000.0f;   // inactive channel
        common_setup.dsp_chan_live[7] = t_dsp_chan{true, true, {}, "raw, no value", SLOT, MEAS_RAW};
        common_setup.dsp_chan_arch[2] = t_dsp_chan{true, true, {}, "scaled off-line", 0, MEAS_SCALED};
        draw_stat[CHART_ARCH].ptr_val[2][0] = 5.0f;

        const row rows[] = {
            {CHART_LIVE, chart_setup_grid::COL_CURSOR_2, 2, c.menp_cal, 700000},
            {CHART_LIVE, chart_setup_grid::COL_AVG, 2, c.menp_cal, 650001},   // rounded half away from zero
            {CHART_LIVE, chart_setup_grid::COL_CURSOR_1, 0, c.menp_dsp, 0},   // scaled value
            {CHART_LIVE, chart_setup_grid::COL_SCREW, 2, c.menp_dsp, 0},      // not a cursor column
            {CHART_LIVE, -1, 2, c.menp_dsp, 0},
            {CHART_LIVE, chart_setup_grid::COL_CURSOR_1, -1, c.menp_dsp, 0},  // no channel's row
            {CHART_LIVE, chart_setup_grid::COL_CURSOR_1, 5, c.menp_dsp, 0},   // inactive channel
            {CHART_LIVE, chart_setup_grid::COL_CURSOR_1, 7, c.menp_dsp, 0},   // no value (NaN)
            {CHART_ARCH, chart_setup_grid::COL_CURSOR_1, 2, c.menp_dsp, 0},   // off-line channel shows scaled
        };
        for (const row& r : rows) {
            // Cleared before each click, so a row expecting 0 proves that the display-channel menu
            // left calib_data untouched.
            menu->calib_data = 0;
            right_click(r.chart, r.column, r.slot);
            QVERIFY2(opened == r.expected, qPrintable(QStringLiteral("column %1 channel %2").arg(r.column).arg(r.slot)));
            QCOMPARE(menu->calib_data, r.calib_data);
            // Whichever menu opens, the click point is recorded.
            QCOMPARE(menu->ball_position, CLICK);
        }
    }

    void off_line_a_point_needs_a_loaded_parameter_set()
    {
        // With no device selected, a point can only go to the off-line product in
        // m_stat.edit_prod.
        m_stat.dev_selected = -1;
        common_setup.dsp_chan_arch[0] = t_dsp_chan{true, true, {}, "raw", 0, MEAS_RAW};
        draw_stat[CHART_ARCH].ptr_val[0][0] = 4321.0f;

        // No off-line parameter set has been loaded yet, so even a raw cursor value opens only the
        // display-channel menu.
        right_click(CHART_ARCH, chart_setup_grid::COL_CURSOR_1, 0);
        QCOMPARE(opened, c.menp_dsp);

        m_stat.off_line_vaild = true;
        // Off-line product 1, whose words start at prod_word_idx(1, 0) in the zeroed
        // m_stat.edit_prod.
        m_stat.ed_prod_id = 1;
        product_page.x_cmb_cal_pts->setCurrentIndex(3);   // five points: the fifth is offered
        std::fill(std::begin(m_stat.edit_prod), std::end(m_stat.edit_prod), uint16_t(0));
        right_click(CHART_ARCH, chart_setup_grid::COL_CURSOR_1, 0);
        QCOMPARE(opened, c.menp_cal);
        // Off-line captions have no device tag before the point number.
        QVERIFY(c.menp_cal_pt[0]->text().startsWith("Calibration point 1 - "));   // no device prefix
        QVERIFY(choose(c.menp_cal_pt[4]));
        // Entry 4 (the fifth point) takes the archive cursor value 4321.
        QCOMPARE(cal_point_raw(m_stat.edit_prod + prod_word_idx(1, 0), 4), 4321u);
        // Leaves the global off-line flag as init expects it.
        m_stat.off_line_vaild = false;
    }

    void the_menu_offers_as_many_points_as_the_product_uses()
    {
        // With index 0 (two points), only two captions are visible, each with its field's value:
        // 10.5 and 21.0.
        product_page.x_cmb_cal_pts->setCurrentIndex(0);   // two points
        QVERIFY(menu->prepare_cal_menu());
        QCOMPARE(visible_entries(), (QStringList{"Dryer - Calibration point 1 - 10.5 %",
                                                 "Dryer - Calibration point 2 - 21.0 %"}));
        product_page.x_cmb_cal_pts->setCurrentIndex(1);
        QVERIFY(menu->prepare_cal_menu());
        QCOMPARE(visible_entries().size(), 3);
        product_page.x_cmb_cal_pts->setCurrentIndex(3);   // five points
        QVERIFY(menu->prepare_cal_menu());
        QCOMPARE(visible_entries().size(), 5);
        // The fifth caption carries the fifth field's text, 10.5 × 5 = 52.5.
        QCOMPARE(visible_entries().last(), QStringLiteral("Dryer - Calibration point 5 - 52.5 %"));
    }

    void a_product_outside_the_records_takes_nothing()
    {
        // Product 30 is not one of the product records, so storing entry 0 must not write anything
        // or signal a store.
        m_stat.dev_stat[SLOT].ed_prod_id = 30;
        menu->calib_data = 1234;
        menu->store_menu_point(0);
        QCOMPARE(stored, 0);
    }
};

QTEST_MAIN(test_cal_menu)
#include "test_cal_menu.moc"
