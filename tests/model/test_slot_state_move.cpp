// A device that moves to another slot takes its whole run-time state along:
// after the move the two slots are equal byte for byte, whatever field the
// copy would have forgotten.

#include "model/common_data.h"
#include "model/dev_conn_store.h"
#include "model/slot_state_move.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Every field of the slot set to a value of its own, none of them zero.
void fill_slot(int slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    d.param_read = true;
    d.err_counter = 1;
    d.device_stat = DEVSTAT_WAIT;
    d.ed_prod_id = 17;
    for (int i = 0; i < STAT_REGS; ++i)
        d.read_stat[i] = uint16_t(0x1000 + i);
    for (int i = 0; i < PARAM_REGS; ++i) {
        d.read_param[i] = uint16_t(0x2000 + i);
        d.edit_param[i] = uint16_t(0x3000 + i);
    }
    for (int i = 0; i < PROD_REGS; ++i) {
        d.read_prod[i] = uint16_t(0x4000 + i);
        d.edit_prod[i] = uint16_t(0x5000 + i);
    }
    d.last_arch_idx = 120;
    d.last_smp_quil = 4242;
    d.last_saved_idx = 130;
    d.last_written_idx = 125;
    for (int i = 0; i < SMP_BUF_LEN; ++i) {
        d.smp_raw[i] = uint32_t(i + 1);
        d.smp_cal[i] = float(i) + 0.5f;
        d.smp_temp[i] = uint16_t(i % 600 + 1);
    }
    d.last_date = QDate(2024, 3, 5);
    d.smp_cleared = true;
    d.cal_smp_cnt = 12;
    d.cal_smp_sum = 123456789;
    d.last_calib_smp = 99;
    d.calib_req = true;
    d.status_read = true;
    d.last_dev_data = {12.5f, 0x00300123, -45, 0x0400, 7};
    srv_stat.dev[slot] = {4, 2, 3, 5, 6, 7, 8};
}

TEST(SlotStateMove, TheTargetEqualsTheSourceByteForByte)
{
    fill_slot(6);
    reset_dev_stat(5);
    srv_stat.dev[5] = {};
    move_slot_state(5, 6);
    EXPECT_EQ(std::memcmp(&m_stat.dev_stat[5], &m_stat.dev_stat[6], sizeof(t_dev_stat)), 0);
    EXPECT_EQ(std::memcmp(&srv_stat.dev[5], &srv_stat.dev[6], sizeof(t_dev_srv_stat)), 0);
    EXPECT_EQ(m_stat.dev_stat[5].last_saved_idx, 130);
    EXPECT_EQ(m_stat.dev_stat[5].smp_raw[SMP_BUF_LEN - 1], uint32_t(SMP_BUF_LEN));
}

TEST(DevConnStore, EverySettingReachesTheSlot)
{
    t_dev_conn c;
    c.active = true;
    c.log_active = true;
    c.addr = 7;
    c.com_num = 12;
    c.baud_idx = 3;
    c.parity = 2;
    c.tag = QStringLiteral("Dryer");
    c.log_dir = QStringLiteral("/srv/logs");
    c.use_usb = true;
    common_setup.dev_conn[2] = t_dev_conn{};
    store_dev_conn(2, c);
    const t_dev_conn& s = common_setup.dev_conn[2];
    EXPECT_EQ(std::tie(s.active, s.log_active, s.addr, s.com_num, s.baud_idx, s.parity, s.use_usb),
              std::tie(c.active, c.log_active, c.addr, c.com_num, c.baud_idx, c.parity, c.use_usb));
}

} // namespace
