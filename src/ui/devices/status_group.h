#pragma once
// The status group below the device list: the newest values of the selected
// device (measured, raw and temperature values, alarms, state, product, error
// code and firmware) and its sensor number, refreshed from the shared state
// once a second. A port another program holds shows the values that program
// logs ("Logged by the service") or, without them, the port-held text.

#include <QStringList>

class QGroupBox;
class QLabel;
class QLineEdit;

class status_group {
public:
    // The controls the group fills; they belong to the window's form.
    struct controls {
        QGroupBox* group = nullptr;        // x_grp_current, titled with the device's tag
        QLabel* meas_val = nullptr;        // x_lbl_curr_meas_val
        QLabel* raw_val = nullptr;         // x_lbl_curr_raw_val
        QLabel* temp_val = nullptr;        // x_lbl_curr_temp_val
        QLabel* al1_val = nullptr;         // x_lbl_curr_al1_val
        QLabel* al2_val = nullptr;         // x_lbl_curr_al2_val
        QLabel* stat = nullptr;            // x_lbl_curr_stat
        QLabel* product = nullptr;         // x_lbl_stat_prod
        QLabel* err_code = nullptr;        // x_lbl_err_code
        QLabel* firmware = nullptr;        // x_lbl_firmware
        QLabel* sens_label = nullptr;      // lbl_sens_serial
        QLineEdit* sens_serial = nullptr;  // txt_sens_serial
    };

    explicit status_group(const controls& c);

    // Shows device slot `selected` (hides the group when it is no slot) with
    // the measuring units `unit_names` of the unit list.
    void refresh(int selected, const QStringList& unit_names);

private:
    controls c;
};
