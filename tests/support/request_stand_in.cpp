#include "request_stand_in.h"

#include "comm/service_channel.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"

#include <chrono>

request_stand_in::request_stand_in(handler_t handler)
    : handler_(std::move(handler))
{
    service_link.reset();
    service_link.attach();
    worker_ = std::thread([this] { run(); });
}

request_stand_in::~request_stand_in()
{
    stop_ = true;
    worker_.join();
}

void request_stand_in::run()
{
    // Steps like the service: a look at the channel, then 1 ms.
    while (!stop_) {
        service_link.run_changes();
        const dev_request_t request = load_data_req();
        if (request != REQR_IDLE) {
            const bool ok = handler_(request, shared_load(m_stat.rqd_device));
            ++answered_;
            service_link.complete(ok);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    service_link.detach();
}
