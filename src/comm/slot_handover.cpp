/*
 * Posts slot changes through service_link and blocks on each one with the given wait function, so
 * every change has run on the service thread before the call returns. A hand-over pauses
 * acquisition, withdraws the slots and later resumes them.
 */
#include "comm/slot_handover.h"

#include "comm/acquisition.h"
#include "files/log_files.h"
#include "model/common_data.h"
#include "model/shared_access.h"

namespace {

bool in_set(uint8_t slot_set, int slot)
{
    // Bit i of the set is slot i, so slot_set 0b101 holds slots 0 and 2.
    return (slot_set >> slot) & 1u;
}

}

request_result block_on(const request_handle& request)
{
    return service_link.wait(request);
}

uint8_t pause_acquisition(uint8_t slot_set, const request_wait& wait)
{
    // Written by the change, read here after its completion (ordered by the channel).
    auto was_active = std::make_shared<uint8_t>(0);
    wait(service_link.post_change([slot_set, was_active] {
        for (int i = 0; i < DEV_COUNT; ++i) {
            if (!in_set(slot_set, i))
                continue;
            t_dev_conn& c = common_setup.dev_conn[i];
            // The old flag is taken before it is cleared, so the caller can pass the result as
            // logging_set to resume_slots.
            if (shared_load(c.log_active))
                *was_active |= uint8_t(1u << i);
            shared_store(c.log_active, false);
            // Held-back samples are placed and flushed only for slots in use, while their log
            // names are still the current ones.
            if (shared_load(c.active)) {
                place_held_back(i);
                flush_log(i);
            }
        }
    }));
    return *was_active;
}

void withdraw_slots(uint8_t slot_set, const request_wait& wait)
{
    wait(service_link.post_change([slot_set] {
        for (int i = 0; i < DEV_COUNT; ++i)
            if (in_set(slot_set, i))
                shared_store(common_setup.dev_conn[i].active, false);
    }));
}

void resume_slots(uint8_t slot_set, uint8_t logging_set, const request_wait& wait)
{
    wait(service_link.post_change([slot_set, logging_set] {
        for (int i = 0; i < DEV_COUNT; ++i) {
            if (!in_set(slot_set, i))
                continue;
            shared_store(common_setup.dev_conn[i].log_active, in_set(logging_set, i));
            shared_store(common_setup.dev_conn[i].active, true);
        }
    }));
}
