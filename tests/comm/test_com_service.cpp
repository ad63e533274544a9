/*
 * Drives com_service one step at a time, and a few times on its own thread, against a scripted
 * Modbus slave behind the COM link of a test ports folder. The tests cover the round-robin polling
 * of slots, the connection state machine with its indicator, the chunked configuration transfers
 * and the output calibration requests. They also cover requests posted through service_link as the
 * user interface posts them. SetUp clears the global common_setup, m_stat, srv_stat, request state
 * and com_tab before each test, because the service reads and writes them directly. It creates the
 * slave before the service, and TearDown destroys the service before closing modb's port.
 */
#include "comm/com_service.h"

#include "comm/modbus_serial.h"
#include "comm/service_channel.h"
#include "files/log_files.h"
#include "model/day_clock.h"
#include "comm_test_ports.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"
#include "support/scripted_slave.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int COM = 2;
constexpr int BAUD_115200 = 4;
// SENTINEL is written just past a block or at the first register a stopped transfer must not
// reach, so any write beyond the expected range shows as a changed value.
constexpr uint16_t SENTINEL = 0xEEEE;

// One bus transaction reduced to function code, start register and count; the defaulted equality
// lets a whole sequence of transactions be compared in one EXPECT, and operator<< prints each as
// for example {fc3 @3000 x84}.
struct chunk {
    int func;
    int start;
    int count;
    bool operator==(const chunk&) const = default;
};

std::ostream& operator<<(std::ostream& os, const chunk& c)
{
    return os << "{fc" << c.func << " @" << c.start << " x" << c.count << "}";
}

class ComService : public ::testing::Test {
protected:
    // The slave answers bus addresses 1 to 3 only; addresses outside that set stay silent, which
    // the timeout tests rely on.
    void SetUp() override
    {
        srv_stat = t_srv_stat{};
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            reset_dev_stat(s);
            m_stat.dev_stat[s].status_read = false;
        }
        init_req_state();
        std::fill(std::begin(com_tab), std::end(com_tab), false);

        slave = std::make_unique<scripted_slave>(ports.link(COM), std::set<uint8_t>{1, 2, 3});
        // A zero raw value and a zero status word give a live block with no error bits, so a plain
        // poll ends in DEVSTAT_OK.
        set_live_block(0, 0);
        service = std::make_unique<com_service>(modb);
    }

    void TearDown() override
    {
        service.reset();
        modb.close_com();
    }

    // addr_idx is an index: the bus address on the line is addr_idx + 1, as the addr checks
    // further down show.
    void set_slot(int slot, int addr_idx, bool log_active = true, int com = COM)
    {
        t_dev_conn& c = common_setup.dev_conn[slot];
        c.active = true;
        c.log_active = log_active;
        c.addr = addr_idx;
        c.com_num = com;
        c.baud_idx = BAUD_115200;
        c.parity = 0;
        c.log_dir = log_dir.path();
    }

    // Newest sample's raw word and the status word of the fake's live block.
    void set_live_block(uint32_t raw, uint16_t status)
    {
        // The 32-bit raw value is split into a low word at 2002 and a high word at 2003; for
        // example 0x12345 puts 0x2345 at 2002 and 0x0001 at 2003.
        slave->set_reg(2002, static_cast<uint16_t>(raw));
        slave->set_reg(2003, static_cast<uint16_t>(raw >> 16));
        slave->set_reg(2122, status);
    }

    void poll(int slot)
    {
        // Setting the round-robin position before the step makes that step visit this slot;
        // afterwards current_srvc holds the next slot, so poll(0) leaves it at 1.
        m_stat.current_srvc = slot;
        service->service_step();
    }

    // Posts a request the way the user interface does and runs one step; the
    // request's result, REQS_IDLE while it is not finished.
    dev_req_stat_t request(service_request what)
    {
        // Only one step runs, so a request that needs several steps reports REQS_IDLE here.
        const request_handle posted = service_link.post(std::move(what));
        service->service_step();
        return service_link.is_done(posted) ? req_stat_of(service_link.result(posted)) : REQS_IDLE;
    }

    // Posts a request and steps the service until it is finished.
    dev_req_stat_t post_and_step(service_request what)
    {
        const request_handle posted = service_link.post(std::move(what));
        // Up to ten steps are run; a request still unfinished after them also reports REQS_IDLE.
        for (int step = 0; step < 10 && !service_link.is_done(posted); ++step)
            service->service_step();
        return service_link.is_done(posted) ? req_stat_of(service_link.result(posted)) : REQS_IDLE;
    }

    std::vector<chunk> chunks() const
    {
        std::vector<chunk> out;
        for (const auto& r : slave->requests())
            out.push_back({r.func, r.start, r.count});
        return out;
    }

    test_ports_folder ports;
    QTemporaryDir log_dir;
    std::unique_ptr<scripted_slave> slave;
    TModbSerial modb;
    std::unique_ptr<com_service> service;
};

