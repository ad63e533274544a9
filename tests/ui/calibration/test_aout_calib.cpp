// The analog output calibration on bare controls, with a stand-in for the
// service thread: the requests that entering, moving and leaving a scroll bar
// post, "Confirm" with and without the device's feedback, and the words it
// fills in current and in voltage mode.

#include "box_answers.h"
#include "calibration/aout_calib.h"
#include "editor/calibration_widgets.h"
#include "widgets/update_guard.h"

#include "comm/service_channel.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"
#include "support/request_stand_in.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// The slot every test selects; param() reads the edit words of this slot, where a confirmed point
// is written.
constexpr int SLOT = 5;
constexpr uint16_t FEEDBACK = 4021;

// What the stand-in saw of one request.
struct seen_request {
    dev_request_t request;
    int32_t slot;
    uint16_t pwm_req;
    uint16_t pwm_dis_mode;
};

// The service side: records every request; REQR_PWM_ENA reads the feedback
// (when the device "answers") into the request, as the service does. It
// leaves the slot's status block alone: the calibration takes the feedback
// from its request.
class output_device {
public:
    // False acts as a device that does not reply: a release gets no feedback and handle returns
    // false.
    bool answers = true;
    // Slept only for REQR_PWM_SET, so requests posted after a set wait behind it in the service.
    int set_delay_ms = 0;
    uint16_t feedback = FEEDBACK;

    bool handle(service_request& posted)
    {
        const dev_request_t request = request_code(posted);
        const int32_t slot = request_slot(posted);
        const auto* drive = std::get_if<output_drive_request>(&posted);
        {
            std::lock_guard lock(mutex);
            // Recorded under the lock before any delay or feedback, so requests() can be read from
            // the test while handle keeps appending.
            seen.push_back({request, slot, drive ? drive->value : uint16_t(0), drive ? drive->dis_mode : uint16_t(0)});
        }
        if (request == REQR_PWM_SET)
            std::this_thread::sleep_for(std::chrono::milliseconds(set_delay_ms));
        // Only a release request gets the feedback, and only while the device answers.
        if (auto* release = std::get_if<output_release_request>(&posted); release && answers) {
            release->feedback_read = true;
            release->feedback = feedback;
        }
        return answers;
    }

    // Returns a copy taken under the lock, so the caller can index it while new requests are
    // added.
    std::vector<seen_request> requests()
    {
        std::lock_guard lock(mutex);
        return seen;
    }

private:
    std::mutex mutex;
    std::vector<seen_request> seen;
};

}

class test_aout_calib : public QObject {
    Q_OBJECT

    QWidget* page = nullptr;
    QScrollBar* scr_4ma = nullptr;
    QScrollBar* scr_20ma = nullptr;
    QPushButton* cmd_4 = nullptr;
    QPushButton* cmd_20 = nullptr;
    QComboBox* cmb_mode = nullptr;
    TAout_calib* calib = nullptr;
    // Counts on_point_stored calls; the confirm tests compare it with the number of points they
    // expect stored.
    int stored = 0;

    uint16_t* param() { return m_stat.dev_stat[SLOT].edit_param; }

    // Waits until the stand-in has answered `count` requests.
    static bool answered(request_stand_in& service, int count)
    {
        // Gives up after 10 s, so a request that never comes fails the QVERIFY instead of hanging
        // the test.
        QElapsedTimer t;
        t.start();
        while (service.answered() < count && t.elapsed() < 10000)
            QTest::qWait(1);
        return service.answered() >= count;
    }

private slots:
    void init()
    {
        // Resets the shared globals (texts, request state, the slot's status) so each test starts
        // with zeroed words and nothing pending.
        reset_texts();
        init_req_state();
        reset_dev_stat(SLOT);
        m_stat.dev_selected = SLOT;
        std::fill(param(), param() + PARAM_REGS, uint16_t(0));
        // Value changes post requests only while this is false; one test sets it true to act as
        // the editor filling the bar.
        upd_in_progress = false;

        page = new QWidget;
        auto* lay = new QVBoxLayout(page);
        scr_4ma = new QScrollBar(Qt::Horizontal);
        scr_20ma = new QScrollBar(Qt::Horizontal);
        cmd_4 = new QPushButton(QStringLiteral("Confirm"));
        cmd_20 = new QPushButton(QStringLiteral("Confirm"));
        cmb_mode = new QComboBox;
        cmb_mode->addItems({QStringLiteral("4..20 mA"), QStringLiteral("2..10 V")});
        for (QWidget* w : std::initializer_list<QWidget*>{cmb_mode, scr_4ma, cmd_4, scr_20ma, cmd_20})
            lay->addWidget(w);
        auto* pages = new calibration_widgets({.scr_cal_4ma = scr_4ma,
                                               .scr_cal_20ma = scr_20ma,
                                               .cmd_calout_4 = cmd_4,
                                               .cmd_calout_20 = cmd_20,
                                               .cmb_aout_mode = cmb_mode},
                                              page);
        // Built on the bare controls through calibration_widgets and parented to page, so deleting
        // page in cleanup deletes it too.
        calib = new TAout_calib(*pages, page);
        stored = 0;
        calib->on_point_stored = [this] { ++stored; };
        page->show();
        // An active window is needed for setFocus to deliver focus events, which are how entering
        // and leaving a bar are seen; focusing cmb_mode starts with no bar entered.
        QApplication::setActiveWindow(page);
        QVERIFY(QTest::qWaitForWindowActive(page));
        cmb_mode->setFocus();
    }

