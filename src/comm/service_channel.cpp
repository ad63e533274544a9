#include "comm/service_channel.h"

#include "model/request_handshake.h"

service_channel service_link;

request_handle service_channel::post_change(std::function<void()> change)
{
    return post(slot_change_request{.change = std::move(change)});
}

request_handle service_channel::post(service_request what)
{
    auto request = std::make_shared<posted_request>();
    request->request = std::move(what);
    std::unique_lock lock(mutex_);
    if (!is_bus_request(request->request)) {
        if (state_ == state_t::serving) {
            changes_.push_back(request);
            work_.notify_one();
            return request;
        }
        // Nobody else touches the slots: the change runs here and now.
        const request_result result = state_ == state_t::stopped ? request_result::stopped : request_result::ready;
        lock.unlock();
        std::get<slot_change_request>(request->request).change();
        lock.lock();
        finish(request, result);
        return request;
    }
    if (state_ == state_t::stopped) {
        finish(request, request_result::stopped);
        return request;
    }
    // Whoever waits for the feedback of this release waits for status_read:
    // cleared here, before the service can take the request, a waiter never
    // sees the flag of an earlier release while the service rewrites the
    // block it covers.
    // A slot out of range is refused by the service; it has no flag to clear.
    if (const auto* release = std::get_if<output_release_request>(&request->request);
        release && release->slot >= 0 && release->slot < DEV_COUNT)
        store_status_read(release->slot, false);
    bus_queue_.push_back(request);
    work_.notify_one();
    return request;
}

void service_channel::finish(const request_ptr& request, request_result result)
{
    request->done = true;
    request->result = result;
    notify_all_locked();
}

void service_channel::notify_all_locked()
{
    ++reports_;
    changed_.notify_all();
    for (const auto& [id, listener] : listeners_)
        listener();
}

bool service_channel::is_done(const request_handle& request) const
{
    std::lock_guard lock(mutex_);
    return request->done;
}

request_result service_channel::result(const request_handle& request) const
{
    std::lock_guard lock(mutex_);
    return request->done ? request->result : request_result::error;
}

request_result service_channel::wait(const request_handle& request)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return request->done; });
    return request->result;
}

bool service_channel::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    // done() is looked at without the lock: it may ask the channel itself.
    const auto give_up = clock::now() + limit;
    std::unique_lock lock(mutex_);
    for (;;) {
        const uint64_t seen = reports_;
        const bool is_stopped = state_ == state_t::stopped;
        lock.unlock();
        if (done())
            return true;
        if (is_stopped)
            return false;
        lock.lock();
        if (!changed_.wait_until(lock, give_up, [&] { return reports_ != seen; }))
            return false;
    }
}

int service_channel::listen(std::function<void()> listener)
{
    std::lock_guard lock(mutex_);
    const int id = next_listener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void service_channel::unlisten(int id)
{
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void service_channel::reset()
{
    std::lock_guard lock(mutex_);
    // Slot changes left behind run here (they do not post); bus requests a
    // service before this one left behind are never executed.
    for (const request_ptr& change : changes_) {
        std::get<slot_change_request>(change->request).change();
        finish(change, request_result::stopped);
    }
    changes_.clear();
    if (running_) {
        finish(running_, request_result::stopped);
        running_.reset();
    }
    for (const request_ptr& request : bus_queue_)
        finish(request, request_result::stopped);
    bus_queue_.clear();
    state_ = state_t::unserved;
}

void service_channel::attach()
{
    std::lock_guard lock(mutex_);
    state_ = state_t::serving;
}

void service_channel::run_changes_locked(std::unique_lock<std::mutex>& lock, request_result result)
{
    while (!changes_.empty()) {
        const request_ptr change = changes_.front();
        changes_.pop_front();
        lock.unlock();
        std::get<slot_change_request>(change->request).change();
        lock.lock();
        finish(change, result);
    }
}

void service_channel::run_changes()
{
    std::unique_lock lock(mutex_);
    run_changes_locked(lock, request_result::ready);
}

service_channel::request_ptr service_channel::take()
{
    std::lock_guard lock(mutex_);
    if (running_ || bus_queue_.empty())
        return nullptr;
    running_ = bus_queue_.front();
    bus_queue_.pop_front();
    return running_;
}

void service_channel::complete(const request_ptr& request, bool ok)
{
    std::lock_guard lock(mutex_);
    if (request->done)
        return;   // withdrawn by a reset meanwhile
    if (running_ == request)
        running_.reset();
    finish(request, ok ? request_result::ready : request_result::error);
}

void service_channel::publish_status_read(int32_t slot)
{
    std::lock_guard lock(mutex_);
    store_status_read(slot, true);
    notify_all_locked();
}

bool service_channel::wait_for_work(clock::time_point until, const std::function<bool()>& stop)
{
    std::unique_lock lock(mutex_);
    const auto has_work = [this] { return !changes_.empty() || (!running_ && !bus_queue_.empty()); };
    work_.wait_until(lock, until, [&] { return has_work() || stop(); });
    return has_work();
}

void service_channel::wake()
{
    {
        // Taken and let go, so a waiter that has just found stop() false is
        // inside its wait before the notification.
        std::lock_guard lock(mutex_);
    }
    work_.notify_all();
}

void service_channel::detach()
{
    std::unique_lock lock(mutex_);
    // Changes still run: they hand slots over, which must happen whether the
    // service goes on or not.
    run_changes_locked(lock, request_result::stopped);
    state_ = state_t::stopped;
    if (running_) {
        finish(running_, request_result::stopped);
        running_.reset();
    }
    for (const request_ptr& request : bus_queue_)
        finish(request, request_result::stopped);
    bus_queue_.clear();
    notify_all_locked();
}

service_channel::state_t service_channel::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

int service_channel::bus_requests_pending() const
{
    std::lock_guard lock(mutex_);
    return int(bus_queue_.size()) + (running_ ? 1 : 0);
}

request_result block_on(const request_handle& request)
{
    return service_link.wait(request);
}

dev_req_stat_t req_stat_of(request_result result)
{
    return result == request_result::ready ? REQS_READY : REQS_ERROR;
}
