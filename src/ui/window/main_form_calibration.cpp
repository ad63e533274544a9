// Calibration and export in the main window: the capture dialog behind the
// "Read raw value" buttons, the calibration diagram, the analog output
// calibration of the outputs page, the calibration menu of the chart grids,
// and the export commands of the chart pages. The logic lives in the classes
// wired here; the window only hands them its controls.

#include "main_form.h"

#include "ui_main_form.h"
#include "ui_page_outputs.h"
#include "ui_page_products.h"

#include "aout_calib.h"
#include "cal_menu.h"
#include "calib_in.h"
#include "calib_points.h"
#include "chart_export.h"
#include "exp_setup.h"
#include "param_editor.h"
#include "service_wait.h"

#include "model/register_map.h"

#include <QComboBox>
#include <array>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>


void TMainForm::connect_calibration()
{
    calib_in = new TCalib_In(this);
    calib_in->on_point_stored = [this] { refresh_product_page(); };
    const Ui::Tpage_products& products = editor->products_page();
    const Ui::Tpage_outputs& outputs = editor->outputs_page();
    const std::array<QPushButton*, PRD_MAX_CAL_PTS> calin{products.cmd_calin_1, products.cmd_calin_2,
                                                          products.cmd_calin_3, products.cmd_calin_4,
                                                          products.cmd_calin_5};
    for (int i = 0; i < PRD_MAX_CAL_PTS; ++i)
        connect(calin[i], &QPushButton::clicked, this, [this, i] { capture_cal_point(i); });

    calib_points = new TCalib_points(this);
    connect(products.cmd_cal_diag, &QPushButton::clicked, calib_points, &TCalib_points::open_window);

    aout_calib = new TAout_calib(outputs.scr_cal_4ma, outputs.scr_cal_20ma, outputs.cmd_calout_4, outputs.cmd_calout_20,
                                 outputs.cmb_aout_mode, this);
    aout_calib->show_values_in(outputs.x_lbl_cal_4ma_val, outputs.x_lbl_cal_20ma_val);
    aout_calib->on_point_stored = [this] { refresh_device_pages(); };
    aout_calib->wait_for = [this](const std::function<bool()>& done, int timeout_ms) {
        return waiter->until(done, timeout_ms);
    };

    TCal_menu::controls menu;
    menu.menp_cal = ui->menp_cal;
    menu.menp_cal_pt = {ui->menp_cal_pt1, ui->menp_cal_pt2, ui->menp_cal_pt3, ui->menp_cal_pt4, ui->menp_cal_pt5};
    menu.menp_dsp = ui->menp_dsp;
    menu.x_cmb_cal_pts = products.x_cmb_cal_pts;
    menu.txt_cal = {products.txt_cal_1, products.txt_cal_2, products.txt_cal_3, products.txt_cal_4, products.txt_cal_5};
    cal_menu = new TCal_menu(menu, this);
    cal_menu->on_point_stored = [this] { refresh_product_page(); };

    exp_setup = new Texp_setup(this);
    chart_export = new TChart_export(exp_setup, this);
    connect(ui->menm_exp_csv, &QAction::triggered, this, [this] { chart_export->menm_exp_csvClick(visible_chart()); });
    connect(ui->tcmd_exp_exc, &QAction::triggered, this, [this] { chart_export->menm_exp_csvClick(visible_chart()); });
    connect(ui->menm_exp_bmp, &QAction::triggered, this, [this] { chart_export->menm_exp_bmpClick(visible_chart()); });
    connect(ui->tcmd_exp_bmp, &QAction::triggered, this, [this] { chart_export->menm_exp_bmpClick(visible_chart()); });
    connect(ui->menm_exp_setup, &QAction::triggered, chart_export, &TChart_export::menm_exp_setupClick);
}

void TMainForm::capture_cal_point(int point)
{
    calib_in->start_capture(point);
}
