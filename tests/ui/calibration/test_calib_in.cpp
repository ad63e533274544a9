// The calibration capture dialog against a scripted device slot: the samples
// of the "device" go through the acquisition's own summation, the dialog's
// timer shows count and mean, Save stores the integer mean, a lost connection
// and a Save without samples end with their messages and store nothing.

#include "operator_steps.h"
#include "box_answers.h"
#include "calib_in.h"

#include "comm/acquisition.h"
#include "files/texts.h"
#include "model/calib_points.h"
#include "model/common_data.h"
#include "model/register_map.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Device slot whose edited product 3 receives the captured points.
constexpr int SLOT = 2;
constexpr int PRODUCT = 3;

// A transmitter that makes samples numbered 1, 2, ..; sample n has the raw
// count raw_of(n). produce(c) makes c new samples and hands the live block to
// the acquisition, as a poll of the service thread would.
struct scripted_device {
    // 16-bit sample counter, like the device register it fills; it wraps at 65536.
    uint16_t counter = 0;
    // Default raw counts: odd-numbered samples give 480003, even-numbered ones 480000.
    uint32_t (*raw_of)(uint32_t n) = [](uint32_t n) { return n % 2 ? 480003u : 480000u; };
    uint16_t regs[LIVE_BLOCK_LEN] = {};

    // Each block carries the LIVE_SAMPLES newest samples, with the newest at k = 0, so the
    // acquisition must use the counter to tell new samples from ones already summed.
    void produce(int c)
    {
        // The cast keeps the counter's wrap at 16 bits, as in the register.
        counter = uint16_t(counter + c);
        regs[LIVE_COUNTER] = counter;
        for (int k = 0; k < LIVE_SAMPLES; ++k) {
            const uint32_t n = uint32_t(counter) - uint32_t(k);
            // Status bits above the count must not reach the sum.
            u32_to_regs(raw_of(n) | (1u << 28), regs + live_raw_ofs(k));
            // Calibrated value is fixed; the capture sums only the raw counts.
            float_to_regs(12.5f, regs + live_cal_ofs(k));
        }
        process_block(SLOT, regs);
    }
};

uint16_t* product()
{
    return m_stat.dev_stat[SLOT].edit_prod + prod_word_idx(PRODUCT, 0);
}

}

class test_calib_in : public QObject {
    Q_OBJECT

private slots:
    // Slot 2 is connected, has its parameters read and reports OK. Its points are set to 1000,
    // 2000, ... so a test can see which single point changed.
    void init()
    {
        reset_texts();
        reset_dev_stat(SLOT);
        common_setup.dev_conn[SLOT].active = true;
        common_setup.dev_conn[SLOT].log_active = false;   // the capture sums without acquisition
        m_stat.dev_selected = SLOT;
        m_stat.dev_stat[SLOT].ed_prod_id = PRODUCT;
        m_stat.dev_stat[SLOT].param_read = true;
        m_stat.dev_stat[SLOT].device_stat = DEVSTAT_OK;
        for (int j = 0; j < PRD_MAX_CAL_PTS; ++j)
            set_cal_point_raw(product(), j, 1000u * (j + 1));
    }

    void cleanup()
    {
        reset_dev_stat(SLOT);
        common_setup.dev_conn[SLOT] = t_dev_conn{};
        m_stat.dev_selected = -1;
    }

    void alternating_raw_values_store_the_integer_mean()
    {
        box_answers boxes;
        QWidget main_window;
        main_window.resize(700, 500);
        main_window.show();
        // Parent is the shown main window, so the dialog's window modality blocks that window.
        TCalib_In dlg(&main_window);
        int stored = 0;
        dlg.on_point_stored = [&] { ++stored; };

        dlg.start_capture(1);
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.tmr_cal_in()->isActive());
        QCOMPARE(dlg.tmr_cal_in()->interval(), 500);
        QVERIFY(m_stat.dev_stat[SLOT].calib_req);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Capture calibration"));
        QCOMPARE(dlg.cmd_ok()->text(), QStringLiteral("Save"));
        QCOMPARE(dlg.cmd_abort()->text(), QStringLiteral("Cancel"));
        QCOMPARE(dlg.findChild<QLabel*>("lbl_smp_cnt")->text(), QStringLiteral("Samples count"));
        QCOMPARE(dlg.findChild<QLabel*>("lbl_avg_val")->text(), QStringLiteral("Averaged samples"));
        QCOMPARE(dlg.lbl_smp_cnt_val()->text(), QStringLiteral("0"));
        // The main window takes no input while the capture runs.
        QCOMPARE(dlg.windowModality(), Qt::WindowModal);

        scripted_device dev;
        // After the start, the first block counts only its newest sample, sample 1.
        dev.produce(1);                // the first block after the start counts its newest sample
        for (int i = 0; i < 19; ++i)
            dev.produce(10);
        // 1 + 19 × 10 + 9 = 200 samples numbered 1..200: 100 give 480003 and 100 give 480000, a
        // sum of 96000300. That is a mean of 480001.5, shown and stored truncated as 480001.
        dev.produce(9);                // 200 samples, half 480000 and half 480003

