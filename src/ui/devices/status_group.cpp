#include "status_group.h"

#include "model/message_numbers.h"

#include "chart/draw_stat.h"
#include "comm/acquisition.h"
#include "comm/port_hold.h"
#include "comm/status_texts.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/shared_access.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString NO_VALUE = QStringLiteral("---");

void set_text_if_changed(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// A consistent copy of the newest sample, field by field.
t_last_dev_data load_last_dev_data(const t_last_dev_data& d)
{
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

// The name of the product the device's newest status word names, from its
// configuration; "---" like the other rows when there is none to show (no
// configuration read, a product without a name).
QString product_text(const t_dev_stat& dev, uint16_t status)
{
    uint16_t read_prod[PROD_REGS];
    load_words(dev.read_prod, read_prod);
    const QString name = product_name(read_prod, status_word{status}.product());
    return name.trimmed().isEmpty() ? NO_VALUE : name;
}

}

status_group::status_group(const controls& controls) : c(controls) {}

void status_group::refresh(int s, const QStringList& unit_names)
{
    if (s < 0 || s >= DEV_COUNT) {
        c.group->hide();
        c.sens_label->hide();
        c.sens_serial->hide();
        return;
    }
    const t_dev_stat& dev = m_stat.dev_stat[s];
    uint16_t read_stat[STAT_REGS];
    load_words(dev.read_stat, read_stat);

    c.sens_label->show();
    c.sens_serial->show();
    c.sens_serial->setText(sensor_number(read_stat));
    c.group->setTitle(common_setup.dev_conn[s].tag);
    c.group->show();

    const device_stat_t state = shared_load(dev.device_stat);
    const t_port_hold hold = port_hold(s);
    if (state == DEVSTAT_OK || state == DEVSTAT_WAIT || (hold.held && hold.following)) {
        t_last_dev_data d = load_last_dev_data(dev.last_dev_data);
        if (hold.held && !status_word_read(s)) {
            // The day log holds no status word: the value gets the decimals
            // the live chart shows it with, not none.
            const status_word w{d.status};
            d.status = status_word::make(w.product(), w.unit(), draw_stat[CHART_LIVE].decp_h, w.temp_fahrenheit(),
                                         w.temp_off_limits());
        }
        set_text_if_changed(c.product, product_text(dev, d.status));
        const t_status_texts t = decode_status(d, read_stat, unit_names);
        c.meas_val->setText(t.meas_val);
        c.raw_val->setText(t.raw_val);
        c.temp_val->setText(t.temp_val);
        c.al1_val->setText(t.al1_val);
        c.al2_val->setText(t.al2_val);
        // Values read from the day log that another program writes.
        c.stat->setText(hold.held ? get_msg_text(MSG_LOGGED_BY_SERVICE) : t.stat);
        // The day log carries samples only: no error code, no firmware.
        c.err_code->setText(hold.held ? NO_VALUE : t.err_code);
        c.firmware->setText(hold.held ? NO_VALUE : t.firmware);
    } else {
        for (QLabel* label : {c.meas_val, c.raw_val, c.temp_val, c.al1_val, c.al2_val, c.err_code, c.firmware})
            label->setText(NO_VALUE);
        // The product of this device's last sample stays, not the one of the
        // device selected before.
        set_text_if_changed(c.product, product_text(dev, shared_load(dev.last_dev_data.status)));
        c.stat->setText(hold.held                      ? port_hold_text(s)
                        : state == DEVSTAT_NO_ADDRESS ? get_msg_text(MSG_IND_NO_ADDRESS)
                                                      : get_msg_text(MSG_NOT_CONNECTED));
    }
}
