// The chart pages: the off-line chart drawn from a loaded table with its
// scale boxes, grid and zoom controls; the scale dialog; and the live chart
// of the real main window following a simulated transmitter.

#include "box_answers.h"
#include "charts/chart_image_box.h"
#include "charts/chart_view.h"
#include "charts/scale_setup.h"
#include "operator_steps.h"
#include "window/main_form.h"
#include "charts/chart_pages.h"

#include "chart/chart_build.h"
#include "chart/chart_layout.h"
#include "chart/draw_stat.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/regional_separators.h"
#include "model/shared_access.h"
#include "support/sim_process.h"
#include "support/temp_data_home.h"
#include "support/image_pixels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int32_t RED = 0xFF0000;

// Pictures for looking at, when QUIL_CHART_SHOTS names a folder.
void keep_picture(const QImage& img, const char* name)
{
    const QByteArray folder = qgetenv("QUIL_CHART_SHOTS");
    if (!folder.isEmpty())
        img.save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name));
}

void set_arch_channel(int ch, int32_t mode, int32_t rgb)
{
    t_dsp_chan& c = common_setup.dsp_chan_arch[ch];
    c = t_dsp_chan{};
    c.active = true;
    c.displayed = true;
    c.tag = QStringLiteral("Dryer");
    c.meas_mode = mode;
    c.color = rgb;
    std::fill(std::begin(m_stat.arch_stat[ch].smp_tab), std::end(m_stat.arch_stat[ch].smp_tab), empty_cal());
}

// Types `text` into an entry in place of what it held and ends the entry as
// an operator does: with Return on a page; with Tab in a dialog, where Return
// would press the default button.
bool type_entry(QLineEdit* box, const QString& text, Qt::Key end_key)
{
    // Focus moves, and an entry ends on leaving it, in the active window only.
    box->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(box->window()))
        return false;
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, end_key);
    return true;
}

// Chooses entry `index` of a drop-down list with the arrow keys.
void choose_entry(QComboBox* combo, int index)
{
    combo->window()->activateWindow();
    combo->setFocus(Qt::OtherFocusReason);
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
}

} // namespace

