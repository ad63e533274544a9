// The calibration points window: where its points come from (the selected
// device's edited product, the off-line configuration, nothing without a valid
// configuration), its texts, its picture, and that it blocks nothing.

#include "calibration/calib_points.h"

#include "files/texts.h"
#include "model/calib_points.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "support/image_pixels.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Device slot whose edited product the window reads when it is selected.
constexpr int SLOT = 1;
// Colour of the point markers; the tests count or probe pixels of this colour.
constexpr QRgb PURPLE = 0x800080;

// Writes point j's raw count and value into the product's register words at that point's offsets.
void set_point(uint16_t* prod, int j, uint32_t raw, float value)
{
    u32_to_regs(raw, prod + prd_cal_raw(j));
    float_to_regs(value, prod + prd_cal_val(j));
}

}

class test_calib_points : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        reset_texts();
        reset_dev_stat(SLOT);
        // No device selected and no off-line set, so each test turns on only the source it checks.
        m_stat.dev_selected = -1;
        m_stat.off_line_vaild = false;
        m_stat.ed_prod_id = 0;
        std::fill(std::begin(m_stat.edit_prod), std::end(m_stat.edit_prod), uint16_t(0));
    }

    void cleanup()
    {
        reset_dev_stat(SLOT);
        m_stat.dev_selected = -1;
        m_stat.off_line_vaild = false;
    }

    // Product 2 uses three points; the fourth is written but must be ignored. The curve lists the
    // points with raw count falling: 820000, 540000, 250000.
    void the_selected_devices_product_is_shown_sorted()
    {
        QWidget main_window;
        main_window.resize(900, 700);
        main_window.show();

        m_stat.dev_selected = SLOT;
        t_dev_stat& d = m_stat.dev_stat[SLOT];
        d.param_read = true;
        d.ed_prod_id = 2;
        uint16_t* prod = d.edit_prod + prod_word_idx(2, 0);
        prod[PRD_CAL_PTS] = 3;
        set_point(prod, 0, 250000, 62.5f);
        set_point(prod, 1, 820000, 4.0f);
        set_point(prod, 2, 540000, 30.0f);
        set_point(prod, 3, 999999, 99.0f);   // not in use

        TCalib_points wnd(&main_window);
        wnd.open_window();
        QVERIFY(wnd.isVisible());
        QVERIFY(!wnd.isModal());
        QVERIFY(main_window.isEnabled());
        QVERIFY(wnd.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(wnd.windowTitle(), QStringLiteral("Calibration points"));
        QCOMPARE(wnd.cmd_close()->text(), QStringLiteral("Close"));
        // Window is 650 × 422; the picture is 36 pixels shorter, 650 × 386.
        QCOMPARE(wnd.size(), QSize(650, 422));

        QCOMPARE(wnd.curve.pts_cnt, 3);
        QCOMPARE(wnd.curve.calib_raw[0], 820000);
        QCOMPARE(wnd.curve.calib_raw[1], 540000);
        QCOMPARE(wnd.curve.calib_raw[2], 250000);
        QCOMPARE(wnd.curve.calib_vals[2], 62.5f);

        const QImage& img = wnd.picture();
        QCOMPARE(img.size(), QSize(650, 422 - 36));
        // Each point's marker covers the pixel at its layout coordinates.
        for (int i = 0; i < 3; ++i) {
            const int x = calib_x(wnd.layout, wnd.curve.calib_raw[i]);
            const int y = calib_y(wnd.layout, wnd.curve.calib_vals[i]);
            QCOMPARE(rgb_at(img, x, y), PURPLE);
        }
        QCOMPARE(wnd.Image1()->pixmap().size(), img.size());
        QTest::mouseClick(wnd.cmd_close(), Qt::LeftButton);
        QVERIFY(!wnd.isVisible());
    }

    // With no device selected, the window takes off-line product 23 from m_stat.edit_prod, but
    // only once an off-line set is marked valid.
    void off_line_the_off_line_configuration_is_shown()
    {
        m_stat.ed_prod_id = 23;
        uint16_t* prod = m_stat.edit_prod + prod_word_idx(23, 0);
        prod[PRD_CAL_PTS] = 2;
        set_point(prod, 0, 100000, 80.0f);
        set_point(prod, 1, 900000, 10.0f);

        TCalib_points wnd;
        wnd.open_window();
        QCOMPARE(wnd.curve.pts_cnt, 0);   // no parameter set loaded
        QCOMPARE(count_color(wnd.picture(), PURPLE), 0);
        wnd.close();

        m_stat.off_line_vaild = true;
        wnd.open_window();
        QCOMPARE(wnd.curve.pts_cnt, 2);
        QCOMPARE(wnd.curve.calib_raw[0], 900000);
        QVERIFY(count_color(wnd.picture(), PURPLE) > 100);

        // Opened again, it shows the points as they are now.
        prod[PRD_CAL_PTS] = 0;
        wnd.open_window();
        QCOMPARE(count_color(wnd.picture(), PURPLE), 0);
    }

    // Product 0's points sit at the start of edit_prod. They are drawn only when the parameters
    // were read and product 0 is selected.
    void without_a_read_configuration_or_product_nothing_is_drawn()
    {
        m_stat.dev_selected = SLOT;
        t_dev_stat& d = m_stat.dev_stat[SLOT];
        d.ed_prod_id = 0;
        d.edit_prod[PRD_CAL_PTS] = 2;
        set_point(d.edit_prod, 0, 100000, 80.0f);
        set_point(d.edit_prod, 1, 900000, 10.0f);

        TCalib_points wnd;
        d.param_read = false;
        wnd.open_window();
        QCOMPARE(count_color(wnd.picture(), PURPLE), 0);
        wnd.close();

        d.param_read = true;
        d.ed_prod_id = 24;
        wnd.open_window();
        QCOMPARE(count_color(wnd.picture(), PURPLE), 0);
        wnd.close();

        // Product 0 with parameters read draws markers, so the two blank pictures came from the
        // flag and the product id.
        d.ed_prod_id = 0;
        wnd.open_window();
        QVERIFY(count_color(wnd.picture(), PURPLE) > 0);
    }
};

QTEST_MAIN(test_calib_points)
#include "test_calib_points.moc"