TEST_F(ComService, ConnectionStateMachineAndIndicator)
{
    enum fault { none, live, all };
    struct {
        const char* what;
        fault fails;
        std::vector<int> starts;   // registers requested in the step
        device_stat_t state;
        int err_counter;
        int ind_state, ind_detail;
    } steps[] = {
        {"first poll reads status, then live", none, {0, 2000}, DEVSTAT_OK, 0, 4, 2},
        {"one miss is tolerated", live, {2000}, DEVSTAT_WAIT, 1, 4, 2},
        {"good again", none, {2000}, DEVSTAT_OK, 0, 4, 2},
        {"miss", live, {2000}, DEVSTAT_WAIT, 1, 4, 2},
        {"second miss in a row", live, {2000}, DEVSTAT_TOUT, 1, 2, 1},
        {"status read fails: no live read", all, {0}, DEVSTAT_TOUT, 1, 2, 1},
        {"status ok, live fails after a miss", live, {0, 2000}, DEVSTAT_TOUT, 1, 2, 1},
        {"reconnected", none, {0, 2000}, DEVSTAT_OK, 0, 4, 2},
    };
    set_slot(0, 0);
    std::atomic<fault> current = none;
    // The planner answers with a bad CRC either to every read or only to the live-block read at
    // 2000, and since a poll never retries, each row's expected starts list exactly what one step
    // sends.
    slave->set_planner([&](const modbus_request& r) {
        const fault f = current.load();
        const bool fail = f == all || (f == live && r.start == 2000);
        return fail ? reply_plan{.kind = reply_plan::bad_crc} : reply_plan{};
    });
    int polls = 0, stat_reads = 0, block_errs = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        current = s.fails;
        slave->clear_requests();
        poll(0);
        std::vector<int> starts;
        for (const auto& r : slave->requests())
            starts.push_back(r.start);
        EXPECT_EQ(starts, s.starts) << "polling never retries";
        EXPECT_EQ(m_stat.dev_stat[0].device_stat, s.state);
        EXPECT_EQ(m_stat.dev_stat[0].err_counter, s.err_counter);
        EXPECT_EQ(srv_stat.dev[0].ind_state, s.ind_state);
        EXPECT_EQ(srv_stat.dev[0].ind_detail, s.ind_detail);
        EXPECT_EQ(m_stat.current_srvc, 1);
        ++polls;
        // A poll counts as a status read when its first read starts at register 0; it counts as a
        // block error only when a fault was set and the poll got as far as the live read. The
        // "status read fails" row ends at register 0 and so adds no block error.
        stat_reads += s.starts.front() == 0;
        block_errs += s.fails != none && s.starts.back() == 2000;
    }
    EXPECT_EQ(srv_stat.poll_cnt, polls);
    EXPECT_EQ(srv_stat.stat_read_cnt, stat_reads);
    EXPECT_EQ(srv_stat.block_err_cnt, block_errs);

    // An idle slot that comes back and misses its live block waits first.
    common_setup.dev_conn[0].active = false;
    poll(0);
    EXPECT_EQ(m_stat.dev_stat[0].device_stat, DEVSTAT_IDLE);
    common_setup.dev_conn[0].active = true;
    current = live;
    poll(0);
    EXPECT_EQ(m_stat.dev_stat[0].device_stat, DEVSTAT_WAIT);
    EXPECT_EQ(srv_stat.dev[0].ind_state, 4) << "a single miss keeps the indicator";
}

TEST_F(ComService, GoodPollHandsTheBlockToAcquisition)
{
    set_slot(3, 1);
    set_live_block(0x12345, 0);
    poll(3);
    ASSERT_EQ(m_stat.dev_stat[3].device_stat, DEVSTAT_OK);
    // samples_regs[2] is register 2002, two words after the live block's start at 2000, and holds
    // only the low word 0x2345, while last_dev_data.raw joins both words back into 0x12345.
    EXPECT_EQ(service->samples_regs[2], 0x2345);
    EXPECT_EQ(m_stat.dev_stat[3].last_dev_data.raw, 0x12345u);
    EXPECT_EQ(slave->requests().back().addr, 2) << "bus address is addr + 1";
}

