/*
 * Posts requests to the service thread through the shared handshake and polls for their outcome.
 * Each post stores its parameters before store_data_req publishes the code, so the service finds
 * them in place once it sees the request. Every wait sleeps 1 ms between looks and calls each_wait
 * after each sleep.
 */
#include "comm/request_post.h"

#include "comm/com_service.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"

#include <chrono>
#include <thread>

namespace {
void sleep_1ms()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
}

void post_request(dev_request_t request, int32_t slot)
{
    shared_store(m_stat.rqd_device, slot);
    // Cleared before the code is posted, so a waiter in wait_status_read never takes the flag left
    // by an earlier release as this one's outcome.
    if (request == REQR_PWM_ENA && slot >= 0 && slot < DEV_COUNT)
        store_status_read(slot, false);
    if (request == REQR_COMM_LIST)
        shared_store(m_stat.req_stat, REQS_IDLE);
    store_data_req(request);
}

void post_pwm_set(int32_t slot, uint16_t value, uint16_t dis_mode)
{
    shared_store(m_stat.PWM_req, value);
    shared_store(m_stat.PWM_dis_mode, dis_mode);
    post_request(REQR_PWM_SET, slot);
}

dev_req_stat_t post_request_and_wait(dev_request_t request, int32_t slot, const std::function<void()>& each_wait)
{
    post_request(request, slot);
    // The service hands data_req back once it has finished, so req_stat read after the loop
    // belongs to this request; a stopped service would never hand it back.
    while (load_data_req() == request) {
        if (service_has_stopped())
            return REQS_ERROR;
        sleep_1ms();
        if (each_wait)
            each_wait();
    }
    return shared_load(m_stat.req_stat);
}

bool wait_data_req_idle(int timeout_ms, const std::function<void()>& each_wait)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (load_data_req() == REQR_IDLE)
            return true;
        // The deadline is checked only after data_req, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= end)
            return false;
        sleep_1ms();
        if (each_wait)
            each_wait();
    }
}

bool wait_status_read(int32_t slot, int timeout_ms, const std::function<void()>& each_wait)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (load_status_read(slot))
            return true;
        if (std::chrono::steady_clock::now() >= end || service_has_stopped())
            return false;
        sleep_1ms();
        if (each_wait)
            each_wait();
    }
}
