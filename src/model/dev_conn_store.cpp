/*
 * Stores a slot's connection settings: the tag and log folder through store_dev_names, and the
 * other fields through the slot field table.
 */
#include "model/dev_conn_store.h"

#include "model/dev_names.h"
#include "model/slot_fields.h"

void store_dev_conn(int slot, const t_dev_conn& source)
{
    store_dev_names(slot, source.tag, source.log_dir);
    copy_slot_fields(dev_conn_word_fields, common_setup.dev_conn[slot], source);
}