TEST_F(ComService, IndicatorOfAConnectedDevice)
{
    struct {
        uint32_t raw;
        uint16_t status;
        int state, detail;
    } cases[] = {
        {0x000ABCDE, 0x0000, 4, 2},
        {0x0F000000, 0xFBFF, 4, 2},   // alarms, inputs and other status bits do not count
        {0x00200000, 0x0000, 3, 3},   // system error
        {0x00100000, 0x0000, 3, 4},   // sensor error
        {0x00300000, 0x0400, 3, 3},   // system error wins
        {0x00000000, 0x0400, 3, 5},   // temperature off limits
    };
    // The same slot is polled once per case, so each case's indicator depends only on that case's
    // raw and status words.
    set_slot(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        set_live_block(c.raw, c.status);
        poll(0);
        EXPECT_EQ(srv_stat.dev[0].ind_state, c.state);
        EXPECT_EQ(srv_stat.dev[0].ind_detail, c.detail);
    }
}

TEST_F(ComService, WhichSlotsArePolled)
{
    srv_stat.dev[1].ind_state = 0;
    srv_stat.dev[2].ind_state = 77;   // inactive slots keep what the user interface set

    // Slot 0 has logging off but a calibration capture pending, and it is still polled; its
    // indicator is then 1,0 rather than the connected 4,2.
    set_slot(0, 0, false);   // acquisition off...
    m_stat.dev_stat[0].calib_req = true;   // ...but a calibration capture runs
    set_slot(1, 0, false);   // acquisition off, no capture
    // slot 2 inactive
    replace_symlink("/nonexistent/tty", ports.link(7));
    set_slot(3, 0, true, 7);   // its port is absent
    set_slot(4, 0, true, 9);   // no link: the standard device, absent here

    for (int s = 0; s < 5; ++s)
        poll(s);
    EXPECT_EQ(m_stat.dev_stat[0].device_stat, DEVSTAT_OK);
    EXPECT_EQ(srv_stat.dev[0].ind_state, 1);
    EXPECT_EQ(srv_stat.dev[0].ind_detail, 0);
    EXPECT_EQ(m_stat.dev_stat[1].device_stat, DEVSTAT_IDLE);
    EXPECT_EQ(srv_stat.dev[1].ind_state, 1);
    EXPECT_EQ(m_stat.dev_stat[2].device_stat, DEVSTAT_IDLE);
    EXPECT_EQ(srv_stat.dev[2].ind_state, 77);
    for (int s : {3, 4}) {
        EXPECT_EQ(m_stat.dev_stat[s].device_stat, DEVSTAT_COMERR);
        EXPECT_EQ(srv_stat.dev[s].ind_state, 2);
        EXPECT_EQ(srv_stat.dev[s].ind_detail, 1);
    }
    // Two requests come from slot 0's first poll alone, the status read and then the live read.
    // The absent ports give COMERR with no traffic, and they do not count in poll_cnt.
    EXPECT_EQ(slave->request_count(), 2u) << "only slot 0 is polled";
    EXPECT_EQ(srv_stat.poll_cnt, 1) << "counts only polls with a ready port";
}

TEST_F(ComService, SlotsAreVisitedInTurn)
{
    // With no active slot each step only advances the position: after step i it is i. At 8 the
    // step first wraps to slot 0 and so leaves 1. An out-of-range value such as 42 also restarts
    // at slot 0.
    for (int i = 1; i <= 8; ++i) {
        service->service_step();
        EXPECT_EQ(m_stat.current_srvc, i);
    }
    service->service_step();
    EXPECT_EQ(m_stat.current_srvc, 1) << "8 wraps to 0 before the step";
    m_stat.current_srvc = 42;
    service->service_step();
    EXPECT_EQ(m_stat.current_srvc, 1);
    EXPECT_EQ(slave->request_count(), 0u);
}

