// The hand-over between the user interface and the service thread: requests
// complete with their result, never hang on a stopped service, follow each
// other instead of overwriting, and slot changes run between two service
// steps. Run under ThreadSanitizer by scripts/tsan.sh.

#include "comm/service_channel.h"

#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "comm/slot_handover.h"
#include "comm_test_ports.h"
#include "files/log_file_name.h"
#include "model/dev_conn_store.h"
#include "model/dev_names.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"
#include "support/scripted_slave.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int COM = 3;
constexpr int SIM_COM = 5;
constexpr int BAUD_115200 = 4;

class ServiceChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        srv_stat = t_srv_stat{};
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            reset_dev_stat(s);
            m_stat.dev_stat[s].status_read = false;
        }
        init_req_state();
        slave = std::make_unique<scripted_slave>(ports.link(COM), std::set<uint8_t>{1});
        service = std::make_unique<com_service>(modb);
    }

    void TearDown() override
    {
        service.reset();
        modb.close_com();
    }

    // A slot in use on the fake's line; not polled unless `log_active`.
    void set_slot(int slot, bool log_active)
    {
        t_dev_conn& c = common_setup.dev_conn[slot];
        c.active = true;
        c.log_active = log_active;
        c.addr = 0;
        c.com_num = COM;
        c.baud_idx = BAUD_115200;
        c.log_dir = log_dir.path();
        c.tag = QStringLiteral("Dryer");
    }

    test_ports_folder ports;
    QTemporaryDir log_dir;
    std::unique_ptr<scripted_slave> slave;
    TModbSerial modb;
    std::unique_ptr<com_service> service;
};

TEST_F(ServiceChannel, StatesOfTheServiceFromConstructionToStop)
{
    EXPECT_EQ(service_link.state(), service_channel::state_t::unserved);
    EXPECT_FALSE(service->stopped());
    service->start();
    EXPECT_EQ(service_link.state(), service_channel::state_t::serving);
    service->request_stop();
    service->join();
    EXPECT_TRUE(service->stopped());
    // A new service starts from unserved again.
    service = std::make_unique<com_service>(modb);
    EXPECT_EQ(service_link.state(), service_channel::state_t::unserved);
}

// Whatever the moment a request is posted while the service stops, the poster
// gets an answer: executed (ready or error) or stopped; it never waits for good.
TEST_F(ServiceChannel, RequestPostedWhileTheServiceStopsIsAnswered)
{
    set_slot(0, false);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        service = std::make_unique<com_service>(modb);
        service->start();
        std::atomic<bool> go{false};
        std::vector<request_result> results;
        std::thread poster([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 5; ++i)
                results.push_back(service_link.wait(service_link.post(status_request{.slot = 0})));
        });
        // Stop sooner or later in the posts, differently in each round.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 150));
        go = true;
        std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
        service->request_stop();
        service->join();
        poster.join();
        ASSERT_EQ(results.size(), 5u);
        bool seen_stopped = false;
        for (request_result r : results) {
            // Once stopped, every later request is stopped too.
            if (seen_stopped) {
                EXPECT_EQ(r, request_result::stopped);
            }
            seen_stopped |= r == request_result::stopped;
        }
        EXPECT_TRUE(seen_stopped || results.back() != request_result::stopped);
        EXPECT_EQ(service_link.bus_requests_pending(), 0);
    }
}

