#pragma once
// The one hand-over between the user interface and the service thread.
//
// The user interface posts a request (service_request.h: one value with its
// parameters and its result) and gets a handle; the service takes the request
// from the channel, runs it, fills in its result and completes it; the handle
// then tells the outcome and gives the request back with its result. What the
// poster wrote before posting is seen by the service when it runs the
// request, and what the service wrote (the result, the slot's read images) is
// seen by the poster once the handle is done: the channel's lock orders both.
//
// - Bus requests (read or write a configuration, read the status block, probe
//   the ports, drive or release the analog output) are run one at a time in
//   posting order; one posted while another runs waits and follows it, never
//   overwrites it.
// - Slot changes run between two steps of the service, before any bus
//   request that waits (switching a slot's acquisition off and appending its
//   pending samples to its log, letting go of slots, taking them back).
//
// The service is in one of three states. Unserved: no service thread runs (a
// test steps the service itself); bus requests wait for whoever steps it, slot
// changes run at once on the posting thread. Serving: the service thread runs
// and completes everything posted; between its steps it sleeps in the channel
// (wait_for_work), so a request wakes it at once. Stopped: the thread has
// ended; every request still waiting is completed with `stopped` (a bus
// request is withdrawn, a slot change still runs), and later posts complete at
// once the same way. So no wait outlives the service.
//
// A poster waits by blocking (wait, wait_until) or, on the window's thread, by
// running its event loop until a completion listener tells it to look again.

#include "comm/service_request.h"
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

// One posted request and its outcome.
struct posted_request {
    // The service fills in the result fields while it runs the request; the
    // poster reads them once done.
    service_request request;
    // Guarded by the channel's lock.
    bool done = false;
    request_result result = request_result::error;
};

using request_handle = std::shared_ptr<const posted_request>;

class service_channel {
public:
    using clock = std::chrono::steady_clock;
    enum class state_t : uint8_t { unserved, serving, stopped };

    // ---- the poster (user-interface thread)

    request_handle post(service_request request);
    // Shorthand: a slot change that runs on the service thread between two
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

    using request_ptr = std::shared_ptr<posted_request>;

    // A new service exists: back to unserved. Requests still waiting from a
    // service before it are completed as stopped.
    void reset();
    // The service thread starts serving.
    void attach();
    // At the start of every step: runs the slot changes posted so far.
    void run_changes();
    // The next bus request to run, in posting order; null when none waits.
    // It counts as pending until completed.
    request_ptr take();
    // The request taken has run: its result fields are filled in.
    void complete(const request_ptr& request, bool ok);
    // The slot's status block has been read for the output calibration:
    // status_read := true (release) and the waiters are told.
    void publish_status_read(int32_t slot);
    // Sleeps until a request or slot change waits, `stop()` holds (checked
    // under the lock; whoever makes it true calls wake()), or `until` has
    // come. True when work waits.
    bool wait_for_work(clock::time_point until, const std::function<bool()>& stop);
    // Ends a wait_for_work early (the service is told to stop).
    void wake();
    // The service thread ends (its last action): pending slot changes run,
    // waiting bus requests are withdrawn, everything completes as stopped.
    void detach();

    state_t state() const;
    bool stopped() const { return state() == state_t::stopped; }

    // Bus requests posted and not yet finished (the one running included).
    int bus_requests_pending() const;

private:
    void finish(const request_ptr& request, request_result result);
    void notify_all_locked();
    // Runs the waiting slot changes (lock held on entry and exit), each
    // finishing with `result`.
    void run_changes_locked(std::unique_lock<std::mutex>& lock, request_result result);

    mutable std::mutex mutex_;
    std::condition_variable changed_;      // posters: something was reported
    std::condition_variable work_;         // the service: something to do
    uint64_t reports_ = 0;                 // completions, publications and stops so far
    state_t state_ = state_t::unserved;
    request_ptr running_;                  // the bus request taken, not completed
    std::deque<request_ptr> bus_queue_;    // bus requests waiting
    std::deque<request_ptr> changes_;      // slot changes waiting for a step
    std::deque<std::pair<int, std::function<void()>>> listeners_;
    int next_listener_ = 1;
};

// The channel of the program's service.
extern service_channel service_link;

// The request of a finished handle, with its result fields; R is its kind.
template <typename R>
const R& request_outcome(const request_handle& request)
{
    return std::get<R>(request->request);
}

// How a poster waits for a posted request: block_on, or on the window's
// thread a wait that keeps the window painted (service_wait). A wait may give
// up before the request is finished (a time limit); the request's outcome is
// then not looked at.
using request_wait = std::function<request_result(const request_handle&)>;

// Blocks until the request is finished.
request_result block_on(const request_handle& request);

// A request of kind R that has run: how it ended, and the request itself with
// its result fields (meaningful when ok()).
template <typename R>
struct request_done {
    request_result result = request_result::error;
    R request;
    bool ok() const { return result == request_result::ready; }
};

// Posts `request`, waits for it with `wait` and gives it back with its result
// fields and how it ended (request_result::stopped when the service stopped,
// error when the wait gave up before the request was finished).
template <typename R>
request_done<R> post_and_wait(R request, const request_wait& wait = block_on)
{
    const request_handle posted = service_link.post(std::move(request));
    const request_result result = wait(posted);
    // Still queued or running: the service may yet write its result fields.
    if (!service_link.is_done(posted))
        return {request_result::error, R{}};
    return {result, request_outcome<R>(posted)};
}

// The request result as the wire status.
dev_req_stat_t req_stat_of(request_result result);