    // Deselects the slot and clears its status and the request state so the next test sees none of
    // this test's requests.
    void cleanup()
    {
        delete page;
        m_stat.dev_selected = -1;
        reset_dev_stat(SLOT);
        init_req_state();
    }

    void the_bars_run_over_the_output_range()
    {
        QCOMPARE(scr_4ma->minimum(), 0);
        QCOMPARE(scr_4ma->maximum(), 12800);
        QCOMPARE(scr_20ma->singleStep(), 2);
        QCOMPARE(scr_20ma->pageStep(), 640);   // a twentieth: a step the thumb shows
    }

    void entering_moving_and_leaving_post_the_test_output_requests()
    {
        // dev is declared before service, so service is destroyed first while its lambda's
        // reference to dev is still valid.
        output_device dev;
        request_stand_in service([&](service_request& r) { return dev.handle(r); });
        upd_in_progress = true;
        scr_4ma->setValue(3000);   // the editor filling the bar posts nothing
        upd_in_progress = false;

        scr_4ma->setFocus();                       // enter
        QVERIFY(answered(service, 1));
        scr_4ma->setValue(3040);                   // move
        QVERIFY(answered(service, 2));
        // Index 1 is "2..10 V": the next move carries dis_mode 0x8000, where the moves in current
        // mode carried 0.
        cmb_mode->setCurrentIndex(1);
        scr_4ma->setValue(3042);                   // move in voltage mode
        QVERIFY(answered(service, 3));
        cmb_mode->setFocus();                      // leave
        QVERIFY(answered(service, 4));

        const auto seen = dev.requests();
        // Traced: entering sends the bar's current 3000, the two moves send 3040 and 3042, and
        // leaving sends the release.
        QCOMPARE(seen.size(), size_t(4));
        QCOMPARE(seen[0].request, REQR_PWM_SET);
        QCOMPARE(seen[0].slot, SLOT);
        QCOMPARE(seen[0].pwm_req, uint16_t(3000));
        QCOMPARE(seen[0].pwm_dis_mode, uint16_t(0));
        QCOMPARE(seen[1].pwm_req, uint16_t(3040));
        QCOMPARE(seen[2].pwm_req, uint16_t(3042));
        QCOMPARE(seen[2].pwm_dis_mode, uint16_t(0x8000));
        QCOMPARE(seen[3].request, REQR_PWM_ENA);
        QCOMPARE(seen[3].slot, SLOT);
    }