// A request posted while another runs follows it; it is not overwritten when
// the service hands the first one back. The wire sees both, in order.
TEST_F(ServiceChannel, RequestsFollowEachOtherInPostingOrder)
{
    set_slot(4, false);
    for (int i = 0; i < STAT_BLOCK_LEN; ++i)
        slave->set_reg(i, static_cast<uint16_t>(0x0200 + i));
    service->start();
    const request_handle set = service_link.post(output_drive_request{.slot = 4, .value = 1234, .dis_mode = 0x8000});
    const request_handle leave = service_link.post(output_release_request{.slot = 4});
    const request_handle status = service_link.post(status_request{.slot = 4});
    EXPECT_EQ(service_link.wait(status), request_result::ready);
    EXPECT_TRUE(service_link.is_done(set));
    EXPECT_TRUE(service_link.is_done(leave));
    EXPECT_EQ(service_link.result(set), request_result::ready);
    EXPECT_EQ(service_link.result(leave), request_result::ready);
    EXPECT_TRUE(load_status_read(4));
    EXPECT_EQ(service_link.bus_requests_pending(), 0);

    const auto reqs = slave->requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].func, 16);
    EXPECT_EQ(reqs[0].start, 10006);
    EXPECT_EQ(reqs[0].values, (std::vector<uint16_t>{1234, 0x8001}));
    EXPECT_EQ(reqs[1].func, 3);
    EXPECT_EQ(reqs[1].start, 0);
    EXPECT_EQ(reqs[2].func, 16);
    EXPECT_EQ(reqs[2].start, 10007);
    EXPECT_EQ(reqs[3].func, 3);
    EXPECT_EQ(reqs[3].start, 0);
}

TEST_F(ServiceChannel, FailedRequestCompletesWithAnError)
{
    set_slot(1, false);
    common_setup.dev_conn[1].com_num = 9;   // no such port
    service->start();
    EXPECT_EQ(service_link.wait(service_link.post(config_read_request{.slot = 1})), request_result::error);
    EXPECT_EQ(req_stat_of(post_and_wait(status_request{.slot = 1}).result), REQS_ERROR);
    EXPECT_EQ(slave->request_count(), 0u);
}

// A waiter for a service state is woken by the service's report, not by
// looking again after a while.
TEST_F(ServiceChannel, StatusPublicationWakesAWaiter)
{
    set_slot(2, false);
    service->start();
    std::atomic<bool> woken{false};
    std::thread waiter([&] { woken = service_link.wait_until([] { return load_status_read(2); }, 60s); });
    service_link.post(output_release_request{.slot = 2});
    waiter.join();
    EXPECT_TRUE(woken.load());
    EXPECT_EQ(m_stat.dev_stat[2].read_stat[0], slave->reg(0));
}

TEST_F(ServiceChannel, StopWakesAWaiterForAStateThatNeverComes)
{
    service->start();
    std::atomic<bool> result{true};
    std::thread waiter([&] { result = service_link.wait_until([] { return false; }, 600s); });
    std::this_thread::sleep_for(20ms);
    service->request_stop();
    service->join();
    waiter.join();   // would take ten minutes without the stop's report
    EXPECT_FALSE(result.load());
}

// The service sleeps in the channel between its steps: a post or the stop
// ends the sleep at once (each wait here would last ten minutes otherwise).
TEST_F(ServiceChannel, APostOrTheStopWakesTheSleepingService)
{
    const auto far = [] { return std::chrono::steady_clock::now() + 600s; };
    std::thread poster([] {
        std::this_thread::sleep_for(20ms);
        service_link.post(status_request{.slot = 0});
    });
    EXPECT_TRUE(service_link.wait_for_work(far(), [] { return false; }));
    poster.join();
    const service_channel::request_ptr taken = service_link.take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(request_code(taken->request), REQR_STAT);
    EXPECT_FALSE(service_link.take()) << "one bus request at a time";
    service_link.complete(taken, true);

    std::thread changer([] {
        std::this_thread::sleep_for(20ms);
        service_link.attach();   // serving: the change waits for a step
        service_link.post_change([] {});
    });
    EXPECT_TRUE(service_link.wait_for_work(far(), [] { return false; }));
    changer.join();
    service_link.run_changes();

    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop = true;
        service_link.wake();
    });
    EXPECT_FALSE(service_link.wait_for_work(far(), [&] { return stop.load(); })) << "no work, told to stop";
    stopper.join();
    service_link.detach();
}