TEST_F(ComService, ConfigurationReadInChunks)
{
    for (int i = 0; i < PARAM_BLOCK_LEN; ++i)
        slave->set_reg(3000 + i, static_cast<uint16_t>(0x3000 + i));
    for (int i = 0; i < PROD_BLOCK_LEN; ++i)
        slave->set_reg(4000 + i, static_cast<uint16_t>(i * 7 + 1));
    set_slot(1, 0);
    t_dev_stat& d = m_stat.dev_stat[1];
    d.read_param[84] = SENTINEL;
    d.read_prod[1728] = SENTINEL;
    m_stat.current_srvc = 5;

    // Parameters are read as 84 registers at 3000 in one read. The 1728 product registers at 4000
    // take 13 reads of 125 (1625 registers), then 103 more from 5625. The sentinels at index 84
    // and 1728 prove nothing is written past either block.
    const request_handle read = service_link.post(config_read_request{.slot = 1});
    service->service_step();
    EXPECT_EQ(service_link.result(read), request_result::ready);
    EXPECT_EQ(service_link.bus_requests_pending(), 0);
    // The request carries the blocks back; the read images hold them too.
    const config_read_request& blocks = request_outcome<config_read_request>(read);
    for (int i = 0; i < PARAM_BLOCK_LEN; ++i)
        ASSERT_EQ(blocks.param[i], 0x3000 + i) << i;
    for (int i = 0; i < PROD_BLOCK_LEN; ++i)
        ASSERT_EQ(blocks.prod[i], static_cast<uint16_t>(i * 7 + 1)) << i;
    // Requests are served between polls without moving the round-robin position.
    EXPECT_EQ(m_stat.current_srvc, 5) << "requests do not advance polling";
    for (int i = 0; i < PARAM_BLOCK_LEN; ++i)
        ASSERT_EQ(d.read_param[i], 0x3000 + i) << i;
    for (int i = 0; i < PROD_BLOCK_LEN; ++i)
        ASSERT_EQ(d.read_prod[i], static_cast<uint16_t>(i * 7 + 1)) << i;
    EXPECT_EQ(d.read_param[84], SENTINEL);
    EXPECT_EQ(d.read_prod[1728], SENTINEL);

    std::vector<chunk> expected{{3, 3000, 84}};
    for (int k = 0; k < 13; ++k)
        expected.push_back({3, 4000 + 125 * k, 125});
    expected.push_back({3, 5625, 103});
    EXPECT_EQ(chunks(), expected);
}

TEST_F(ComService, ConfigurationWriteInChunksEndsWithTheCompletionCommand)
{
    set_slot(2, 2);
    t_dev_stat& d = m_stat.dev_stat[2];
    for (int i = 0; i < PARAM_BLOCK_LEN; ++i)
        d.edit_param[i] = static_cast<uint16_t>(0xA000 + i);
    for (int i = 0; i < PROD_BLOCK_LEN; ++i)
        d.edit_prod[i] = static_cast<uint16_t>(i * 3 + 5);

    // edited_config_write copies the edit images when it is made, so overwriting edit_param
    // afterwards must not change what reaches the device.
    const config_write_request write = edited_config_write(2);
    // The request carries the images as they were when it was made.
    std::fill(std::begin(d.edit_param), std::end(d.edit_param), uint16_t(0xEEEE));
    EXPECT_EQ(post_and_step(write), REQS_READY);
    for (int i = 0; i < PARAM_BLOCK_LEN; ++i)
        ASSERT_EQ(slave->reg(3000 + i), 0xA000 + i) << i;
    for (int i = 0; i < PROD_BLOCK_LEN; ++i)
        ASSERT_EQ(slave->reg(4000 + i), static_cast<uint16_t>(i * 3 + 5)) << i;
    EXPECT_EQ(slave->reg(3084), 0) << "84 parameter registers only";
    EXPECT_EQ(slave->reg(5728), 0) << "1728 product registers only";

    // Writes use chunks of 123 product registers: 14 chunks cover 1722, and the last 6 start at
    // 5722. A single register at 10005 set to 1 then ends the write, sent to bus address 3 for
    // addr index 2.
    std::vector<chunk> expected{{16, 3000, 84}};
    for (int k = 0; k < 14; ++k)
        expected.push_back({16, 4000 + 123 * k, 123});
    expected.push_back({16, 5722, 6});
    expected.push_back({16, 10005, 1});
    EXPECT_EQ(chunks(), expected);
    EXPECT_EQ(slave->requests().back().values, std::vector<uint16_t>{1});
    EXPECT_EQ(slave->requests().back().addr, 3);
}

TEST_F(ComService, FailedChunkEndsTheRequest)
{
    set_slot(0, 0);
    // A refused parameter write writes neither products nor the command.
    slave->set_planner([](const modbus_request& r) {
        return r.start == 3000 ? reply_plan{.kind = reply_plan::exception} : reply_plan{};
    });
    EXPECT_EQ(request(edited_config_write(0)), REQS_ERROR);
    EXPECT_EQ(service_link.bus_requests_pending(), 0);
    EXPECT_EQ(chunks(), (std::vector<chunk>{{16, 3000, 84}, {16, 3000, 84}}));

    // A product read failing at its fourth chunk keeps the three before it.
    slave->clear_requests();
    for (int i = 0; i < PROD_BLOCK_LEN; ++i)
        slave->set_reg(4000 + i, 0x4444);
    std::fill(std::begin(m_stat.dev_stat[0].read_prod), std::end(m_stat.dev_stat[0].read_prod), SENTINEL);
    // The fourth product chunk starts at 4000 + 3 * 125 = 4375. After two failed attempts the
    // request stops, so indices 0 to 374 hold the device's values and 375 keeps the sentinel.
    slave->set_planner([](const modbus_request& r) {
        return r.start == 4375 ? reply_plan{.kind = reply_plan::bad_crc} : reply_plan{};
    });
    EXPECT_EQ(request(config_read_request{.slot = 0}), REQS_ERROR);
    EXPECT_EQ(chunks().size(), 1u + 3u + 2u) << "parameters, three chunks, two attempts at the fourth";
    EXPECT_EQ(m_stat.dev_stat[0].read_prod[374], 0x4444);
    EXPECT_EQ(m_stat.dev_stat[0].read_prod[375], SENTINEL);
}

