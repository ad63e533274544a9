#pragma once
// The one hand-over between the user interface and the service thread.
//
// The user interface posts a request and gets a handle; the service completes
// the request and the handle tells the result. Two kinds of request travel:
//
// - bus requests (read or write a configuration, read the status block, probe
//   the ports, drive the analog output): the channel writes the request's
//   parameters into m_stat (rqd_device, PWM_req, PWM_dis_mode) and then the
//   code into data_req with release order; the service executes it at the
//   start of a step and completes it, which writes req_stat before data_req
//   goes back to idle. One bus request is on the line at a time; one posted
//   while another runs waits in the channel and follows it, never overwrites
//   it.
// - slot changes: a function the service runs between two of its steps, on
//   its own thread (switching a slot's acquisition off and appending its
//   pending samples to its log, letting go of slots, taking them back). What
//   the poster wrote before posting is seen by the service when it runs the
//   change, and what the change wrote is seen by the poster once the handle is
//   done (the channel's lock orders both).
//
// The service is in one of three states. Unserved: no service thread runs (a
// test steps the service itself); bus requests wait for whoever steps it, slot
// changes run at once on the posting thread. Serving: the service thread runs
// and completes everything posted. Stopped: the thread has ended; every request
// still waiting is completed with `stopped` (a bus request is withdrawn, a
// slot change still runs), and later posts complete at once the same way. So
// no wait outlives the service.
//
// A poster waits by blocking (wait, wait_for) or, on the window's thread, by
// running its event loop until a completion listener tells it to look again.

#include "model/common_data.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

enum class request_result : uint8_t {
    ready,     // done, success
    error,     // done, failure (no answer, refused, no such port or slot)
    stopped,   // the service has stopped: a bus request was not executed
};

// One posted request. Fields are set by the poster before posting and not
// changed afterwards; the outcome is read through the channel.
struct service_request {
    enum kind_t : uint8_t { bus, slot_change };
    kind_t kind = bus;
    dev_request_t code = REQR_IDLE;   // bus: the request code
    int32_t slot = 0;                 // bus: the device slot (rqd_device)
    uint16_t pwm_value = 0;           // REQR_PWM_SET: PWM_req
    uint16_t pwm_mode = 0;            // REQR_PWM_SET: PWM_dis_mode
    std::function<void()> change;     // slot_change: runs on the service thread

    // Guarded by the channel's lock.
    bool done = false;
    request_result result = request_result::error;
};

using request_handle = std::shared_ptr<const service_request>;

class service_channel {
public:
    enum class state_t : uint8_t { unserved, serving, stopped };

    // ---- the poster (user-interface thread)

    // Posts bus request `code` for `slot`. REQR_PWM_ENA clears the slot's
    // status_read, REQR_COMM_LIST resets req_stat to REQS_IDLE, as the request
    // goes on the line.
    request_handle post(dev_request_t code, int32_t slot);
    // Posts REQR_PWM_SET with the manual output value and mode bits.
    request_handle post_pwm_set(int32_t slot, uint16_t value, uint16_t dis_mode);
    // Posts a slot change: `change` runs on the service thread between two
    // steps, or at once on this thread when no service thread runs.
    request_handle post_change(std::function<void()> change);

    bool is_done(const request_handle& request) const;
    // The outcome of a finished request (error while it is not finished).
    request_result result(const request_handle& request) const;
    // Blocks until the request is finished.
    request_result wait(const request_handle& request);
    // Blocks until `done` holds, re-checked whenever the service completes a
    // request, publishes a status block or stops, or the limit has passed.
    // True when `done` held.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

    // Called on the service's thread (or the posting thread, for changes run
    // at once) after every completion, status publication and the stop. It
    // must return quickly and must not post. Returns an id for unlisten.
    int listen(std::function<void()> listener);
    void unlisten(int id);

    // ---- the service

    // A new service exists: back to unserved. Requests still waiting from a
    // service before it are completed as stopped.
    void reset();
    // The service thread starts serving.
    void attach();
    // At the start of every step: runs the slot changes posted so far.
    void run_changes();
    // Completes the bus request in data_req: req_stat := ok ? REQS_READY :
    // REQS_ERROR, then data_req := next (release). With `next` idle the request
    // is finished and the next waiting bus request goes on the line; otherwise
    // (REQR_PWM_ENA_2) it continues.
    void complete(bool ok, dev_request_t next = REQR_IDLE);
    // Discards a code in data_req that is no request: data_req := idle,
    // req_stat untouched.
    void discard();
    // The slot's status block has been read for the output calibration:
    // status_read := true (release) and the waiters are told.
    void publish_status_read(int32_t slot);
    // The service thread ends (its last action): pending slot changes run,
    // waiting bus requests are withdrawn, everything completes as stopped.
    void detach();

    state_t state() const;
    bool stopped() const { return state() == state_t::stopped; }

    // Bus requests posted and not yet finished (the one on the line included).
    int bus_requests_pending() const;

private:
    using request_ptr = std::shared_ptr<service_request>;

    request_handle post_request(request_ptr request);
    // Puts the first waiting bus request on the line (lock held).
    void put_on_line();
    void finish(const request_ptr& request, request_result result);
    void notify_all_locked();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t reports_ = 0;                 // completions, publications and stops so far
    state_t state_ = state_t::unserved;
    request_ptr on_line_;                  // the bus request in data_req
    std::deque<request_ptr> bus_queue_;    // bus requests waiting for the line
    std::deque<request_ptr> changes_;      // slot changes waiting for a step
    std::deque<std::pair<int, std::function<void()>>> listeners_;
    int next_listener_ = 1;
};

// The channel of the program's service.
extern service_channel service_link;

// Shorthands on service_link for a poster that blocks (tests, benchmarks):
// post and wait; REQS_READY, or REQS_ERROR for a failure or a stopped service.
dev_req_stat_t post_request_and_wait(dev_request_t code, int32_t slot);
// The request result as the wire status.
dev_req_stat_t req_stat_of(request_result result);