class test_chart_pages : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        common_setup = t_common_setup{};
        common_setup.pixel_div_x = 100;
        common_setup.pixel_div_y = 60;
        for (t_draw_stat& ds : draw_stat) {
            ds = t_draw_stat{};
            ds.decp_h = 1;
            ds.raw_invert = true;
        }
        dec_sep = u'.';
        time_sep = u':';
        reset_texts();
    }

    void temperature_autoscale_button_names_the_unit()
    {
        QWidget page;
        chart_view view(CHART_LIVE, &page);
        QComboBox* units = view.x_cmb_sel_tunit();
        QVERIFY(units->count() >= 2);
        units->setCurrentIndex(0);
        view.caption_temperature_scale();
        QCOMPARE(view.cmd_scale_t()->text(), QStringLiteral("Autoscale ") + units->itemText(0));
        units->setCurrentIndex(1);
        view.caption_temperature_scale();
        QCOMPARE(view.cmd_scale_t()->text(), QStringLiteral("Autoscale ") + units->itemText(1));
        QVERIFY(units->itemText(0) != units->itemText(1));
    }

    void offline_page_draws_the_table_and_takes_scale_entries()
    {
        box_answers boxes;
        set_arch_channel(0, 0, RED);
        float* tab = m_stat.arch_stat[0].smp_tab;
        std::fill(tab + 100000, tab + 110000, 20.0f);
        std::fill(tab + 112000, tab + 122000, 80.0f);

        QWidget page;
        page.resize(1100, 700);
        chart_view view(CHART_ARCH, &page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        view.set_started(true);
        view.set_img_frame();
        view.create_draw(true, true);
        const t_draw_stat& ds = draw_stat[CHART_ARCH];
        QCOMPARE(chart_image(CHART_ARCH).size(), view.img()->size());
        QVERIFY(count_color(chart_image(CHART_ARCH), RED) > 200);
        keep_picture(page.grab().toImage(), "chart_page_arch.png");

        // The boxes show the fitted ranges; the raw axis runs downward, so the
        // upper raw box holds the minimum.
        QCOMPARE(view.scale_box(1)->text(), QStringLiteral("86.0"));
        QCOMPARE(view.scale_box(0)->text(), QStringLiteral("8.0"));
        QCOMPARE(view.scale_box(5)->text(), QStringLiteral("0"));
        QCOMPARE(view.scale_box(4)->text(), QStringLiteral("1048574"));

        // Out of range: message 5 with the limits, the value stays.
        QVERIFY(type_entry(view.scale_box(1), QStringLiteral("120"), Qt::Key_Return));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, get_msg_text(5) + QStringLiteral("8.0 .. 100.0"));
        QCOMPARE(ds.h_max, 86.0f);
        QCOMPARE(view.scale_box(1)->text(), QStringLiteral("86.0"));
        // Not a number: message 6.
        QVERIFY(type_entry(view.scale_box(2), QStringLiteral("-"), Qt::Key_Return));
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[1].message, get_msg_text(6));
        // A good entry is stored and the chart redrawn with it: the 80 %
        // trace moves down when the scale reaches 100 %.
        const int y80_before = ds.plot_bottom - static_cast<int>(std::nearbyint((80.0 - ds.h_min) / ds.h_per_px));
        QVERIFY(type_entry(view.scale_box(1), QStringLiteral("100"), Qt::Key_Return));
        QCOMPARE(ds.h_max, 100.0f);
        QCOMPARE(view.scale_box(1)->text(), QStringLiteral("100.0"));
        const int y80_after = ds.plot_bottom - static_cast<int>(std::nearbyint((80.0 - ds.h_min) / ds.h_per_px));
        QVERIFY(y80_after > y80_before);
        QVERIFY(count_color(chart_image(CHART_ARCH), RED, 0, chart_image(CHART_ARCH).width()) > 200);

        // The key filter lets digits, "-" and one separator through.
        QLineEdit* box = view.scale_box(0);
        // Focus first: leaving the upper box redraws and refills every box.
        box->setFocus();
        box->setText(QString());
        QTest::keyClicks(box, QStringLiteral("1a2.5.x"));
        QCOMPARE(box->text(), QStringLiteral("12.5"));

        // Grid box and autoscale.
        choose_entry(view.cmb_sel_grid(), 2);
        QCOMPARE(ds.grid_sel, 2);
        view.auto_scale_axis(0);
        QCOMPARE(ds.h_min, 8.0f);
        QCOMPARE(ds.h_max, 86.0f);

        // Zoom in from fit mode picks a table entry, zoom out widens again.
        QCOMPARE(ds.time_scale_idx, 0);
        const int fit_sec = ds.sec_per_div;
        view.zoom_view(false);
        QVERIFY(ds.time_scale_idx >= 1);
        QVERIFY(ds.sec_per_div <= fit_sec);
        const int zoomed = ds.time_scale_idx;
        view.zoom_view(true);
        QCOMPARE(ds.time_scale_idx, zoomed + 1);
        QCOMPARE(view.cmb_sel_grid()->currentIndex(), 2);
    }

    void scale_dialog_stores_sorted_ranges_and_the_default()
    {
        box_answers boxes;
        t_draw_stat& ds = draw_stat[CHART_LIVE];
        ds.sec_per_div = 3600;
        ds.time_scale_idx = 0;
        ds.h_min = 0;
        ds.h_max = 100;
        ds.r_min = 0;
        ds.r_max = 1000;
        ds.view_start = 100;
        ds.view_end = 400;
        Tscale_setup dlg;
        dlg.open_chart(CHART_LIVE);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Scale setup"));
        QCOMPARE(dlg.cmb_scale_time()->count(), 12);
        QCOMPARE(dlg.cmb_scale_time()->itemText(0), QStringLiteral("60 min/div"));
        QCOMPARE(dlg.cmb_scale_time()->itemText(1), QStringLiteral("20 s/div"));
        QCOMPARE(dlg.cmb_scale_time()->itemText(3), QStringLiteral("1 min/div"));
        QCOMPARE(dlg.cmb_scale_time()->itemText(9), QStringLiteral("1 h/div"));
        QCOMPARE(dlg.cmb_scale_time()->itemText(11), QStringLiteral("5 h/div"));
        QCOMPARE(dlg.cmb_scale_time()->currentIndex(), 0);
        QCOMPARE(dlg.txt_h_max()->text(), QStringLiteral("100.0"));

        // Decimals follow the decimal-point list.
        choose_entry(dlg.cmb_decp_h(), 2);
        QCOMPARE(dlg.txt_h_max()->text(), QStringLiteral("100.00"));

        QVERIFY(type_entry(dlg.txt_h_min(), QStringLiteral("80"), Qt::Key_Tab));
        QVERIFY(type_entry(dlg.txt_h_max(), QStringLiteral("20"), Qt::Key_Tab));
        QVERIFY(type_entry(dlg.txt_r_max(), QStringLiteral("2000000"), Qt::Key_Tab));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, get_msg_text(5) + QStringLiteral("0 .. 1048574"));
        QCOMPARE(dlg.txt_r_max()->text(), QStringLiteral("1000"));
        dlg.cmb_scale_time()->setCurrentIndex(0);
        dlg.chk_use_as_default()->setChecked(true);
        int applied = -1;
        connect(&dlg, &Tscale_setup::applied, this, [&applied](int chart) { applied = chart; });
        QVERIFY_REACHED(click_button(dlg.cmd_ok()));
        QCOMPARE(applied, CHART_LIVE);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(ds.h_min, 20.0f);
        QCOMPARE(ds.h_max, 80.0f);
        QCOMPARE(ds.decp_h, 2);
        QVERIFY(ds.def_valid);
        QCOMPARE(ds.def_h_min, 20.0f);
        QCOMPARE(ds.def_view_len, 300);

        // Cancel leaves the chart alone.
        dlg.open_chart(CHART_LIVE);
        QVERIFY(!dlg.chk_use_as_default()->isChecked());
        QVERIFY(type_entry(dlg.txt_h_min(), QStringLiteral("5"), Qt::Key_Tab));
        QVERIFY_REACHED(click_button(dlg.cmd_cancel()));
        QCOMPARE(ds.h_min, 20.0f);
    }

    void live_chart_follows_a_simulated_transmitter()
    {
        if (sim_process::executable().empty())
            QSKIP("quil-sim was not built");
        temp_data_home home;
        QTemporaryDir start_folder;
        const QString previous_folder = QDir::currentPath();
        QDir::setCurrent(start_folder.path());
        const QString cfg = home.path() + QStringLiteral("/Dravik/Quil_Cfg");
        QVERIFY(QDir().mkpath(cfg + QStringLiteral("/ports")));
        sim_process sim((cfg + QStringLiteral("/ports/COM1")).toStdString(), {"--addr", "1"});
        QVERIFY2(sim.ready(), sim.error().c_str());

        // One device on COM1, a live channel on its scaled value, the
        // "Online view" page shown.
        common_setup = t_common_setup{};
        t_dev_conn& dev = common_setup.dev_conn[0];
        dev.active = true;
        dev.log_active = true;   // acquisition on: samples reach the buffers
        dev.log_dir = home.path() + QStringLiteral("/logs");
        dev.addr = 0;
        dev.com_num = 1;
        dev.tag = QStringLiteral("Dryer");
        t_dsp_chan& chan = common_setup.dsp_chan_live[0];
        chan.active = true;
        chan.displayed = true;
        chan.tag = QStringLiteral("Moisture");
        chan.dev_idx = 0;
        chan.meas_mode = 0;
        chan.color = RED;
        chan.line_thk = 1;
        common_setup.last_page = 6;
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        QVERIFY(save_settings(t_settings_extra{}, u'.'));
        common_setup = t_common_setup{};

        box_answers boxes;
        {
            TMainForm form;
            QVERIFY(form.FormCreate());
            form.resize(1200, 800);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const t_draw_stat& ds = draw_stat[CHART_LIVE];
            QTRY_VERIFY_WITH_TIMEOUT(count_color(chart_image(CHART_LIVE), RED) > 0, 30000);
            QVERIFY(!ds.no_data);
            const int32_t first_end = ds.view_end;
            QTRY_VERIFY_WITH_TIMEOUT(ds.view_end > first_end + 5, 30000);
            QCOMPARE(ds.view_end, ds.data_last);
            QCOMPARE(chart_image(CHART_LIVE).size(), form.chart_room().chart(CHART_LIVE)->img()->size());
            keep_picture(form.grab().toImage(), "chart_page_live.png");
            // Nothing past the newest stored slot reaches the chart.
            QVERIFY(ds.data_last <= shared_load(m_stat.dev_stat[0].last_saved_idx));
        }
        QDir::setCurrent(previous_folder);
    }
};

QTEST_MAIN(test_chart_pages)
#include "test_chart_pages.moc"
