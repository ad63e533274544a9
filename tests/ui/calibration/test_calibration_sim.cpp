// Capture and output calibration end to end: the service thread polls
// quil-sim, the capture dialog sums the simulated transmitter's raw counts
// with its acquisition off, and the output calibration drives the simulated
// output stage and stores the feedback it reads back.

#include "box_answers.h"
#include "calibration/aout_calib.h"
#include "calibration/calib_in.h"
#include "editor/calibration_widgets.h"

#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "files/texts.h"
#include "model/calib_points.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "model/shared_access.h"
#include "support/sim_process.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Device slot polled by the service; COM 9 is the port file the simulator listens on; points go to
// product 0.
constexpr int SLOT = 3;
constexpr int COM = 9;
constexpr int PRODUCT = 0;

// The simulated output stage: feedback = set value x 25000 / 12800 x 1.012 - 18,
// with a jitter of -1 .. +2.
int expected_feedback(int set_value)
{
    return int(std::lround(set_value * 25000.0 / 12800.0 * 1.012 - 18));
}

}

class test_calibration_sim : public QObject {
    Q_OBJECT

    QTemporaryDir ports_home;
    std::unique_ptr<sim_process> sim;
    TModbSerial master;
    std::unique_ptr<com_service> service;

private slots:
    void initTestCase()
    {
        // Skips the whole test case when the simulator executable is absent.
        if (sim_process::executable().empty())
            QSKIP("quil-sim was not built");
        reset_texts();
        const QString ports_dir = ports_home.filePath(QStringLiteral("ports"));
        QVERIFY(QDir().mkpath(ports_dir));
        // Serial port names resolve inside the temporary ports folder, where the simulator is
        // started as COM9.
        set_ports_folder(ports_dir);
        sim = std::make_unique<sim_process>((ports_dir + QStringLiteral("/COM%1").arg(COM)).toStdString(),
                                            std::vector<std::string>{"--addr", "1"});
        QVERIFY2(sim->ready(), sim->error().c_str());

        init_req_state();
        // All slots are cleared, so the service has only slot 3 to consider.
        for (t_dev_conn& c : common_setup.dev_conn)
            c = t_dev_conn();
        t_dev_conn& c = common_setup.dev_conn[SLOT];
        c.active = true;
        c.log_active = false;   // polled only for the capture
        c.addr = 0;
        c.com_num = COM;
        c.baud_idx = 4;
        c.tag = QStringLiteral("Sim");
        reset_dev_stat(SLOT);
        m_stat.dev_selected = SLOT;
        m_stat.dev_stat[SLOT].ed_prod_id = PRODUCT;

        // com_srv is set for other code to reach the running service; the service polls through
        // master.
        service = std::make_unique<com_service>(master);
        com_srv = service.get();
        service->start();
    }

    void cleanupTestCase()
    {
        if (service) {
            // Service is stopped before the port is closed and the simulator ends.
            service->request_stop();
            service.reset();
            com_srv = nullptr;
        }
        master.close_com();
        sim.reset();
        set_ports_folder(QString());
        m_stat.dev_selected = -1;
        common_setup.dev_conn[SLOT] = t_dev_conn();
        reset_dev_stat(SLOT);
    }

