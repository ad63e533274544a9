#include "model/dev_conn_store.h"

#include "model/dev_names.h"
#include "model/shared_access.h"

void store_dev_conn(int slot, const t_dev_conn& source)
{
    t_dev_conn& target = common_setup.dev_conn[slot];
    store_dev_names(slot, source.tag, source.log_dir);
    shared_store(target.addr, source.addr);
    shared_store(target.com_num, source.com_num);
    shared_store(target.baud_idx, source.baud_idx);
    shared_store(target.parity, source.parity);
    shared_store(target.use_usb, source.use_usb);
    shared_store(target.log_active, source.log_active);
    shared_store(target.active, source.active);
}