TEST_F(ComService, OutputCalibrationSequence)
{
    set_slot(4, 0);
    t_dev_stat& d = m_stat.dev_stat[4];
    for (int i = 0; i < STAT_BLOCK_LEN; ++i)
        slave->set_reg(i, static_cast<uint16_t>(0x0100 + i));
    slave->set_reg(STAT_AOUT_FEEDBACK, 4321);
    d.status_read = true;

    // The release reads the feedback and then ends the test mode, in one step.
    const request_handle release = service_link.post(output_release_request{.slot = 4});
    service->service_step();
    ASSERT_TRUE(service_link.is_done(release));
    EXPECT_EQ(service_link.result(release), request_result::ready);
    EXPECT_TRUE(load_status_read(4));
    EXPECT_EQ(d.read_stat[79], 0x0100 + 79);
    EXPECT_TRUE(request_outcome<output_release_request>(release).feedback_read);
    EXPECT_EQ(request_outcome<output_release_request>(release).feedback, 4321);

    // A drive clears status_read so an old feedback is not taken as fresh. It writes two registers
    // at 10006: the value, and dis_mode with its lowest bit set, so 0x8000 goes out as 0x8001.
    const request_handle drive = service_link.post(output_drive_request{.slot = 4, .value = 1234, .dis_mode = 0x8000});
    service->service_step();
    EXPECT_EQ(service_link.result(drive), request_result::ready);
    EXPECT_FALSE(d.status_read);

    const auto reqs = slave->requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ((chunk{reqs[0].func, reqs[0].start, reqs[0].count}), (chunk{3, 0, 80}));
    EXPECT_EQ((chunk{reqs[1].func, reqs[1].start, reqs[1].count}), (chunk{16, 10007, 1}));
    EXPECT_EQ(reqs[1].values, std::vector<uint16_t>{0});
    EXPECT_EQ((chunk{reqs[2].func, reqs[2].start, reqs[2].count}), (chunk{16, 10006, 2}));
    EXPECT_EQ(reqs[2].values, (std::vector<uint16_t>{1234, 0x8001}));
}

// The calibration reads the status block once status_read is true, while the
// thread goes on polling: the flag must publish the block it covers (under
// ThreadSanitizer a relaxed flag shows as a race on read_stat).
TEST_F(ComService, StatusReadPublishesTheStatusBlockToAnotherThread)
{
    // With logging off, polling puts nothing on the line for this slot, so every transaction seen
    // belongs to the release requests.
    set_slot(4, 0, false);   // in use, not polled: the line serves the request alone
    for (int i = 0; i < STAT_BLOCK_LEN; ++i)
        slave->set_reg(i, static_cast<uint16_t>(0x0300 + i));
    service->start();
    for (int round = 0; round < 5; ++round) {
        const request_handle posted = service_link.post(output_release_request{.slot = 4});
        // The flag is awaited from the test thread, and read_stat is then read with no further
        // synchronisation, so only the flag's publication can make the block visible here.
        ASSERT_TRUE(service_link.wait_until([] { return load_status_read(4); }, 10s)) << "round " << round;
        const t_dev_stat& d = m_stat.dev_stat[4];
        EXPECT_EQ(d.read_stat[STAT_AOUT_FEEDBACK], 0x0300 + STAT_AOUT_FEEDBACK);   // a plain read, as the dialog does
        EXPECT_EQ(d.read_stat[79], 0x0300 + 79);
        EXPECT_EQ(service_link.wait(posted), request_result::ready);
        // Each round must leave no bus request pending before the next one is posted.
        ASSERT_EQ(service_link.bus_requests_pending(), 0);
    }
}

