#include "acquisition_pause.h"

#include "comm/com_service.h"
#include "model/common_data.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"

#include <QApplication>

#include <thread>

namespace {

bool service_running()
{
    return com_srv != nullptr && !com_srv->terminated();
}

// Waits until srv_stat.cycle_cnt has advanced by `steps`, the deadline has
// passed or the service thread has ended.
void wait_service_steps(uint32_t steps, std::chrono::milliseconds deadline)
{
    using clock = std::chrono::steady_clock;
    const int32_t start = shared_load(srv_stat.cycle_cnt);
    const auto give_up = clock::now() + deadline;
    while (cycles_since(start, shared_load(srv_stat.cycle_cnt)) < steps && clock::now() < give_up
           && !service_has_stopped())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

uint8_t pause_acquisition(uint8_t slot_set, std::chrono::milliseconds deadline)
{
    uint8_t was_active = 0;
    for (int i = 0; i < DEV_COUNT; ++i) {
        if (!(slot_set & (1u << i)))
            continue;
        bool& log_active = common_setup.dev_conn[i].log_active;
        if (shared_load(log_active))
            was_active |= uint8_t(1u << i);
        shared_store(log_active, false);
    }
    if (!service_running())
        return was_active;

    // The step under way may have read the old flag; the next DEV_COUNT steps
    // visit every slot with the new one (no request is pending: the user
    // interface is here).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    wait_service_steps(DEV_COUNT + 1, deadline);
    QApplication::restoreOverrideCursor();
    return was_active;
}

void withdraw_slots(uint8_t slot_set, std::chrono::milliseconds deadline)
{
    for (int i = 0; i < DEV_COUNT; ++i)
        if (slot_set & (1u << i))
            shared_store(common_setup.dev_conn[i].active, false);
    if (!service_running())
        return;
    // The step under way may have read the old flag; the one after reads the new.
    wait_service_steps(2, deadline);
}

void publish_to_service(std::chrono::milliseconds deadline)
{
    // Only the user interface posts requests, and none is pending while it is
    // here; when one is, the service publishes on its own when it hands
    // data_req back, and nothing must overwrite the request.
    if (load_data_req() == REQR_IDLE)
        store_data_req(REQR_IDLE);
    if (!service_running())
        return;
    // The step under way may have loaded data_req before; the next one loads it after.
    wait_service_steps(2, deadline);
}
