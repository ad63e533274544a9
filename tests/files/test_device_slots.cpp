// The device slots' bookkeeping: the first free slot and the presets of a new
// device.

#include "files/device_slots.h"

#include "model/common_data.h"
#include "model/register_map.h"
#include "support/shared_records.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

class DeviceSlots : public ::testing::Test {
protected:
    void SetUp() override { reset_shared_records(); }
    void TearDown() override { reset_shared_records(); }

    static void use_slots(std::initializer_list<int> in_use)
    {
        for (int slot : in_use)
            common_setup.dev_conn[slot].active = true;
    }
};

}

TEST_F(DeviceSlots, FirstFreeSlotSkipsTheSlotsInUse)
{
    struct {
        std::initializer_list<int> in_use;
        int expected;
    } const cases[] = {
        {{}, 0},
        {{0}, 1},
        {{0, 1, 2}, 3},
        {{1, 2}, 0},                      // a gap at the front is filled first
        {{0, 1, 3}, 2},
        {{0, 1, 2, 3, 4, 5, 6}, 7},
        {{0, 1, 2, 3, 4, 5, 6, 7}, -1},   // all eight in use
    };
    for (const auto& c : cases) {
        reset_shared_records();
        use_slots(c.in_use);
        EXPECT_EQ(first_free_slot(), c.expected) << "slots in use: " << c.in_use.size();
    }
}

TEST_F(DeviceSlots, NewDevicePresetsLeaveTheSlotFree)
{
    t_dev_conn& c = common_setup.dev_conn[4];
    c.use_usb = false;
    c.addr = 17;
    c.parity = 2;
    c.baud_idx = 0;
    c.tag = QStringLiteral("Dryer");
    preset_new_device(4, QStringLiteral("/data/logs"));
    EXPECT_TRUE(c.use_usb);
    EXPECT_EQ(c.addr, 1);          // slave address 2
    EXPECT_EQ(c.parity, 0);
    EXPECT_EQ(c.baud_idx, BAUD_COUNT - 1);   // 115200
    EXPECT_TRUE(c.log_active);
    EXPECT_EQ(c.log_dir, QStringLiteral("/data/logs"));
    EXPECT_FALSE(c.active);        // in use only once the operator confirms it
    EXPECT_EQ(first_free_slot(), 0);
}
