/*
 * The code-and-slot constructor wraps its handler into a whole-request handler and delegates to
 * the other constructor. That constructor resets and attaches the shared service_link before it
 * starts the worker. On each pass the worker runs slot changes, answers at most one request, and
 * waits up to 1 ms. The destructor sets stop, wakes the link and joins the worker, which detaches
 * the link on its way out.
 */
#include "request_stand_in.h"

#include "comm/service_channel.h"

#include <chrono>

request_stand_in::request_stand_in(handler_t handler)
    : request_stand_in(request_handler_t([handler = std::move(handler)](service_request& request) {
        return handler(request_code(request), request_slot(request));
    }))
{
}

request_stand_in::request_stand_in(request_handler_t handler)
    : handler_(std::move(handler))
{
    service_link.reset();
    service_link.attach();
    worker_ = std::thread([this] { run(); });
}

request_stand_in::~request_stand_in()
{
    stop_ = true;
    // Waking the link ends the worker's wait at once, so it sees stop_ without sitting out the
    // pause.
    service_link.wake();
    worker_.join();
}

void request_stand_in::run()
{
    // Steps like the service: the slot changes, one request, then a pause
    // that a new request ends.
    const auto stop = [this] { return stop_.load(); };
    while (!stop_) {
        service_link.run_changes();
        if (const service_channel::request_ptr request = service_link.take()) {
            const bool ok = handler_(request->request);
            // The count is raised before complete, so it never lags behind a request that has
            // already been completed.
            ++answered_;
            service_link.complete(request, ok);
        }
        service_link.wait_for_work(std::chrono::steady_clock::now() + std::chrono::milliseconds(1), stop);
    }
    service_link.detach();
}