        // The 500 ms timer copies the counts into the labels, so this waits for a tick.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.lbl_smp_cnt_val()->text(), QStringLiteral("200"), 5000);
        QCOMPARE(dlg.lbl_avg_val_val()->text(), QStringLiteral("480001"));
        QTest::mouseClick(dlg.cmd_ok(), Qt::LeftButton);
        QCOMPARE(cal_point_raw(product(), 1), 480001u);
        QCOMPARE(cal_point_raw(product(), 0), 1000u);   // the other points stay
        QCOMPARE(cal_point_raw(product(), 2), 3000u);
        QCOMPARE(stored, 1);
        QVERIFY(!dlg.isVisible());
        QVERIFY(boxes.shown.isEmpty());
        // The summation goes on unseen until the next capture restarts it.
        QVERIFY(m_stat.dev_stat[SLOT].calib_req);
    }

    void a_new_capture_starts_from_zero()
    {
        TCalib_In dlg;
        // Leftovers from an earlier capture, which start_capture must clear.
        m_stat.dev_stat[SLOT].cal_smp_cnt = 55;
        m_stat.dev_stat[SLOT].cal_smp_sum = 12345;
        dlg.calib_cnt = 55;
        dlg.start_capture(4);
        QCOMPARE(dlg.cal_pt, 4);
        QCOMPARE(m_stat.dev_stat[SLOT].cal_smp_cnt, 0);
        QCOMPARE(m_stat.dev_stat[SLOT].cal_smp_sum, uint64_t(0));
        QCOMPARE(dlg.calib_cnt, 0);
        scripted_device dev;
        dev.raw_of = [](uint32_t) { return 700000u; };
        // First block counts its newest sample only (1), the second its three new ones: 4 × 700000
        // = 2800000.
        dev.produce(3);
        dev.produce(3);
        // Calls the timer slot directly to copy the acquisition's count and sum without waiting
        // 500 ms.
        dlg.tmr_cal_inTimer();
        QCOMPARE(dlg.calib_cnt, 4);
        QCOMPARE(dlg.calib_sum, uint64_t(2800000));
        QVERIFY_REACHED(click_button(dlg.cmd_ok()));
        QCOMPARE(cal_point_raw(product(), 4), 700000u);
    }

    void lost_connection_aborts_with_message_20_and_stores_nothing()
    {
        // Both lost states give the same end: one error box, timer stopped, request cleared, point
        // 0 still 1000.
        for (device_stat_t lost : {DEVSTAT_COMERR, DEVSTAT_TOUT}) {
            box_answers boxes;
            TCalib_In dlg;
            dlg.start_capture(0);
            scripted_device dev;
            // 1 + 5 = 6 samples counted before the connection is lost.
            dev.produce(1);
            dev.produce(5);
            dlg.tmr_cal_inTimer();
            QCOMPARE(dlg.lbl_smp_cnt_val()->text(), QStringLiteral("6"));

            m_stat.dev_stat[SLOT].device_stat = lost;
            // The next timer tick sees the lost status and closes the dialog.
            QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 5000);
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
            QCOMPARE(boxes.shown[0].message, QStringLiteral("No connection. Calibration aborted."));
            QVERIFY(!dlg.tmr_cal_in()->isActive());
            QVERIFY(!m_stat.dev_stat[SLOT].calib_req);
            QCOMPARE(cal_point_raw(product(), 0), 1000u);
            // Restores OK so the next loop pass starts connected.
            m_stat.dev_stat[SLOT].device_stat = DEVSTAT_OK;
        }
    }

    void save_without_samples_shows_message_21_and_closes()
    {
        box_answers boxes;
        TCalib_In dlg;
        int stored = 0;
        dlg.on_point_stored = [&] { ++stored; };
        dlg.start_capture(2);
        // Tick with zero samples, so Save finds nothing to average.
        dlg.tmr_cal_inTimer();   // the device has not answered yet
        QTest::mouseClick(dlg.cmd_ok(), Qt::LeftButton);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, QStringLiteral("No calibration data captured"));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(cal_point_raw(product(), 2), 3000u);
        QCOMPARE(stored, 0);
    }

    void cancel_and_escape_store_nothing()
    {
        box_answers boxes;
        TCalib_In dlg;
        scripted_device dev;

        dlg.start_capture(0);
        dev.produce(1);
        dlg.tmr_cal_inTimer();
        QTest::mouseClick(dlg.cmd_abort(), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());

        // Same dialog reopened; start_capture must make it visible again after Cancel.
        dlg.start_capture(0);
        dev.produce(1);
        dlg.tmr_cal_inTimer();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());

        QCOMPARE(cal_point_raw(product(), 0), 1000u);
        QVERIFY(boxes.shown.isEmpty());
        // A hidden dialog's timer switches itself off.
        dlg.tmr_cal_in()->start();
        dlg.tmr_cal_inTimer();
        QVERIFY(!dlg.tmr_cal_in()->isActive());
    }

    void without_a_selected_device_nothing_starts_and_deselecting_ends_the_capture()
    {
        box_answers boxes;
        TCalib_In dlg;
        m_stat.dev_selected = -1;
        dlg.start_capture(0);
        QVERIFY(!dlg.isVisible());
        QVERIFY(!m_stat.dev_stat[SLOT].calib_req);

        m_stat.dev_selected = SLOT;
        dlg.start_capture(0);
        QVERIFY(dlg.isVisible());
        // Deselecting during the capture ends it at the next tick without a message box.
        m_stat.dev_selected = -1;
        dlg.tmr_cal_inTimer();
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.tmr_cal_in()->isActive());
        QVERIFY(boxes.shown.isEmpty());
    }

    void a_mean_above_the_point_range_is_limited()
    {
        TCalib_In dlg;
        dlg.start_capture(3);
        scripted_device dev;
        // Raw count above the point's range; the stored point is limited to CAL_RAW_MAX.
        dev.raw_of = [](uint32_t) { return 0xFFFFFu; };
        dev.produce(1);
        dlg.tmr_cal_inTimer();
        QVERIFY_REACHED(click_button(dlg.cmd_ok()));
        QCOMPARE(cal_point_raw(product(), 3), CAL_RAW_MAX);
    }
};

QTEST_MAIN(test_calib_in)
#include "test_calib_in.moc"
