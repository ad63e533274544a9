#pragma once
// Answers the requests that the user interface posts in m_stat.data_req, in
// place of the service thread: for each posted request it runs the test's
// handler (on its own thread, as the service would), writes req_stat from the
// handler's result and only then hands data_req back to idle.

#include "model/common_data.h"

#include <atomic>
#include <functional>
#include <thread>

class request_stand_in {
public:
    // handler(request, slot) does the request's work and returns success.
    using handler_t = std::function<bool(dev_request_t request, int32_t slot)>;

    explicit request_stand_in(handler_t handler);
    ~request_stand_in();
    request_stand_in(const request_stand_in&) = delete;
    request_stand_in& operator=(const request_stand_in&) = delete;

    // Requests answered so far.
    int answered() const { return answered_.load(); }

private:
    void run();

    handler_t handler_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread worker_;
};
