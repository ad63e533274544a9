/*
 * Copies one slot's run-time state into another in three passes over the shared field lists:
 * content, then progress, then the service's figures.
 */
#include "model/slot_state_move.h"

#include "model/common_data.h"
#include "model/slot_fields.h"

void move_slot_state(int to, int from)
{
    t_dev_stat& t = m_stat.dev_stat[to];
    const t_dev_stat& f = m_stat.dev_stat[from];
    // Content goes first, so once the service sees the new log positions, which are copied last,
    // the buffers they point into are already in place.
    copy_slot_fields(slot_content_fields, t, f);
    // The log positions last: flush_log reads them.
    copy_slot_fields(slot_progress_fields, t, f);
    copy_slot_fields(slot_srv_fields, srv_stat.dev[to], srv_stat.dev[from]);
}
