/*
 * Runs a capture dialog over sample sums that are kept in the selected device's status slot.
 * start_capture clears the local and shared counters, raises calib_req and starts the timer; each
 * tick, while the device state counts as alive, copies the shared count and sum and shows their
 * mean. A state that is not alive clears calib_req, closes the dialog and reports the loss. OK
 * stores the integer mean into point cal_pt of the edited product and calls on_point_stored;
 * Cancel, Escape and the close button all end through finish.
 */
#include "calibration/calib_in.h"
#include "ui_calib_in.h"

#include "dialogs/dlg_box.h"
#include "widgets/text_walkers.h"

#include "files/texts.h"
#include "model/calib_points.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "model/shared_access.h"

#include <QTimer>

namespace {

// The selected device still answers (or is between two polls).
bool connection_alive(device_stat_t state)
{
    // Any other state ends the capture on the next timer tick.
    return state == DEVSTAT_IDLE || state == DEVSTAT_OK || state == DEVSTAT_WAIT;
}

}

TCalib_In::TCalib_In(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TCalib_In>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    // The size setupUi produced becomes fixed.
    setFixedSize(size());

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("tmr_cal_in"));
    timer->setInterval(TIMER_INTERVAL_MS);
    connect(timer, &QTimer::timeout, this, &TCalib_In::tmr_cal_inTimer);
    connect(ui->cmd_ok, &QPushButton::clicked, this, &TCalib_In::cmd_okClick);
    connect(ui->cmd_abort, &QPushButton::clicked, this, &TCalib_In::cmd_abortClick);
}

TCalib_In::~TCalib_In() = default;

QTimer* TCalib_In::tmr_cal_in() const { return timer; }
QLabel* TCalib_In::lbl_smp_cnt_val() const { return ui->lbl_smp_cnt_val; }
QLabel* TCalib_In::lbl_avg_val_val() const { return ui->lbl_avg_val_val; }
QPushButton* TCalib_In::cmd_ok() const { return ui->cmd_ok; }
QPushButton* TCalib_In::cmd_abort() const { return ui->cmd_abort; }

void TCalib_In::start_capture(int point)
{
    const int32_t slot = m_stat.dev_selected;
    if (slot < 0 || slot >= DEV_COUNT)
        return;
    // Local and shared counters are cleared before calib_req is raised.
    cal_pt = point;
    calib_sum = 0;
    calib_cnt = 0;
    t_dev_stat& d = m_stat.dev_stat[slot];
    shared_store(d.cal_smp_cnt, 0);
    shared_store(d.cal_smp_sum, 0);
    shared_store(d.calib_req, true);
    // The texts first: the walker would blank the value labels, which have no
    // text of their own in the table.
    set_captions();
    ui->lbl_smp_cnt_val->setText(QStringLiteral("0"));
    ui->lbl_avg_val_val->setText(QStringLiteral("0"));
    timer->start();
    show();
    // Input focus starts on the OK button.
    ui->cmd_ok->setFocus();
}

void TCalib_In::set_captions()
{
    apply_form_texts(this, FORM_NUMBER);
}

void TCalib_In::show_values()
{
    // With no sample yet the labels keep the "0" set by start_capture, and no division by zero
    // happens.
    if (calib_cnt <= 0)
        return;
    ui->lbl_smp_cnt_val->setText(QString::number(calib_cnt));
    // Integer mean: a sum of 1003 over 4 samples shows 250.
    ui->lbl_avg_val_val->setText(QString::number(calib_sum / uint64_t(calib_cnt)));
}

void TCalib_In::tmr_cal_inTimer()
{
    // A dialog hidden other than through finish stops its own timer on the next tick.
    if (!isVisible()) {
        timer->stop();
        return;
    }
    const int32_t slot = m_stat.dev_selected;
    // The selection left the device range: the capture ends with no message box.
    if (slot < 0 || slot >= DEV_COUNT) {
        timer->stop();
        finish();
        return;
    }
    t_dev_stat& d = m_stat.dev_stat[slot];
    if (connection_alive(shared_load(d.device_stat))) {
        // Count and sum are two separate loads from the shared slot.
        calib_cnt = shared_load(d.cal_smp_cnt);
        calib_sum = shared_load(d.cal_smp_sum);
        show_values();
        return;
    }
    timer->stop();
    shared_store(d.calib_req, false);
    // Closed before the box, so the box does not stand behind a dialog that
    // keeps the main window blocked.
    finish();
    show_error(get_msg_text(MSG_CALIBRATION_ABORTED));
}

void TCalib_In::cmd_okClick()
{
    const int32_t slot = m_stat.dev_selected;
    if (slot >= 0 && slot < DEV_COUNT) {
        // Zero samples: an error box, nothing stored, and the dialog still closes.
        if (calib_cnt <= 0) {
            show_error(get_msg_text(MSG_NO_CALIBRATION_DATA));
        } else if (uint16_t* prod = edited_product(slot)) {
            // The same integer mean the labels show is stored as the point's raw value.
            set_cal_point_raw(prod, cal_pt, static_cast<uint32_t>(calib_sum / uint64_t(calib_cnt)));
            if (on_point_stored)
                on_point_stored();
        }
    }
    finish();
}

void TCalib_In::cmd_abortClick()
{
    finish();
}

void TCalib_In::finish()
{
    timer->stop();
    // The base-class reject is called directly; the overridden reject would route through
    // cmd_abortClick back into finish.
    QDialog::reject();
}

void TCalib_In::reject()
{
    cmd_abortClick();
}