    // A wheel step on a bar the operator has not entered must not put the
    // output into test mode: nothing would release it.
    void a_wheel_step_on_a_bar_not_entered_sets_no_output()
    {
        output_device dev;
        request_stand_in service([&](service_request& r) { return dev.handle(r); });
        scr_4ma->setValue(3000);
        QVERIFY(!scr_4ma->hasFocus());
        // The middle of the bar, so each wheel event lands on it.
        const QPointF at(scr_4ma->width() / 2.0, scr_4ma->height() / 2.0);
        // Up one notch, down one, up two: the value stays 3000 and nothing is posted, because the
        // bar is not entered.
        for (const int delta : {120, -120, 240}) {
            QWheelEvent wheel(at, scr_4ma->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(scr_4ma, &wheel);
        }
        QCOMPARE(scr_4ma->value(), 3000);
        QCOMPARE(dev.requests().size(), size_t(0));
        QCOMPARE(service_link.bus_requests_pending(), 0);

        // Entered, the wheel drives the output and leaving releases it. The
        // service answers in order, so a request the wheel had posted would
        // come before the one of entering.
        scr_4ma->setFocus();
        QVERIFY(answered(service, 1));
        QCOMPARE(dev.requests().size(), size_t(1));
        QCOMPARE(dev.requests()[0].request, REQR_PWM_SET);
        QCOMPARE(dev.requests()[0].pwm_req, uint16_t(3000));
        QWheelEvent wheel(at, scr_4ma->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(scr_4ma, &wheel);
        QVERIFY(answered(service, 2));
        cmb_mode->setFocus();
        QVERIFY(answered(service, 3));
        const auto seen = dev.requests();
        QCOMPARE(seen.size(), size_t(3));
        QCOMPARE(seen[1].request, REQR_PWM_SET);
        // One notch down must change the value; its direction is not checked.
        QVERIFY(seen[1].pwm_req != 3000);
        QCOMPARE(seen.back().request, REQR_PWM_ENA);
    }

    void confirm_without_feedback_shows_message_85_after_one_second()
    {
        // Created before the click, because the error box waits in its own event loop and only
        // box_answers' timer can press OK.
        box_answers boxes;
        output_device dev;
        dev.answers = false;
        request_stand_in service([&](service_request& r) { return dev.handle(r); });
        param()[PAR_CAL_4MA] = 111;
        param()[PAR_FB_4MA] = 222;

        scr_4ma->setFocus();
        scr_4ma->setValue(5000);
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(cmd_4, Qt::LeftButton);   // takes the focus: the bar is left first
        // The click returns only after the feedback wait; 5 ms allows for timer slack.
        QVERIFY(t.elapsed() >= TAout_calib::FEEDBACK_TIMEOUT_MS - 5);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes.shown[0].message, QStringLiteral("Cann not read output feedback. Setting aborted."));
        // The old words stay, no point is counted and the wait cursor is gone after the failure.
        QCOMPARE(param()[PAR_CAL_4MA], uint16_t(111));
        QCOMPARE(param()[PAR_FB_4MA], uint16_t(222));
        QCOMPARE(stored, 0);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void confirm_stores_set_value_and_feedback_in_the_words_of_the_mode()
    {
        struct row {
            uint16_t mode;
            bool upper;
            int set_word;
            int feedback_word;
        };
        // Mode 0 is current, mode 1 voltage; e.g. row {1, true, 6, 8}: scr_20ma at 11000 and
        // cmd_20 put 11000 in word 6 and FEEDBACK in word 8.
        const row rows[] = {{0, false, 1, 3}, {0, true, 2, 4}, {1, false, 5, 7}, {1, true, 6, 8}};
        for (const row& r : rows) {
            box_answers boxes;
            output_device dev;
            request_stand_in service([&](service_request& rq) { return dev.handle(rq); });
            // Words start at 0 in each row, so a nonzero word later can only come from this row's
            // confirm.
            std::fill(param(), param() + PARAM_REGS, uint16_t(0));
            param()[PAR_AOUT_MODE] = r.mode;
            cmb_mode->setCurrentIndex(r.mode);
            QScrollBar* bar = r.upper ? scr_20ma : scr_4ma;
            bar->setFocus();
            bar->setValue(r.upper ? 11000 : 2400);
            QTest::mouseClick(r.upper ? cmd_20 : cmd_4, Qt::LeftButton);

            QVERIFY(boxes.shown.isEmpty());
            QCOMPARE(param()[r.set_word], uint16_t(r.upper ? 11000 : 2400));
            QCOMPARE(param()[r.feedback_word], FEEDBACK);
            // Counts nonzero words among 1 to 8 other than the two expected, catching a write into
            // another mode's or point's words.
            int other_words = 0;
            for (int w = 1; w <= 8; ++w)
                other_words += w != r.set_word && w != r.feedback_word && param()[w] != 0;
            QCOMPARE(other_words, 0);
            // Leaving the bar ends this row's entry so the next row starts with a fresh entry.
            cmb_mode->setFocus();
        }
        // One stored point for each of the four rows.
        QCOMPARE(stored, 4);
    }

    void a_leave_right_after_a_move_is_not_lost()
    {
        box_answers boxes;
        output_device dev;
        // The click leaves the bar right after entering, so the release is posted while the 60 ms
        // set still holds the service; the confirm must still get its feedback.
        dev.set_delay_ms = 60;   // the service is still writing the set value
        request_stand_in service([&](service_request& r) { return dev.handle(r); });
        scr_20ma->setFocus();
        QTest::mouseClick(cmd_20, Qt::LeftButton);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(param()[PAR_FB_20MA], FEEDBACK);
        // Two answers: the set of entering and the release of leaving, the release last.
        QVERIFY(answered(service, 2));
        QCOMPARE(dev.requests().back().request, REQR_PWM_ENA);
    }

    void an_earlier_feedback_still_at_hand_is_taken()
    {
        box_answers boxes;
        {
            // An earlier visit of the bar: entered and left, the feedback read.
            output_device dev;
            // A feedback unlike FEEDBACK, so the check below shows it was kept from this earlier
            // visit.
            dev.feedback = 777;
            request_stand_in service([&](service_request& r) { return dev.handle(r); });
            scr_4ma->setFocus();
            cmb_mode->setFocus();
            QVERIFY(answered(service, 2));
        }
        scr_4ma->setValue(100);   // not entered: no request, no service needed
        // Called directly with 0, the lower point: it stores the bar's 100 and the feedback 777
        // kept from the earlier release.
        calib->confirm_output_point(0);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(param()[PAR_CAL_4MA], uint16_t(100));
        QCOMPARE(param()[PAR_FB_4MA], uint16_t(777));
    }

    void without_a_selected_device_nothing_is_posted_or_stored()
    {
        box_answers boxes;
        // With no slot selected, entering and leaving post nothing, and confirm writes no word and
        // shows no box.
        m_stat.dev_selected = -1;
        scr_4ma->setFocus();
        scr_4ma->setValue(800);
        cmb_mode->setFocus();
        QCOMPARE(service_link.bus_requests_pending(), 0);
        calib->confirm_output_point(0);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(param()[PAR_CAL_4MA], uint16_t(0));
    }
};

// Creates the QApplication the widgets need and runs every private slot between init and cleanup.
QTEST_MAIN(test_aout_calib)
#include "test_aout_calib.moc"
