#pragma once
// The request handshake between the user interface and the service thread.
// The poster writes the request's parameters first and then data_req with a
// release store; the service reads data_req with an acquire load, executes the
// request, writes req_stat and only then releases data_req back to idle (or to
// a follow-up request). A poster that sees data_req change (acquire) therefore
// also sees req_stat and every result the service wrote before it.

#include "model/common_data.h"

#include <atomic>

inline dev_request_t load_data_req()
{
    return std::atomic_ref<dev_request_t>(m_stat.data_req).load(std::memory_order_acquire);
}

inline void store_data_req(dev_request_t request)
{
    std::atomic_ref<dev_request_t>(m_stat.data_req).store(request, std::memory_order_release);
}

// status_read of a slot: the service sets it with a release store after it has
// read the slot's status block (REQR_PWM_ENA); a reader that sees true with
// the acquire load therefore also sees that block in read_stat.
inline bool load_status_read(int32_t slot)
{
    return std::atomic_ref<bool>(m_stat.dev_stat[slot].status_read).load(std::memory_order_acquire);
}

inline void store_status_read(int32_t slot, bool value)
{
    std::atomic_ref<bool>(m_stat.dev_stat[slot].status_read).store(value, std::memory_order_release);
}

// Posts any code, also one that is no request: the service discards those.
inline void store_data_req_raw(uint8_t code)
{
    store_data_req(static_cast<dev_request_t>(code));
}