// A request posted to a service whose thread has ended is never executed: it
// completes as stopped at once instead of holding the user interface forever.
TEST_F(ComService, WaitsForAStoppedServiceEndWithAnError)
{
    set_slot(0, 0, false);
    service->start();
    service->request_stop();
    service->join();
    ASSERT_TRUE(service->stopped());

    const auto t0 = std::chrono::steady_clock::now();
    const request_handle posted = service_link.post(config_read_request{.slot = 0});
    // A request posted after the thread has ended is completed as stopped at once, and req_stat_of
    // turns that result into REQS_ERROR.
    EXPECT_EQ(service_link.wait(posted), request_result::stopped);
    EXPECT_EQ(req_stat_of(service_link.wait(service_link.post(config_read_request{.slot = 0}))), REQS_ERROR);
    EXPECT_EQ(service_link.bus_requests_pending(), 0) << "nothing is left waiting";
    // wait_until must give up early because the service has stopped; the 30 s bound shows it did
    // not run to its 60 s limit.
    const bool status_seen = service_link.wait_until([] { return load_status_read(0); }, 60s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s) << "the waits gave up because the service stopped";
    EXPECT_FALSE(status_seen);
    EXPECT_EQ(slave->request_count(), 0u);
}

// A device removed (or withdrawn) while its log folder failed leaves lines
// waiting; the service's visits to the free slot write them once the folder
// is back, instead of keeping them in memory for good.
TEST_F(ComService, LinesOfARemovedDeviceAreWrittenOnceTheirFolderIsBack)
{
    manual_clock clock(QDate(2024, 3, 5), 36000000);
    set_clock_source(&clock);
    set_slot(3, 0);
    t_dev_conn& c = common_setup.dev_conn[3];
    c.tag = QStringLiteral("Silo");
    c.log_dir = log_dir.filePath(QStringLiteral("logs"));
    QFile blocker(c.log_dir);   // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    t_dev_stat& d = m_stat.dev_stat[3];
    d.last_date = QDate(2024, 3, 5);
    d.last_written_idx = -1;
    d.last_saved_idx = 9;
    // With a file standing where the folder should be, the flush cannot write: indices 0 to 9,
    // from last_written_idx -1 up to last_saved_idx 9, stay pending at 26 bytes each, 260 in all.
    flush_log(3);
    ASSERT_EQ(pending_log_bytes(3), 10 * 26);

    c.active = false;   // removed
    ASSERT_TRUE(QFile::remove(c.log_dir));
    clock.advance_ms(1000);
    // The slot is inactive, yet this visit writes the 260 waiting bytes into the tag-and-date file
    // once the folder is free, and sends nothing on the line.
    poll(3);
    const QString file = log_dir.filePath(QStringLiteral("logs/Silo_20240305.qlog"));
    EXPECT_EQ(QFileInfo(file).size(), 10 * 26);
    EXPECT_EQ(pending_log_bytes(3), 0);
    EXPECT_EQ(slave->request_count(), 0u) << "a free slot is not polled";
    set_clock_source(nullptr);
    drop_pending_log(3);
}

TEST_F(ComService, OutputEnableContinuesAfterAFailedStatusRead)
{
    // Index 9 is bus address 10, which the slave does not answer. The status read is tried twice
    // and fails, but the end-of-test write at 10007 is still sent, also twice. The request ends in
    // error with status_read cleared.
    set_slot(5, 9);   // address 10: nobody answers
    m_stat.dev_stat[5].status_read = true;   // from an earlier release
    const request_handle release = service_link.post(output_release_request{.slot = 5});
    service->service_step();
    ASSERT_TRUE(service_link.is_done(release));
    EXPECT_EQ(service_link.result(release), request_result::error);
    EXPECT_FALSE(request_outcome<output_release_request>(release).feedback_read);
    EXPECT_FALSE(m_stat.dev_stat[5].status_read) << "no feedback of this release";
    EXPECT_EQ(chunks(), (std::vector<chunk>{{3, 0, 80}, {3, 0, 80}, {16, 10007, 1}, {16, 10007, 1}}));
}

TEST_F(ComService, RequestsWithoutTraffic)
{
    set_slot(0, 0, true, 9);   // absent port
    m_stat.current_srvc = 6;
    // The absent COM9 port and the out-of-range slots 8 and -1 make every request kind fail before
    // any traffic. Neither the round-robin position nor poll_cnt changes.
    const service_request cases[] = {
        status_request{.slot = 0},          config_read_request{.slot = 0},     config_write_request{.slot = 0},
        output_drive_request{.slot = 0},    output_release_request{.slot = 0},  status_request{.slot = 8},
        status_request{.slot = -1},         output_release_request{.slot = 8},  config_write_request{.slot = -1},
    };
    for (const service_request& c : cases) {
        SCOPED_TRACE(testing::Message() << int(request_code(c)) << " slot " << request_slot(c));
        EXPECT_EQ(request(c), REQS_ERROR);
        EXPECT_EQ(service_link.bus_requests_pending(), 0);
        EXPECT_EQ(m_stat.current_srvc, 6);
    }
    EXPECT_EQ(slave->request_count(), 0u);
    EXPECT_EQ(srv_stat.poll_cnt, 0);
}