    void a_capture_sums_the_transmitters_raw_counts()
    {
        box_answers boxes;
        TCalib_In dlg;
        // Idle while nothing asks for the slot: the service passes it by
        // several times without polling it; the capture makes it polled.
        const int32_t polls = shared_load(srv_stat.poll_cnt);
        const int32_t cycles = shared_load(srv_stat.cycle_cnt);
        // Over three passes per slot go by, yet the poll count stays unchanged, because slot 3 has
        // acquisition off and no capture request.
        QTRY_VERIFY_WITH_TIMEOUT(cycles_since(cycles, shared_load(srv_stat.cycle_cnt)) > 3 * DEV_COUNT, 20000);
        QCOMPARE(shared_load(srv_stat.poll_cnt), polls);
        QCOMPARE(shared_load(m_stat.dev_stat[SLOT].cal_smp_cnt), 0);

        dlg.start_capture(2);
        // Waits for at least 15 summed samples from the simulated transmitter.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.calib_cnt >= 15, 30000);
        QVERIFY(boxes.shown.isEmpty());
        // Integer mean, truncated the same way as the label and the stored point.
        const uint64_t mean = dlg.calib_sum / uint64_t(dlg.calib_cnt);
        QCOMPARE(dlg.lbl_avg_val_val()->text(), QString::number(mean));
        // The simulator's raw counts: 150000 + 18000 per percent of moisture.
        QVERIFY2(mean >= 150000 && mean <= 150000 + 18000 * 100, qPrintable(QString::number(mean)));
        QTest::mouseClick(dlg.cmd_ok(), Qt::LeftButton);
        QCOMPARE(cal_point_raw(edited_product(SLOT), 2), uint32_t(mean));
        QCOMPARE(shared_load(m_stat.dev_stat[SLOT].device_stat), DEVSTAT_OK);
    }

    void the_output_feedback_of_both_modes_is_stored()
    {
        box_answers boxes;
        QWidget page;
        auto* lay = new QVBoxLayout(&page);
        auto* cmb_mode = new QComboBox;
        cmb_mode->addItems({QStringLiteral("4..20 mA"), QStringLiteral("2..10 V")});
        auto* scr_4ma = new QScrollBar(Qt::Horizontal);
        auto* scr_20ma = new QScrollBar(Qt::Horizontal);
        auto* cmd_4 = new QPushButton(QStringLiteral("Confirm"));
        auto* cmd_20 = new QPushButton(QStringLiteral("Confirm"));
        for (QWidget* w : std::initializer_list<QWidget*>{cmb_mode, scr_4ma, cmd_4, scr_20ma, cmd_20})
            lay->addWidget(w);
        // Only the output-calibration controls are given; the other fields stay empty.
        const calibration_widgets pages({.scr_cal_4ma = scr_4ma,
                                         .scr_cal_20ma = scr_20ma,
                                         .cmd_calout_4 = cmd_4,
                                         .cmd_calout_20 = cmd_20,
                                         .cmb_aout_mode = cmb_mode});
        TAout_calib calib(pages);
        page.show();
        // Page must be the active window, or setFocus on the scroll bars has no effect.
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));

        uint16_t* param = m_stat.dev_stat[SLOT].edit_param;
        param[PAR_AOUT_MODE] = 0;
        // Value changes once before and once after the bar has focus; the stored set value must be
        // 2600, the one given with focus.
        scr_4ma->setValue(2000);
        scr_4ma->setFocus();
        scr_4ma->setValue(2600);
        QTest::mouseClick(cmd_4, Qt::LeftButton);
        QVERIFY2(boxes.shown.isEmpty(), boxes.shown.isEmpty() ? "" : qPrintable(boxes.shown[0].message));
        QCOMPARE(param[PAR_CAL_4MA], uint16_t(2600));
        // Expected 5121 from the model above, with tolerance 2 for the jitter.
        QVERIFY(std::abs(param[PAR_FB_4MA] - expected_feedback(2600)) <= 2);

        // Switches to the voltage mode in both the parameter word and the combo, so the 20 mA
        // button stores into the 10 V words.
        param[PAR_AOUT_MODE] = 1;
        cmb_mode->setCurrentIndex(1);
        scr_20ma->setFocus();
        scr_20ma->setValue(11000);
        QTest::mouseClick(cmd_20, Qt::LeftButton);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(param[PAR_CAL_10V], uint16_t(11000));
        // Expected: 11000 × 25000 / 12800 = 21484.375, × 1.012 = 21742.1875, − 18 = 21724.1875,
        // which rounds to 21724.
        QVERIFY(std::abs(param[PAR_FB_10V] - expected_feedback(11000)) <= 2);
        // Current-mode set value from the first step is not overwritten by the voltage step.
        QCOMPARE(param[PAR_CAL_4MA], uint16_t(2600));   // the current mode's words stay
    }
};

QTEST_MAIN(test_calibration_sim)
#include "test_calibration_sim.moc"
