// The master against libmodbus, an independent Modbus RTU implementation.

#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "comm/service_channel.h"
#include "comm_test_ports.h"
#include "libmodbus_server.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// COM 5, so this test's link stays apart from the COM 3 and COM 4 numbers used by the other
// fixtures.
constexpr int COM = 5;
constexpr int ADDR = 17;

class LibmodbusPeer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(modb.Open_Com(COM, 4, 0)); }

    test_ports_folder ports;
    // Members are built in declaration order: the ports folder, then the server on its link, then
    // the master. SetUp can therefore open a port whose peer already exists.
    libmodbus_server server{ports.link(COM), ADDR, 10010};
    TModbSerial modb;
};

TEST_F(LibmodbusPeer, ReadsAndWritesFullFrames)
{
    // 125 registers is the largest read count the master accepts. For example, i = 124 stores
    // 0x8000 + 372 = 0x8174.
    for (int i = 0; i < 125; ++i)
        server.registers()[2000 + i] = static_cast<uint16_t>(0x8000 + i * 3);
    std::vector<uint16_t> regs(125, 0);
    ASSERT_EQ(modb.get_mod_regs(ADDR, 2000, 125, regs.data()), 0);
    for (int i = 0; i < 125; ++i)
        ASSERT_EQ(regs[i], 0x8000 + i * 3) << i;

    // 123 registers is the largest write count the master accepts.
    std::vector<uint16_t> out(123);
    for (int i = 0; i < 123; ++i)
        out[i] = static_cast<uint16_t>(0xFFFF - i);
    ASSERT_EQ(modb.set_mod_regs(ADDR, 4100, 123, out.data()), 0);
    for (int i = 0; i < 123; ++i)
        ASSERT_EQ(server.registers()[4100 + i], out[i]) << i;

    std::vector<uint16_t> back(123, 0);
    ASSERT_EQ(modb.get_mod_regs(ADDR, 4100, 123, back.data()), 0);
    EXPECT_EQ(back, out);
}

TEST_F(LibmodbusPeer, ExceptionAnswersAreFailures)
{
    uint16_t v[2] = {};
    // libmodbus answers an illegal data address with an exception.
    EXPECT_EQ(modb.get_mod_regs(ADDR, 10009, 2, v), 2);
    EXPECT_EQ(modb.set_mod_regs(ADDR, 10009, 2, v), 2);
    // And the line is still good afterwards.
    EXPECT_EQ(modb.get_mod_regs(ADDR, 0, 2, v), 0);
}

TEST_F(LibmodbusPeer, ServiceWritesAndReadsBackAConfiguration)
{
    com_service service(modb);
    init_req_state();
    t_dev_conn& c = common_setup.dev_conn[6];
    c = t_dev_conn{};
    c.active = true;
    // The stored address is one less than the bus address, so 17 is kept as 16.
    c.addr = ADDR - 1;
    c.com_num = COM;
    c.baud_idx = 4;
    c.log_dir = QDir::tempPath();   // nothing is polled or logged here

    t_dev_stat& d = m_stat.dev_stat[6];
    for (int i = 0; i < PARAM_BLOCK_LEN; ++i)
        d.edit_param[i] = static_cast<uint16_t>(i + 1);
    for (int i = 0; i < PROD_BLOCK_LEN; ++i)
        d.edit_prod[i] = static_cast<uint16_t>(0x4000 ^ (i * 11));
    // One step executes a posted request.
    auto run = [&](service_request what) {
        // post queues the request and one service_step runs it. If it is not done after that
        // single step, REQS_IDLE is returned and the assertion fails.
        const request_handle request = service_link.post(std::move(what));
        service.service_step();
        return service_link.is_done(request) ? req_stat_of(service_link.result(request)) : REQS_IDLE;
    };
    ASSERT_EQ(run(edited_config_write(6)), REQS_READY);
    EXPECT_EQ(server.registers()[10005], 1);

    // The read buffers are cleared, so a match afterwards can only come from data read back from
    // the server.
    std::fill(std::begin(d.read_param), std::end(d.read_param), 0);
    std::fill(std::begin(d.read_prod), std::end(d.read_prod), 0);
    ASSERT_EQ(run(config_read_request{.slot = 6}), REQS_READY);
    for (int i = 0; i < PARAM_BLOCK_LEN; ++i)
        ASSERT_EQ(d.read_param[i], d.edit_param[i]) << i;
    for (int i = 0; i < PROD_BLOCK_LEN; ++i)
        ASSERT_EQ(d.read_prod[i], d.edit_prod[i]) << i;
    // The sum, 32, counts every transaction the server answered across both requests. Any extra or
    // missing transaction changes it.
    EXPECT_EQ(server.answered(), 1 + 15 + 1 + 1 + 14);
}

} // namespace
