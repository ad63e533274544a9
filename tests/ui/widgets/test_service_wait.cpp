// Waiting on the service with the window kept alive: the progress dialog
// appears, is window-modal and shows the transactions done; timers and
// painting go on; the wait ends as a failure when the service stops.

#include "widgets/service_wait.h"

#include "model/common_data.h"
#include "model/shared_access.h"
#include "support/request_stand_in.h"

#include <QMainWindow>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

class test_service_wait : public QObject {
    Q_OBJECT

private slots:
    void init() { init_req_state(); }

    void long_request_shows_modal_progress_and_keeps_events_running()
    {
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        std::atomic<bool> seen{false};
        int dialog_value = -1;
        int dialog_max = -1;
        Qt::WindowModality modality = Qt::NonModal;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("x_dlg_service_wait"));
            if (dialog && dialog->isVisible() && dialog->value() == 4) {
                dialog_value = dialog->value();
                dialog_max = dialog->maximum();
                modality = dialog->windowModality();
                seen = true;
            }
        });
        probe.start();

        // The stand-in service holds the request until the window has been seen alive.
        request_stand_in service([&](service_request& posted) {
            // The result travels back in the request.
            std::get<config_read_request>(posted).prod[PROD_BLOCK_LEN - 1] = 0x1234;
            shared_store(srv_stat.req_chunks_total, 10);
            shared_store(srv_stat.req_chunks_done, 4);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!seen && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return true;
        });
        service_wait wait(&window);
        const request_done<config_read_request> read = post_and_wait(config_read_request{.slot = 0}, wait.as_request_wait());
        QCOMPARE(read.result, request_result::ready);
        QCOMPARE(read.request.prod[PROD_BLOCK_LEN - 1], uint16_t(0x1234));
        QVERIFY(seen);
        QCOMPARE(dialog_value, 4);
        QCOMPARE(dialog_max, 10);
        QCOMPARE(modality, Qt::WindowModal);
        // The dialog goes with the wait.
        QVERIFY(!window.findChild<QProgressDialog*>(QStringLiteral("x_dlg_service_wait")));
    }

    void failed_request_reports_the_error()
    {
        QMainWindow window;
        request_stand_in service([](dev_request_t, int32_t) { return false; });
        service_wait wait(&window);
        QCOMPARE(post_and_wait(status_request{.slot = 3}, wait.as_request_wait()).result, request_result::error);
        QCOMPARE(service.answered(), 1);
    }

    // The request waits for the service when it stops without executing it.
    void service_stopping_ends_the_wait_as_failure()
    {
        QMainWindow window;
        service_link.reset();
        service_link.attach();
        QTimer::singleShot(100, [] { service_link.detach(); });
        service_wait wait(&window);
        // Nobody answers: only the stop of the service ends the wait.
        QCOMPARE(post_and_wait(config_write_request{.slot = 0}, wait.as_request_wait()).result, request_result::stopped);
        QCOMPARE(service_link.bus_requests_pending(), 0);
        QVERIFY(service_link.stopped());
        // A later request does not wait at all.
        const request_handle late = service_link.post(status_request{.slot = 0});
        QVERIFY(service_link.is_done(late));
        QCOMPARE(wait.wait(late), request_result::stopped);
    }

    // A request nobody answers: a wait with a time limit gives up, reports
    // failure and leaves the request with the service.
    void request_wait_has_a_time_limit()
    {
        QMainWindow window;
        service_link.reset();
        service_link.attach();
        service_wait wait(&window);
        const request_done<port_scan_request> scan = post_and_wait(port_scan_request{}, wait.as_request_wait(50));
        QCOMPARE(scan.result, request_result::error);
        QCOMPARE(service_link.bus_requests_pending(), 1);
        service_link.detach();
        QCOMPARE(service_link.bus_requests_pending(), 0);
    }

    void condition_wait_has_a_time_limit()
    {
        QMainWindow window;
        service_link.reset();
        service_link.attach();
        service_wait wait(&window);
        QVERIFY(!wait.until([] { return false; }, 50));
        QVERIFY(wait.until([] { return true; }, 50));
        service_link.detach();
    }
};

QTEST_MAIN(test_service_wait)
#include "test_service_wait.moc"