// Address 0 is the broadcast address: a configuration written there would
// reach every transmitter on the line. Nothing goes on the line for a slot
// without a slave address (0, or above 247), and the request fails.
TEST_F(ComService, NoRequestGoesToABroadcastOrReservedAddress)
{
    // Index -1 gives bus address 0 and index 247 gives 248; for both, every request kind fails
    // without a transaction.
    set_slot(0, -1);    // bus address 0
    set_slot(1, 247);   // bus address 248
    for (const int slot : {0, 1}) {
        const service_request requests[] = {edited_config_write(slot), config_read_request{.slot = slot},
                                            status_request{.slot = slot}, output_drive_request{.slot = slot},
                                            output_release_request{.slot = slot}};
        for (const service_request& r : requests) {
            SCOPED_TRACE(testing::Message() << int(request_code(r)) << " slot " << slot);
            EXPECT_EQ(post_and_step(r), REQS_ERROR);
        }
    }
    EXPECT_EQ(slave->request_count(), 0u);

    // The port scan needs no address.
    EXPECT_EQ(post_and_step(port_scan_request{}), REQS_READY);
    // Address 247 is a slave's.
    set_slot(1, 246);
    // Index 246 gives bus address 247, which is a valid slave address and goes on the line; the
    // slave does not answer it, so the read still fails.
    EXPECT_EQ(post_and_step(config_read_request{.slot = 1}), REQS_ERROR);   // nobody answers at 247
    ASSERT_GT(slave->request_count(), 0u);
    EXPECT_EQ(slave->requests().front().addr, 247);
}

TEST_F(ComService, StatusReadAndPortScan)
{
    set_slot(0, 0);
    for (int i = 0; i < STAT_BLOCK_LEN; ++i)
        slave->set_reg(i, static_cast<uint16_t>(0x5000 + i));
    // A status request fills read_stat with the 80 registers from 0 and carries the same block in
    // its outcome.
    const request_handle status = service_link.post(status_request{.slot = 0});
    service->service_step();
    EXPECT_EQ(service_link.result(status), request_result::ready);
    EXPECT_EQ(m_stat.dev_stat[0].read_stat[0], 0x5000);
    EXPECT_EQ(m_stat.dev_stat[0].read_stat[79], 0x5000 + 79);
    // The request carries the block it read.
    const status_request& read = request_outcome<status_request>(status);
    for (int i = 0; i < STAT_BLOCK_LEN; ++i)
        ASSERT_EQ(read.block[i], 0x5000 + i) << i;
    ASSERT_TRUE(modb.is_open());

    // The scan marks COM2 found in com_tab and closes the port polling had open; the next poll
    // opens it again.
    EXPECT_EQ(post_and_step(port_scan_request{}), REQS_READY);
    EXPECT_TRUE(com_tab[COM - 1]);
    EXPECT_FALSE(modb.is_open()) << "the scan closes the polling port";

    poll(0);
    EXPECT_EQ(m_stat.dev_stat[0].device_stat, DEVSTAT_OK) << "the next poll reopens it";
}

// The progress the window shows counts the transactions a request takes: as
// many as the device saw, all of them done once the request has succeeded.
TEST_F(ComService, RequestProgressCountsTheTransactionsOnTheLine)
{
    set_slot(0, 0);
    const service_request kinds[] = {
        status_request{.slot = 0},
        config_read_request{.slot = 0},
        edited_config_write(0),
        output_drive_request{.slot = 0, .value = 1234, .dis_mode = 0},
        output_release_request{.slot = 0},
        port_scan_request{},
    };
    for (const service_request& kind : kinds) {
        SCOPED_TRACE(testing::Message() << "request " << int(request_code(kind)));
        slave->clear_requests();
        ASSERT_EQ(post_and_step(kind), REQS_READY);
        // Every transaction the slave saw is counted both in the request's total and in its done
        // count, so a finished request shows full progress.
        const auto on_line = int32_t(slave->request_count());
        EXPECT_EQ(srv_stat.req_chunks_total, on_line);
        EXPECT_EQ(srv_stat.req_chunks_done, on_line);
    }
}

