// The service polling quil-sim, the transmitter simulator: several
// transmitters and an absent one on a shared line, and an adapter that is
// unplugged and plugged back in behind the same link.

#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "comm_test_ports.h"
#include "model/shared_access.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int COM = 4;

// Runs each test against a quil-sim process on the pty behind COM 4. SetUp skips the test when the
// simulator executable is absent. Otherwise it clears srv_stat, every dev_conn slot and each
// slot's device stats, and resets the request state. Only then does it build the service over
// modb, so the service starts from cleared globals.
class ServiceWithSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (sim_process::executable().empty())
            GTEST_SKIP() << "quil-sim was not built";
        srv_stat = t_srv_stat{};
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            reset_dev_stat(s);
        }
        init_req_state();
        service = std::make_unique<com_service>(modb);
    }

    void TearDown() override
    {
        // The service is destroyed first, so it is gone before the port it was built with is
        // closed.
        service.reset();
        modb.close_com();
    }

    void set_slot(int slot, int bus_addr)
    {
        t_dev_conn& c = common_setup.dev_conn[slot];
        c.active = true;
        c.log_active = true;
        // The stored address is the bus address minus one, so bus address 3 is kept as 2.
        c.addr = bus_addr - 1;
        c.com_num = COM;
        // Baud index 4 is the last entry of the baud table, 115200, as ModbSerialBaud checks.
        c.baud_idx = 4;
        c.log_dir = log_dir.path();   // polled samples are logged
    }

    // Runs service steps until `done` holds; false if it never does.
    bool steps_until(const std::function<bool()>& done, int max_steps = 400)
    {
        for (int i = 0; i < max_steps; ++i) {
            if (done())
                return true;
            service->service_step();
        }
        // One more check after the final step, so a state reached by the last step still counts.
        return done();
    }

    // This is a plain read of m_stat without shared_load. It is used only while the service runs
    // on the test's own thread.
    device_stat_t state(int slot) const { return m_stat.dev_stat[slot].device_stat; }

    test_ports_folder ports;
    QTemporaryDir log_dir;
    TModbSerial modb;
    std::unique_ptr<com_service> service;
};

TEST_F(ServiceWithSim, TransmittersAndAnAbsentOneShareALine)
{
    // The simulator answers at bus addresses 1 and 2 only.
    sim_process sim(ports.link(COM), {"--addr", "1", "--addr", "2"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    set_slot(0, 1);
    set_slot(1, 2);
    set_slot(2, 3);   // nobody answers at address 3

    // Three full rounds of the eight slots.
    for (int step = 0; step < 24; ++step)
        service->service_step();
    EXPECT_EQ(state(0), DEVSTAT_OK);
    EXPECT_EQ(state(1), DEVSTAT_OK);
    EXPECT_EQ(state(2), DEVSTAT_TOUT);
    for (int s : {0, 1}) {
        EXPECT_TRUE(srv_stat.dev[s].ind_state == 3 || srv_stat.dev[s].ind_state == 4) << s;
        EXPECT_EQ(m_stat.dev_stat[s].read_stat[1], 105) << "firmware version from the status read";
        EXPECT_GE(m_stat.dev_stat[s].last_saved_idx, 0) << "samples reached the buffers";
    }
    EXPECT_EQ(srv_stat.dev[2].ind_state, 2);
    EXPECT_EQ(srv_stat.dev[2].ind_detail, 1);
    // Three rounds times three active slots gives nine polls. The five idle slots add none.
    EXPECT_EQ(srv_stat.poll_cnt, 9);
    // The 2 is one status read for each answering transmitter. The 3 is one read on each of the
    // absent slot's three visits.
    EXPECT_EQ(srv_stat.stat_read_cnt, 2 + 3) << "the absent one re-reads its status every visit";
    EXPECT_EQ(srv_stat.block_err_cnt, 0);
}

TEST_F(ServiceWithSim, PollingResumesAfterTheAdapterComesBack)
{
    // With no arguments the simulator still answers bus address 1, because slot 0 is expected to
    // reach DEVSTAT_OK.
    auto sim = std::make_unique<sim_process>(ports.link(COM), std::vector<std::string>{});
    ASSERT_TRUE(sim->ready()) << sim->error();
    set_slot(0, 1);
    ASSERT_TRUE(steps_until([&] { return state(0) == DEVSTAT_OK; }));

    // Unplugged: the pty goes away.
    sim.reset();
    // The service alone has to notice the lost pty, and the port ends up closed.
    ASSERT_TRUE(steps_until([&] { return state(0) == DEVSTAT_COMERR; }));
    EXPECT_EQ(srv_stat.dev[0].ind_state, 2);
    EXPECT_FALSE(modb.is_open());

    // Plugged in again: a new pty behind the same link, settings untouched.
    sim = std::make_unique<sim_process>(ports.link(COM), std::vector<std::string>{"--counter", "500"});
    ASSERT_TRUE(sim->ready()) << sim->error();
    // Neither set_slot nor setup_port is called again, so the service itself must reopen the port
    // through the link.
    ASSERT_TRUE(steps_until([&] { return state(0) == DEVSTAT_OK; }));
    EXPECT_TRUE(srv_stat.dev[0].ind_state == 3 || srv_stat.dev[0].ind_state == 4);
}

TEST_F(ServiceWithSim, ServiceThreadPollsUntilTerminated)
{
    sim_process sim(ports.link(COM), {"--addr", "1", "--addr", "2"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    set_slot(0, 1);
    set_slot(5, 2);
    // From here the service runs on its own thread, so shared values are read through shared_load.
    service->start();
    // The deadline turns a stalled thread into a failed expectation instead of a hung test.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (shared_load(srv_stat.poll_cnt) < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(shared_load(srv_stat.poll_cnt), 20);
    EXPECT_EQ(shared_load(m_stat.dev_stat[0].device_stat), DEVSTAT_OK);
    EXPECT_EQ(shared_load(m_stat.dev_stat[5].device_stat), DEVSTAT_OK);
    // request_stop comes before join, and stopped() is checked only once the thread has ended.
    service->request_stop();
    service->join();
    EXPECT_TRUE(service->stopped());
}

} // namespace
