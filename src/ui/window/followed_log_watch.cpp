/*
 * Polls every device slot on a timer and emits new_lines when a followed slot's last saved sample
 * index has moved. seen_ holds each slot's index from the previous look, and -1 for a slot that is
 * not followed.
 */
#include "window/followed_log_watch.h"

#include "comm/port_hold.h"
#include "files/day_log_follower.h"
#include "model/shared_access.h"

followed_log_watch::followed_log_watch(QObject* parent)
    : QObject(parent)
{
    seen_.fill(-1);
    timer_.setInterval(day_log_look_interval);
    connect(&timer_, &QTimer::timeout, this, &followed_log_watch::look);
}

void followed_log_watch::start()
{
    timer_.start();
}

void followed_log_watch::stop()
{
    timer_.stop();
}

void followed_log_watch::look()
{
    bool changed = false;
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        const bool followed = shared_load(common_setup.dev_conn[slot].active) && port_hold(slot).following;
        const int32_t newest = followed ? shared_load(m_stat.dev_stat[slot].last_saved_idx) : -1;
        changed = changed || (followed && newest != seen_[slot]);
        // Slots that are not followed are reset to -1. A slot that is followed again therefore
        // signals on its first look, unless its index is -1.
        seen_[slot] = newest;
    }
    if (changed)
        emit new_lines();
}
