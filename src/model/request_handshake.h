#pragma once
// status_read of a slot: the service sets it with a release store after it has
// read the slot's status block for the output calibration (REQR_PWM_ENA); a
// reader that sees true with the acquire load therefore also sees that block
// in read_stat.

#include "model/common_data.h"

#include <atomic>

inline bool load_status_read(int32_t slot)
{
    return std::atomic_ref<bool>(m_stat.dev_stat[slot].status_read).load(std::memory_order_acquire);
}

inline void store_status_read(int32_t slot, bool value)
{
    std::atomic_ref<bool>(m_stat.dev_stat[slot].status_read).store(value, std::memory_order_release);
}
