// The status group on its own, without the main window: the newest values
// of the selected device, their dashes when it is lost, the values another
// program logs while it holds the port, the port-held text before those
// values come, and nothing shown without a selected device.

#include "devices/status_group.h"
#include "model/message_numbers.h"

#include "chart/draw_stat.h"
#include "comm/port_hold.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/regional_separators.h"
#include "model/register_map.h"
#include "support/shared_records.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Slot of the device each test fills and passes to refresh. Its port hold is cleared both before
// and after every test function.
constexpr int SLOT = 2;

// Writes one UTF-16 code unit per word, with no terminator and no padding; the buffer must have
// room for text.size() words.
void put_text(uint16_t* words, const QString& text)
{
    for (int i = 0; i < text.size(); ++i)
        words[i] = text[i].unicode();
}

}

class test_status_group : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // The widgets status_group writes into. They are built in init before the group is constructed
    // from them, and they are owned by the window.
    status_group::controls controls;
    std::unique_ptr<status_group> group;
    // Unit names passed to refresh; the sample's measured value is shown with the second entry,
    // "%DS".
    const QStringList units{QStringLiteral("%M"), QStringLiteral("%DS"), QStringLiteral("%H2O")};

    // Labels that show "---" when values are unknown. The status and product labels are left out
    // because they keep their own texts.
    QList<QLabel*> value_labels() const
    {
        return {controls.meas_val, controls.raw_val, controls.temp_val, controls.al1_val,
                controls.al2_val,  controls.err_code, controls.firmware};
    }

    // A device in SLOT with a full sample, its product and its sensor number.
    static t_dev_stat& device_with_sample()
    {
        t_dev_conn& c = common_setup.dev_conn[SLOT];
        c.active = true;
        c.tag = QStringLiteral("Dryer 2");
        t_dev_stat& d = m_stat.dev_stat[SLOT];
        d.device_stat = DEVSTAT_OK;
        d.last_dev_data.cal_val = 23.25f;
        // 0x12345 is 74565, which is what the raw label shows. The ALARM_1 and SENSOR_ERR bits
        // added on top appear instead as alarm 1 "On" and the status "Sensor error".
        d.last_dev_data.raw = 0x12345 | raw_word::ALARM_1 | raw_word::SENSOR_ERR;
        // With TEMP_FAHRENHEIT set, 215 is expected as "70.7 °F". This fits tenths of a Celsius
        // degree: 21.5 × 1.8 + 32 = 70.7.
        d.last_dev_data.temp = 215;
        d.last_dev_data.status = 3 | status_word::TEMP_FAHRENHEIT | (1 << 6) | (2 << 8);
        // Shown as "3F/0A": the low byte first, then the high byte, both as two hex digits.
        d.last_dev_data.status_2 = 0x0A3F;
        // Expected as "1.05", i.e. the number divided by 100.
        d.read_stat[STAT_FW_VERSION] = 105;
        // 0x1E240 is 123456, spread over the registers from STAT_SENSOR_NUM and expected in the
        // sensor-number field.
        u32_to_regs(0x1E240, d.read_stat + STAT_SENSOR_NUM);
        // The expected product text is "Wheat" followed by trailing spaces.
        put_text(d.read_prod + 72 * 3 + 24, QStringLiteral("Wheat"));
        return d;
    }

