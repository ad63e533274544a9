/*
 * Scans the slots in index order for another active slot on the same port with the same stored
 * address.
 */
#include "model/bus_address.h"

#include "model/common_data.h"

int slot_sharing_address(int slot, int com_num, int addr)
{
    for (int other = 0; other < DEV_COUNT; ++other) {
        const t_dev_conn& c = common_setup.dev_conn[other];
        // Inactive slots never count as a clash.
        if (other != slot && c.active && c.com_num == com_num && c.addr == addr)
            return other;
    }
    return -1;
}
