#pragma once
// The calibration capture dialog: while it is open the service thread sums the
// raw counts of every new sample of the selected device (also with its
// acquisition off), and every 500 ms the dialog shows how many samples it has
// and their mean. "Save" stores the mean (integer division) as the raw value
// of the chosen calibration point of the edited product.
//
// The dialog is window-modal to its parent (the main window takes no input
// while it is open) but runs no modal loop of its own. A lost connection ends
// the capture with message 20; the capture also ends when the device is no
// longer selected.

#include "model/text_table.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace Ui {
class TCalib_In;
}

class TCalib_In : public QDialog {
    Q_OBJECT

public:
    static constexpr int FORM_NUMBER = FORM_CALIB_IN;
    static constexpr int TIMER_INTERVAL_MS = 500;

    explicit TCalib_In(QWidget* parent = nullptr);
    ~TCalib_In() override;

    // Starts a capture for point `point` (0..4) of the selected device:
    // clears the slot's sums, sets its calib_req, and shows the dialog with
    // the timer running. Nothing happens when no device is selected.
    void start_capture(int point);

    // Runs after a raw value was stored (the product page shows it).
    std::function<void()> on_point_stored;

    int cal_pt = 0;           // the point being captured, 0..4
    uint64_t calib_sum = 0;   // the last sum and count copied from the slot
    int32_t calib_cnt = 0;

    void set_captions();
    void tmr_cal_inTimer();
    void cmd_okClick();
    void cmd_abortClick();

    QTimer* tmr_cal_in() const;
    QLabel* lbl_smp_cnt_val() const;
    QLabel* lbl_avg_val_val() const;
    QPushButton* cmd_ok() const;
    QPushButton* cmd_abort() const;

public slots:
    // Escape and the window's close button: as Cancel.
    void reject() override;

private:
    void show_values();
    // Stops the timer and closes the dialog (the main window takes input again).
    void finish();

    std::unique_ptr<Ui::TCalib_In> ui;
    QTimer* timer = nullptr;
};