private slots:
    // Runs once: the dot decimal separator gives "23.25" and "70.7" in every expected text.
    void initTestCase()
    {
        reset_texts();
        dec_sep = u'.';
    }

    // Each test function gets fresh shared records, no port hold and a new window. The window is
    // shown so that isVisible reflects what status_group itself shows or hides.
    void init()
    {
        reset_shared_records();
        clear_port_hold(SLOT);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        controls.group = new QGroupBox(window.get());
        layout->addWidget(controls.group);
        auto* in_group = new QVBoxLayout(controls.group);
        for (QLabel** label : {&controls.meas_val, &controls.raw_val, &controls.temp_val, &controls.al1_val,
                               &controls.al2_val, &controls.stat, &controls.product, &controls.err_code,
                               &controls.firmware}) {
            *label = new QLabel(controls.group);
            in_group->addWidget(*label);
        }
        controls.sens_label = new QLabel(window.get());
        controls.sens_serial = new QLineEdit(window.get());
        layout->addWidget(controls.sens_label);
        layout->addWidget(controls.sens_serial);
        // Created only once every control pointer has been set.
        group = std::make_unique<status_group>(controls);
        window->show();
    }

    // The group is reset before the window that owns the widgets it points to.
    void cleanup()
    {
        group.reset();
        window.reset();
        clear_port_hold(SLOT);
    }

    void newest_values_of_the_selected_device()
    {
        device_with_sample();
        // Reads slot SLOT's connection and status records and fills every control from them.
        group->refresh(SLOT, units);

        QVERIFY(controls.group->isVisible());
        QCOMPARE(controls.group->title(), QStringLiteral("Dryer 2"));
        QCOMPARE(controls.meas_val->text(), QStringLiteral("23.25 %DS"));
        QCOMPARE(controls.raw_val->text(), QStringLiteral("74565"));
        QCOMPARE(controls.temp_val->text(), QStringLiteral("70.7 °F"));
        QCOMPARE(controls.al1_val->text(), QStringLiteral("On"));
        QCOMPARE(controls.al2_val->text(), QStringLiteral("Off"));
        QCOMPARE(controls.stat->text(), QStringLiteral("Sensor error"));
        QCOMPARE(controls.product->text(), QStringLiteral("Wheat       "));
        QCOMPARE(controls.err_code->text(), QStringLiteral("3F/0A"));
        QCOMPARE(controls.firmware->text(), QStringLiteral("1.05"));
        QVERIFY(controls.sens_label->isVisible());
        QVERIFY(controls.sens_serial->isVisible());
        QCOMPARE(controls.sens_serial->text(), QStringLiteral("123456"));
    }

    // Only the caller's list supplies units: with two entries, the value takes the second, "b".
    void the_units_come_from_the_caller()
    {
        device_with_sample();
        group->refresh(SLOT, {QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(controls.meas_val->text(), QStringLiteral("23.25 b"));
    }

    // DEVSTAT_WAIT keeps the last values on screen. DEVSTAT_TOUT replaces them with dashes and the
    // status with MSG_NOT_CONNECTED.
    void a_missed_poll_keeps_the_values_a_lost_device_shows_dashes()
    {
        t_dev_stat& d = device_with_sample();
        d.device_stat = DEVSTAT_WAIT;
        group->refresh(SLOT, units);
        QCOMPARE(controls.raw_val->text(), QStringLiteral("74565"));

        d.device_stat = DEVSTAT_TOUT;
        group->refresh(SLOT, units);
        for (QLabel* label : value_labels())
            QCOMPARE(label->text(), QStringLiteral("---"));
        QCOMPARE(controls.stat->text(), get_msg_text(MSG_NOT_CONNECTED));
        // The product stays.
        QCOMPARE(controls.product->text(), QStringLiteral("Wheat       "));
    }

    // While another process holds the port, the status names its holder and pid and the values
    // stay dashed until set_port_followed.
    void a_held_port_shows_the_holder_then_the_logged_values()
    {
        t_dev_stat& d = device_with_sample();
        d.device_stat = DEVSTAT_TOUT;
        set_port_held(SLOT, t_port_holder{4711, QStringLiteral("flock")});
        group->refresh(SLOT, units);
        QCOMPARE(controls.stat->text(), QStringLiteral("In use by flock (process 4711)"));
        for (QLabel* label : value_labels())
            QCOMPARE(label->text(), QStringLiteral("---"));

        // The holder's day log has been read: its samples show, with what a
        // log cannot tell left as dashes. A log has no status word, so the
        // value takes the decimals the live chart shows it with.
        set_port_followed(SLOT);
        // The live chart's decimals are set to 2 only for this refresh and then restored, so other
        // tests keep the chart's own value; 2 decimals give "23.25".
        const int32_t chart_decimals = draw_stat[CHART_LIVE].decp_h;
        draw_stat[CHART_LIVE].decp_h = 2;
        group->refresh(SLOT, units);
        draw_stat[CHART_LIVE].decp_h = chart_decimals;
        QCOMPARE(controls.stat->text(), get_msg_text(MSG_LOGGED_BY_SERVICE));
        QCOMPARE(controls.raw_val->text(), QStringLiteral("74565"));
        QCOMPARE(controls.meas_val->text(), QStringLiteral("23.25 %DS"));
        QCOMPARE(controls.err_code->text(), QStringLiteral("---"));
        QCOMPARE(controls.firmware->text(), QStringLiteral("---"));
    }

    // Both -1 and DEV_COUNT lie outside the device slots, and either one hides the group and the
    // sensor-number widgets.
    void no_selected_device_hides_the_group_and_the_sensor_number()
    {
        device_with_sample();
        group->refresh(SLOT, units);
        QVERIFY(controls.group->isVisible());
        group->refresh(-1, units);
        QVERIFY(controls.group->isHidden());
        QVERIFY(controls.sens_label->isHidden());
        QVERIFY(controls.sens_serial->isHidden());
        group->refresh(DEV_COUNT, units);
        QVERIFY(controls.group->isHidden());
    }
};

QTEST_MAIN(test_status_group)
#include "test_status_group.moc"
