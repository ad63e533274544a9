// Calibration and export in the main window: the capture dialog behind the
// "Read raw value" buttons, the calibration diagram, the analog output
// calibration of the outputs page, the calibration menu of the chart grids,
// and the export commands of the chart pages. The logic lives in the classes
// wired here; the window only hands them its own menus and the editor's view
// of the pages for calibration (calibration_pages), never the pages' controls.

#include "window/main_form.h"

#include "ui_main_form.h"

#include "calibration/aout_calib.h"
#include "calibration/cal_menu.h"
#include "calibration/calib_in.h"
#include "calibration/calib_points.h"
#include "charts/chart_export.h"
#include "charts/chart_pages.h"
#include "charts/exp_setup.h"
#include "editor/calibration_pages.h"
#include "editor/param_editor.h"
#include "widgets/service_wait.h"

void TMainForm::connect_calibration()
{
    // The editor's pages hold the calibration values; the calibration
    // classes take and drive them through the editor's view of the pages.
    const calibration_pages& pages = editor->calibration();

    calib_in = new TCalib_In(this);
    calib_in->on_point_stored = [this] { refresh_product_page(); };
    connect(editor, &param_editor::capture_wanted, calib_in, &TCalib_In::start_capture);

    calib_points = new TCalib_points(this);
    connect(editor, &param_editor::diagram_wanted, calib_points, &TCalib_points::open_window);

    aout_calib = new TAout_calib(pages, this);
    aout_calib->on_point_stored = [this] { refresh_device_pages(); };
    aout_calib->wait_for = [this](const std::function<bool()>& done, int timeout_ms) {
        return waiter->until(done, timeout_ms);
    };

    TCal_menu::controls menu;
    menu.menp_cal = ui->menp_cal;
    menu.menp_cal_pt = {ui->menp_cal_pt1, ui->menp_cal_pt2, ui->menp_cal_pt3, ui->menp_cal_pt4, ui->menp_cal_pt5};
    menu.menp_dsp = ui->menp_dsp;
    menu.pages = &pages;
    cal_menu = new TCal_menu(menu, this);
    cal_menu->on_point_stored = [this] { refresh_product_page(); };
    // A right click on a raw cursor value of a chart's setup grid offers
    // the calibration points, elsewhere the channel menu.
    connect(charts, &chart_pages::grid_context_wanted, cal_menu, &TCal_menu::setup_grid_right_clicked);

    exp_setup = new Texp_setup(this);
    chart_export = new TChart_export(exp_setup, this);
    connect(ui->menm_exp_csv, &QAction::triggered, this, [this] { chart_export->menm_exp_csvClick(visible_chart()); });
    connect(ui->tcmd_exp_exc, &QAction::triggered, this, [this] { chart_export->menm_exp_csvClick(visible_chart()); });
    connect(ui->menm_exp_bmp, &QAction::triggered, this, [this] { chart_export->menm_exp_bmpClick(visible_chart()); });
    connect(ui->tcmd_exp_bmp, &QAction::triggered, this, [this] { chart_export->menm_exp_bmpClick(visible_chart()); });
    connect(ui->menm_exp_setup, &QAction::triggered, chart_export, &TChart_export::menm_exp_setupClick);
}
