/*
 * Pairs device slots of two settings by equal connection fields. First every slot that keeps the
 * same device in place is paired, then each remaining active slot of `after` with the first
 * untaken slot of `before` that holds the same device.
 */
#include "app/slot_match.h"

bool same_device(const t_dev_conn& before, const t_dev_conn& after)
{
    // log_active is not compared, so switching acquisition on or off keeps the device continuing.
    return before.active && after.active && before.com_num == after.com_num && before.addr == after.addr
        && before.baud_idx == after.baud_idx && before.parity == after.parity
        && before.tag == after.tag && before.log_dir == after.log_dir;
}

std::array<int, DEV_COUNT> match_slots(const t_dev_conn (&before)[DEV_COUNT], const t_dev_conn (&after)[DEV_COUNT])
{
    std::array<int, DEV_COUNT> match;
    match.fill(-1);
    std::array<bool, DEV_COUNT> taken{};
    // Devices that stay in their slot first, then those that moved.
    for (int j = 0; j < DEV_COUNT; ++j) {
        if (same_device(before[j], after[j])) {
            match[size_t(j)] = j;
            taken[size_t(j)] = true;
        }
    }
    for (int j = 0; j < DEV_COUNT; ++j) {
        if (match[size_t(j)] >= 0 || !after[j].active)
            continue;
        for (int i = 0; i < DEV_COUNT; ++i) {
            if (!taken[size_t(i)] && same_device(before[i], after[j])) {
                match[size_t(j)] = i;
                taken[size_t(i)] = true;
                break;
            }
        }
    }
    return match;
}
