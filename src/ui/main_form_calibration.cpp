// Calibration and export in the main window: the capture dialog behind the
// "Read raw value" buttons, the calibration diagram, the analog output
// calibration of the outputs page, the calibration menu of the chart grids,
// and the export commands of the chart pages. The logic lives in the classes
// wired here; the window only hands them its controls.

#include "main_form.h"

#include "ui_main_form.h"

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
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Returns null when the editor has no control of that name or the control is of another type.
template <typename T>
T* page_control(param_editor* editor, const QString& name)
{
    // Callers that connect a signal check for null; the output calibration is handed whatever the
    // lookups return.
    return qobject_cast<T*>(editor->control(name));
}

}

// Creates the calibration and export helpers as children of the window and wires them to page
// controls and menu entries.
void TMainForm::connect_calibration()
{
    calib_in = new TCalib_In(this);
    // After a captured point is stored, the product page is refreshed to show it.
    calib_in->on_point_stored = [this] { refresh_product_page(); };
    // Button N captures index N-1, which is passed on as the capture's point.
    for (int i = 0; i < PRD_MAX_CAL_PTS; ++i) {
        if (auto* button = page_control<QPushButton>(editor, QStringLiteral("cmd_calin_%1").arg(i + 1)))
            connect(button, &QPushButton::clicked, this, [this, i] { capture_cal_point(i); });
    }

    calib_points = new TCalib_points(this);
    if (auto* button = page_control<QPushButton>(editor, QStringLiteral("cmd_cal_diag")))
        connect(button, &QPushButton::clicked, calib_points, &TCalib_points::open_window);

    aout_calib = new TAout_calib(page_control<QScrollBar>(editor, QStringLiteral("scr_cal_4ma")),
                                 page_control<QScrollBar>(editor, QStringLiteral("scr_cal_20ma")),
                                 page_control<QPushButton>(editor, QStringLiteral("cmd_calout_4")),
                                 page_control<QPushButton>(editor, QStringLiteral("cmd_calout_20")),
                                 page_control<QComboBox>(editor, QStringLiteral("cmb_aout_mode")), this);
    // Output calibration changes device words, so it refreshes the device pages rather than just
    // the product page.
    aout_calib->on_point_stored = [this] { refresh_device_pages(); };
    // Waits go through the window's waiter, whose condition ends them once the service thread is
    // terminated.
    aout_calib->wait_for = [this](const std::function<bool()>& done, int timeout_ms) {
        return waiter->until(done, timeout_ms);
    };

    TCal_menu::controls menu;
    menu.menp_cal = ui->menp_cal;
    menu.menp_cal_pt = {ui->menp_cal_pt1, ui->menp_cal_pt2, ui->menp_cal_pt3, ui->menp_cal_pt4, ui->menp_cal_pt5};
    menu.menp_dsp = ui->menp_dsp;
    menu.x_cmb_cal_pts = page_control<QComboBox>(editor, QStringLiteral("x_cmb_cal_pts"));
    // The menu gets the five calibration value edits in point order, matched to menp_cal_pt1 to
    // menp_cal_pt5.
    for (int i = 0; i < PRD_MAX_CAL_PTS; ++i)
        menu.txt_cal[i] = page_control<QLineEdit>(editor, QStringLiteral("txt_cal_%1").arg(i + 1));
    cal_menu = new TCal_menu(menu, this);
    cal_menu->on_point_stored = [this] { refresh_product_page(); };

    exp_setup = new Texp_setup(this);
    chart_export = new TChart_export(exp_setup, this);
    // Menu and toolbar export entries call the same handler. The chart is chosen at click time by
    // visible_chart, which is -1 when no chart page is shown.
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
