/*
 * Copies a slot's progress fields between m_stat/srv_stat and t_slot_progress with the same field
 * lists both ways, so put restores exactly what take saw.
 */
#include "app/slot_progress.h"

t_slot_progress take_slot_progress(int slot)
{
    t_slot_progress p;
    take_slot_values(slot_progress_fields, p.dev, m_stat.dev_stat[slot]);
    take_slot_values(slot_srv_fields, p.srv, srv_stat.dev[slot]);
    return p;
}

void put_slot_progress(int slot, const t_slot_progress& p)
{
    put_slot_values(slot_progress_fields, m_stat.dev_stat[slot], p.dev);
    put_slot_values(slot_srv_fields, srv_stat.dev[slot], p.srv);
}
