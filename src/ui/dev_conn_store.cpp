/*
 * Copies one device slot's settings field by field: the two texts only when they differ, then each
 * number and flag through shared_store, ending with active.
 */
#include "dev_conn_store.h"

#include "model/shared_access.h"

void store_dev_conn(t_dev_conn& target, const t_dev_conn& source)
{
    // Assigning even an equal text rewrites the string object: only on change.
    if (target.tag != source.tag)
        target.tag = source.tag;
    if (target.log_dir != source.log_dir)
        target.log_dir = source.log_dir;
    shared_store(target.addr, source.addr);
    shared_store(target.com_num, source.com_num);
    shared_store(target.baud_idx, source.baud_idx);
    shared_store(target.parity, source.parity);
    shared_store(target.use_usb, source.use_usb);
    shared_store(target.log_active, source.log_active);
    shared_store(target.active, source.active);
}
