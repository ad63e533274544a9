#include "request_stand_in.h"

#include "model/request_handshake.h"
#include "model/shared_access.h"

#include <chrono>

request_stand_in::request_stand_in(handler_t handler)
    : handler_(std::move(handler))
    , worker_([this] { run(); })
{
}

request_stand_in::~request_stand_in()
{
    stop_ = true;
    worker_.join();
}

void request_stand_in::run()
{
    while (!stop_) {
        const dev_request_t request = load_data_req();
        if (request != REQR_IDLE) {
            const bool ok = handler_(request, shared_load(m_stat.rqd_device));
            shared_store(m_stat.req_stat, ok ? REQS_READY : REQS_ERROR);
            ++answered_;
            store_data_req(REQR_IDLE);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
