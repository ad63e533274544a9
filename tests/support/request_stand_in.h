#pragma once
// Answers the requests that the user interface posts through service_link,
// in place of the service thread: for each bus request it runs the test's
// handler (on its own thread, as the service would) and completes the request
// with the handler's result; slot changes run there too. While it exists the
// channel is served; when it goes, the channel is stopped.

#include "comm/service_request.h"
#include "model/common_data.h"

#include <atomic>
#include <functional>
#include <thread>

class request_stand_in {
public:
    // handler(request, slot) does the request's work and returns success.
    using handler_t = std::function<bool(dev_request_t request, int32_t slot)>;
    // The same with the whole request: its parameters, and its result fields
    // to fill in.
    using request_handler_t = std::function<bool(service_request& request)>;

    explicit request_stand_in(handler_t handler);
    explicit request_stand_in(request_handler_t handler);
    ~request_stand_in();
    request_stand_in(const request_stand_in&) = delete;
    request_stand_in& operator=(const request_stand_in&) = delete;

    // Requests answered so far.
    int answered() const { return answered_.load(); }

private:
    void run();

    request_handler_t handler_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread worker_;
};