TEST_F(ServiceChannel, SlotChangesRunOnTheServiceThreadOrAtOnceWithoutOne)
{
    std::thread::id ran_on;
    service_link.wait(service_link.post_change([&] { ran_on = std::this_thread::get_id(); }));
    EXPECT_EQ(ran_on, std::this_thread::get_id()) << "unserved: at once, here";

    service->start();
    const request_handle change = service_link.post_change([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(service_link.wait(change), request_result::ready);
    EXPECT_NE(ran_on, std::this_thread::get_id()) << "serving: on the service thread";

    service->request_stop();
    service->join();
    ran_on = {};
    EXPECT_EQ(service_link.wait(service_link.post_change([&] { ran_on = std::this_thread::get_id(); })),
              request_result::stopped);
    EXPECT_EQ(ran_on, std::this_thread::get_id()) << "stopped: at once, here";
}

// The samples a device has buffered go to the log under the names it had
// when its description and log folder change; later ones under the new names.
// The service keeps polling and logging meanwhile.
TEST_F(ServiceChannel, PausedSlotWritesItsSamplesUnderTheOldNamesBeforeTheRename)
{
    if (sim_process::executable().empty())
        GTEST_SKIP() << "quil-sim was not built";
    sim_process sim(ports.link(SIM_COM), {"--addr", "1"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    set_slot(0, true);
    common_setup.dev_conn[0].com_num = SIM_COM;
    service->start();
    // Let it log a few batches.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (shared_load(m_stat.dev_stat[0].last_saved_idx) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_GE(shared_load(m_stat.dev_stat[0].last_saved_idx), 0) << "the service logged no sample";
    const QString old_file = log_file_name(0);

    const uint8_t was_logging = pause_acquisition(1u << 0);
    EXPECT_EQ(was_logging, 1u << 0);
    EXPECT_FALSE(common_setup.dev_conn[0].log_active);
    EXPECT_EQ(shared_load(m_stat.dev_stat[0].last_written_idx), shared_load(m_stat.dev_stat[0].last_saved_idx))
        << "every buffered sample written";
    const qint64 old_size = QFile(old_file).size();
    EXPECT_GT(old_size, 0);

    QTemporaryDir new_dir;
    t_dev_conn renamed = common_setup.dev_conn[0];
    renamed.tag = QStringLiteral("Silo");
    renamed.log_dir = new_dir.path();
    store_dev_conn(0, renamed);
    resume_slots(1u << 0, 1u << 0);
    EXPECT_TRUE(common_setup.dev_conn[0].log_active);
    EXPECT_EQ(load_dev_names(0).tag, QStringLiteral("Silo"));

    // A new sample, then the stop writes it out: under the new name.
    const int32_t saved = shared_load(m_stat.dev_stat[0].last_saved_idx);
    const auto later = std::chrono::steady_clock::now() + 20s;
    while (shared_load(m_stat.dev_stat[0].last_saved_idx) == saved && std::chrono::steady_clock::now() < later)
        std::this_thread::sleep_for(5ms);
    service->request_stop();
    service->join();
    const QString new_file = log_file_name(0);
    EXPECT_NE(new_file, old_file);
    EXPECT_TRUE(new_file.startsWith(new_dir.path()));
    EXPECT_GT(QFile(new_file).size(), 0);
    EXPECT_EQ(QFile(old_file).size(), old_size) << "nothing more under the old name";
}

TEST_F(ServiceChannel, WithdrawnSlotIsLeftAloneUntilItIsResumed)
{
    set_slot(0, true);
    service->start();
    withdraw_slots(1u << 0);
    EXPECT_FALSE(common_setup.dev_conn[0].active);
    const int32_t polls = shared_load(srv_stat.poll_cnt);
    const int32_t cycles = shared_load(srv_stat.cycle_cnt);
    // Let the service visit the slot several times.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (shared_load(srv_stat.cycle_cnt) <= cycles + 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_GT(shared_load(srv_stat.cycle_cnt), cycles + 20);
    EXPECT_EQ(shared_load(srv_stat.poll_cnt), polls);
    EXPECT_EQ(shared_load(m_stat.dev_stat[0].device_stat), DEVSTAT_IDLE);

    resume_slots(1u << 0, 1u << 0);
    EXPECT_TRUE(common_setup.dev_conn[0].active);
}

} // namespace