TEST_F(ComService, UnpluggedAdapterIsPolledAgainWhenItReturns)
{
    set_slot(0, 0);
    poll(0);
    ASSERT_EQ(m_stat.dev_stat[0].device_stat, DEVSTAT_OK);

    // After the unplug, the first poll gives WAIT and the second gives COMERR with indicator 2;
    // further polls stay at COMERR.
    slave->unplug();
    poll(0);
    EXPECT_EQ(m_stat.dev_stat[0].device_stat, DEVSTAT_WAIT);
    poll(0);
    EXPECT_EQ(m_stat.dev_stat[0].device_stat, DEVSTAT_COMERR);
    EXPECT_EQ(srv_stat.dev[0].ind_state, 2);
    poll(0);
    EXPECT_EQ(m_stat.dev_stat[0].device_stat, DEVSTAT_COMERR);

    // Back as a new node behind the same link; the settings are untouched.
    slave = std::make_unique<scripted_slave>(ports.link(COM));
    set_live_block(0x00000123, 0);
    poll(0);
    EXPECT_EQ(m_stat.dev_stat[0].device_stat, DEVSTAT_OK);
    EXPECT_EQ(srv_stat.dev[0].ind_state, 4);
    EXPECT_EQ(m_stat.dev_stat[0].last_dev_data.raw, 0x123u);
}

TEST_F(ComService, DeadSlaveOnASharedLineCostsOnlyItsOwnDeadline)
{
    set_slot(0, 0);
    // Index 4 is bus address 5, which nobody answers. Each of its polls sends one status read,
    // waits its deadline of at least 100 ms and gives TOUT, while slots 0 and 2 stay OK in every
    // round.
    set_slot(1, 4);   // address 5: absent
    set_slot(2, 2);
    for (int round = 0; round < 3; ++round) {
        for (int s = 0; s < 3; ++s) {
            slave->clear_requests();
            const auto t0 = std::chrono::steady_clock::now();
            poll(s);
            const auto took = std::chrono::steady_clock::now() - t0;
            if (s == 1) {
                EXPECT_EQ(m_stat.dev_stat[1].device_stat, DEVSTAT_TOUT);
                EXPECT_EQ(slave->request_count(), 1u) << "one status read, no retry";
                EXPECT_GE(took, 100ms) << "waited for its deadline";
            } else {
                EXPECT_EQ(m_stat.dev_stat[s].device_stat, DEVSTAT_OK) << "slot " << s << " round " << round;
            }
        }
    }
}

TEST_F(ComService, ThreadCountsCyclesAndSignalsTermination)
{
    // cycle_cnt grows once per service cycle. With no active slot the thread must reach 20 cycles
    // within 10 s without any traffic, and report stopped only after request_stop and join.
    service->start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (shared_load(srv_stat.cycle_cnt) < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(shared_load(srv_stat.cycle_cnt), 20);
    EXPECT_FALSE(service->stopped());
    service->request_stop();
    service->join();
    EXPECT_TRUE(service->stopped());
    EXPECT_EQ(slave->request_count(), 0u) << "no active slot, no traffic";
}

TEST_F(ComService, TerminationDuringAProductTransferEndsAtAChunkBoundary)
{
    set_slot(0, 0);
    for (int i = 0; i < PROD_BLOCK_LEN; ++i)
        slave->set_reg(4000 + i, 0x7777);
    std::fill(std::begin(m_stat.dev_stat[0].read_prod), std::end(m_stat.dev_stat[0].read_prod), SENTINEL);
    // The stop is requested while the fourth product chunk at 4375 is being answered. That chunk
    // still completes and fills indices 375 to 499, no fifth chunk is sent, and the request ends
    // in error.
    slave->set_planner([&](const modbus_request& r) {
        if (r.start == 4000 + 3 * 125)
            service->request_stop();   // told to stop while the fourth chunk is on the line
        return reply_plan{};
    });

    // Keep the thread off the line until the request is posted.
    common_setup.dev_conn[0].log_active = false;
    service->start();
    EXPECT_EQ(req_stat_of(service_link.wait(service_link.post(config_read_request{.slot = 0}))), REQS_ERROR);
    service->join();
    EXPECT_TRUE(service->stopped());

    std::vector<chunk> expected{{3, 3000, 84}};
    for (int k = 0; k < 4; ++k)
        expected.push_back({3, 4000 + 125 * k, 125});
    EXPECT_EQ(chunks(), expected);
    EXPECT_EQ(m_stat.dev_stat[0].read_prod[499], 0x7777) << "the chunk in flight completes";
    EXPECT_EQ(m_stat.dev_stat[0].read_prod[500], SENTINEL);
}

} // namespace
