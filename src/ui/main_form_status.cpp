// The once-a-second display of the service's state: the connection indicator
// of every device panel, the hidden diagnostic labels and the status group
// with the newest values of the selected device.

#include "main_form.h"
#include "model/message_numbers.h"

#include "ui_main_form.h"

#include "device_panel.h"
#include "param_editor.h"

#include "comm/port_hold.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/shared_access.h"
#include "comm/status_texts.h"

#include <QComboBox>

namespace {

// Placeholder text for status fields that have no value to show.
const QString NO_VALUE = QStringLiteral("---");

// Joins the numbers with " / ", for example {12, 7, 0} gives "12 / 7 / 0".
QString joined(std::initializer_list<int32_t> values)
{
    QStringList parts;
    for (const int32_t v : values)
        parts << QString::number(v);
    return parts.join(QStringLiteral(" / "));
}

void set_text_if_changed(QLabel* label, const QString& text)
{
    // Skips setText when the label already shows the text.
    if (label->text() != text)
        label->setText(text);
}

// A consistent copy of the newest sample, field by field.
t_last_dev_data load_last_dev_data(const t_last_dev_data& d)
{
    // Each field is read through shared_load into a local copy, so the decoding that follows works
    // on values that cannot change while it runs.
    t_last_dev_data copy;
    copy.cal_val = shared_load(d.cal_val);
    copy.raw = shared_load(d.raw);
    copy.temp = shared_load(d.temp);
    copy.status = shared_load(d.status);
    copy.status_2 = shared_load(d.status_2);
    return copy;
}

template <size_t N>
void load_words(const uint16_t (&from)[N], uint16_t (&to)[N])
{
    for (size_t i = 0; i < N; ++i)
        to[i] = shared_load(from[i]);
}

}

void TMainForm::update_status_display()
{
    // The service's cycle, poll and block-error counters, then device 0's acquisition and
    // synchronisation figures, go to the diagnostic labels.
    ui->lbl_comm_count->setText(joined({shared_load(srv_stat.cycle_cnt), shared_load(srv_stat.poll_cnt),
                                        shared_load(srv_stat.block_err_cnt)}));
    const t_dev_srv_stat& s0 = srv_stat.dev[0];
    ui->lbl_acq_stat->setText(joined({shared_load(s0.acq_flags), shared_load(s0.gap_cnt), shared_load(s0.last_new)}));
    ui->lbl_sync_stat->setText(joined({shared_load(s0.last_dev), shared_load(s0.drift_cnt)}));

    for (int i = 0; i < DEV_COUNT; ++i) {
        t_dev_srv_stat& ind = srv_stat.dev[i];
        // An inactive connection forces the indicator state to IND_NONE in the shared status
        // before the panel shows it.
        if (!common_setup.dev_conn[i].active)
            shared_store(ind.ind_state, IND_NONE);
        // A port another program holds: the panel names that program.
        const QString hint = port_hold(i).held ? port_hold_text(i)
                                               : get_msg_text(MSG_IND_DETAIL_BASE + shared_load(ind.ind_detail));
        dev_panels[i]->show_indicator(shared_load(ind.ind_state), hint);
    }

    const int s = m_stat.dev_selected;
    // With no device selected, or an index outside 0..DEV_COUNT-1, the status group and the sensor
    // number are hidden and nothing else is shown.
    if (s < 0 || s >= DEV_COUNT) {
        ui->x_grp_current->hide();
        ui->lbl_sens_serial->hide();
        ui->txt_sens_serial->hide();
        return;
    }
    const t_dev_stat& dev = m_stat.dev_stat[s];
    uint16_t read_stat[STAT_REGS];
    // The status registers are read once into a local array; the sensor number and the status
    // decoding both use this copy.
    load_words(dev.read_stat, read_stat);

    ui->lbl_sens_serial->show();
    ui->txt_sens_serial->show();
    ui->txt_sens_serial->setText(sensor_number(read_stat));
    ui->x_grp_current->setTitle(common_setup.dev_conn[s].tag);
    ui->x_grp_current->show();

    const device_stat_t state = shared_load(dev.device_stat);
    const t_port_hold hold = port_hold(s);
    // Live values are shown only while the device is OK or waiting, or while another program holds
    // the port and it is being followed; in every other state the labels get placeholders.
    if (state == DEVSTAT_OK || state == DEVSTAT_WAIT || (hold.held && hold.following)) {
        const t_last_dev_data d = load_last_dev_data(dev.last_dev_data);
        uint16_t read_prod[PROD_REGS];
        load_words(dev.read_prod, read_prod);
        set_text_if_changed(ui->x_lbl_stat_prod, product_name(read_prod, status_word{d.status}.product()));
        // The unit names come from the product page's unit list, so the shown units follow that
        // list's order and language.
        const t_status_texts t = decode_status(d, read_stat, editor->unit_names());
        ui->x_lbl_curr_meas_val->setText(t.meas_val);
        ui->x_lbl_curr_raw_val->setText(t.raw_val);
        ui->x_lbl_curr_temp_val->setText(t.temp_val);
        ui->x_lbl_curr_al1_val->setText(t.al1_val);
        ui->x_lbl_curr_al2_val->setText(t.al2_val);
        // Values read from the day log that another program writes.
        ui->x_lbl_curr_stat->setText(hold.held ? get_msg_text(MSG_LOGGED_BY_SERVICE) : t.stat);
        // The day log carries samples only: no error code, no firmware.
        ui->x_lbl_err_code->setText(hold.held ? NO_VALUE : t.err_code);
        ui->x_lbl_firmware->setText(hold.held ? NO_VALUE : t.firmware);
    } else {
        // No usable data: every value label, the error code and the firmware show the placeholder.
        for (QLabel* label : {ui->x_lbl_curr_meas_val, ui->x_lbl_curr_raw_val, ui->x_lbl_curr_temp_val,
                              ui->x_lbl_curr_al1_val, ui->x_lbl_curr_al2_val, ui->x_lbl_err_code, ui->x_lbl_firmware})
            label->setText(NO_VALUE);
        // The status label names the program holding the port, or else says the device is not
        // connected.
        ui->x_lbl_curr_stat->setText(hold.held ? port_hold_text(s) : get_msg_text(MSG_NOT_CONNECTED));
    }
}
