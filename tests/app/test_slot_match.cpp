// Which device of the settings read again continues a logged one: a table of
// device lists before and after.

#include "app/slot_match.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes the 1-based address and stores it less one, so device(1) has addr 0. The default tag comes
// from the address, which is why device(5, "Dryer 2") differs from device(2) only in its address.
// Two calls with the same arguments give equal devices.
t_dev_conn device(int address, const char* tag = nullptr, int com = 1)
{
    t_dev_conn c;
    c.active = true;
    c.log_active = true;
    c.addr = address - 1;
    c.com_num = com;
    c.baud_idx = 4;
    c.tag = tag ? QString::fromLatin1(tag) : QStringLiteral("Dryer %1").arg(address);
    c.log_dir = QStringLiteral("/srv/logs");
    return c;
}

// expected holds one entry for each slot of the after list: the index of the before slot that
// device continues, or N when it continues none. Slots past the list are N too.
struct match_case {
    const char* name;
    std::vector<t_dev_conn> before;
    std::vector<t_dev_conn> after;
    std::array<int, DEV_COUNT> expected;
};

// Slots past the list get a default t_dev_conn, which the SameDevice test shows matches no device,
// not even another unused slot.
void fill(t_dev_conn (&conn)[DEV_COUNT], const std::vector<t_dev_conn>& devices)
{
    for (int s = 0; s < DEV_COUNT; ++s)
        conn[s] = s < int(devices.size()) ? devices[size_t(s)] : t_dev_conn{};
}

class SlotMatch : public ::testing::TestWithParam<match_case> {};

TEST_P(SlotMatch, FindsTheContinuingDevices)
{
    const match_case& c = GetParam();
    t_dev_conn before[DEV_COUNT];
    t_dev_conn after[DEV_COUNT];
    fill(before, c.before);
    fill(after, c.after);
    EXPECT_EQ(match_slots(before, after), c.expected);
}

// Each helper changes one field of a copy, so a case differs from device(1) in that field only.
t_dev_conn logging_off(t_dev_conn c)
{
    c.log_active = false;
    return c;
}

t_dev_conn with_parity(t_dev_conn c, int parity)
{
    c.parity = parity;
    return c;
}

t_dev_conn with_folder(t_dev_conn c, const char* folder)
{
    c.log_dir = QString::fromLatin1(folder);
    return c;
}

// Marks an after slot that continues no before slot.
constexpr int N = -1;

// For example, in removed_first_moves_the_rest after slot 0 holds device(2), which was before slot
// 1, so expected[0] is 1. In twins_each_continue_once the third twin gets N, because each before
// slot is continued at most once. Switching logging off keeps the match, while a new address,
// port, parity, tag or log folder ends it.
INSTANTIATE_TEST_SUITE_P(
    Table, SlotMatch,
    ::testing::Values(
        match_case{"unchanged", {device(1), device(2)}, {device(1), device(2)}, {0, 1, N, N, N, N, N, N}},
        match_case{"added_at_end", {device(1), device(2)}, {device(1), device(2), device(3)}, {0, 1, N, N, N, N, N, N}},
        match_case{"removed_first_moves_the_rest",
                   {device(1), device(2), device(3)}, {device(2), device(3)}, {1, 2, N, N, N, N, N, N}},
        match_case{"removed_middle", {device(1), device(2), device(3)}, {device(1), device(3)}, {0, 2, N, N, N, N, N, N}},
        match_case{"acquisition_switched_keeps_the_device",
                   {device(1), device(2)}, {device(1), logging_off(device(2))}, {0, 1, N, N, N, N, N, N}},
        match_case{"new_address_is_a_new_device", {device(1), device(2)}, {device(1), device(5, "Dryer 2")},
                   {0, N, N, N, N, N, N, N}},
        match_case{"new_port_is_a_new_device", {device(1)}, {device(1, nullptr, 2)}, {N, N, N, N, N, N, N, N}},
        match_case{"new_parity_is_a_new_device", {device(1)}, {with_parity(device(1), 2)}, {N, N, N, N, N, N, N, N}},
        match_case{"new_description_is_a_new_device", {device(1)}, {device(1, "Kiln")}, {N, N, N, N, N, N, N, N}},
        match_case{"new_log_folder_is_a_new_device", {device(1)}, {with_folder(device(1), "/other")},
                   {N, N, N, N, N, N, N, N}},
        match_case{"twins_each_continue_once", {device(1, "Same"), device(1, "Same")},
                   {device(1, "Same"), device(1, "Same"), device(1, "Same")}, {0, 1, N, N, N, N, N, N}},
        match_case{"one_stays_put_the_other_moves", {device(1), device(2), device(3)},
                   {device(3), device(2)}, {2, 1, N, N, N, N, N, N}},
        match_case{"all_removed", {device(1), device(2)}, {}, {N, N, N, N, N, N, N, N}}),
    [](const ::testing::TestParamInfo<match_case>& info) { return std::string(info.param.name); });

// An unused slot matches nothing, not even itself, and an inactive device fails the match from
// either side.
TEST(SameDevice, UnusedSlotsAreNoDevice)
{
    t_dev_conn unused;
    EXPECT_FALSE(same_device(unused, unused));
    t_dev_conn inactive = device(1);
    inactive.active = false;
    EXPECT_FALSE(same_device(inactive, device(1)));
    EXPECT_FALSE(same_device(device(1), inactive));
}

} // namespace
