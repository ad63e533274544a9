/*
 * Finds a free device slot and gives a free slot's connection settings the values a new device
 * starts with. The settings are stored with shared_store, as they are for other threads reading
 * common_setup.
 */
#include "files/device_slots.h"

#include "files/log_folder.h"
#include "model/common_data.h"
#include "model/dev_names.h"
#include "model/register_map.h"
#include "model/shared_access.h"

namespace {

// The last entry of the baud table.
constexpr int NEW_DEVICE_BAUD_IDX = BAUD_COUNT - 1; // the fastest, 115200

}

int first_free_slot()
{
    for (int i = 0; i < DEV_COUNT; ++i)
        if (!common_setup.dev_conn[i].active)
            return i;
    return -1;
}

QString default_log_dir()
{
    return default_data_folder();
}

void preset_new_device(int slot, const QString& log_dir)
{
    t_dev_conn& c = common_setup.dev_conn[slot];
    // The slot's names are stored with its current tag and the given log folder.
    store_dev_names(slot, c.tag, log_dir);
    shared_store(c.use_usb, true);
    shared_store(c.addr, 1);
    shared_store(c.parity, 0);
    shared_store(c.baud_idx, NEW_DEVICE_BAUD_IDX);
    shared_store(c.log_active, true);
}
