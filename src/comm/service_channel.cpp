#include "comm/service_channel.h"

#include "model/request_handshake.h"
#include "model/shared_access.h"

service_channel service_link;

namespace {

bool valid_slot(int32_t slot)
{
    return slot >= 0 && slot < DEV_COUNT;
}

}

request_handle service_channel::post(dev_request_t code, int32_t slot)
{
    auto request = std::make_shared<service_request>();
    request->code = code;
    request->slot = slot;
    return post_request(std::move(request));
}

request_handle service_channel::post_pwm_set(int32_t slot, uint16_t value, uint16_t dis_mode)
{
    auto request = std::make_shared<service_request>();
    request->code = REQR_PWM_SET;
    request->slot = slot;
    request->pwm_value = value;
    request->pwm_mode = dis_mode;
    return post_request(std::move(request));
}

request_handle service_channel::post_change(std::function<void()> change)
{
    auto request = std::make_shared<service_request>();
    request->kind = service_request::slot_change;
    request->change = std::move(change);
    return post_request(std::move(request));
}

request_handle service_channel::post_request(request_ptr request)
{
    std::unique_lock lock(mutex_);
    if (request->kind == service_request::slot_change) {
        if (state_ == state_t::serving) {
            changes_.push_back(request);
            return request;
        }
        // Nobody else touches the slots: the change runs here and now.
        const request_result result = state_ == state_t::stopped ? request_result::stopped : request_result::ready;
        lock.unlock();
        request->change();
        lock.lock();
        finish(request, result);
        return request;
    }
    if (state_ == state_t::stopped) {
        finish(request, request_result::stopped);
        return request;
    }
    bus_queue_.push_back(request);
    if (!on_line_)
        put_on_line();
    return request;
}

void service_channel::put_on_line()
{
    if (bus_queue_.empty())
        return;
    on_line_ = bus_queue_.front();
    bus_queue_.pop_front();
    const service_request& r = *on_line_;
    shared_store(m_stat.rqd_device, r.slot);
    if (r.code == REQR_PWM_SET) {
        shared_store(m_stat.PWM_req, r.pwm_value);
        shared_store(m_stat.PWM_dis_mode, r.pwm_mode);
    }
    if (r.code == REQR_PWM_ENA && valid_slot(r.slot))
        store_status_read(r.slot, false);
    if (r.code == REQR_COMM_LIST)
        shared_store(m_stat.req_stat, REQS_IDLE);
    shared_store(srv_stat.req_chunks_done, 0);
    shared_store(srv_stat.req_chunks_total, 0);
    store_data_req(r.code);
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
    const auto give_up = std::chrono::steady_clock::now() + limit;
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
        change->change();
        finish(change, request_result::stopped);
    }
    changes_.clear();
    if (on_line_) {
        store_data_req(REQR_IDLE);
        finish(on_line_, request_result::stopped);
        on_line_.reset();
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

void service_channel::run_changes()
{
    std::unique_lock lock(mutex_);
    while (!changes_.empty()) {
        const request_ptr change = changes_.front();
        changes_.pop_front();
        lock.unlock();
        change->change();
        lock.lock();
        finish(change, request_result::ready);
    }
}

void service_channel::complete(bool ok, dev_request_t next)
{
    std::lock_guard lock(mutex_);
    shared_store(m_stat.req_stat, ok ? REQS_READY : REQS_ERROR);
    store_data_req(next);
    if (next != REQR_IDLE) {
        notify_all_locked();
        return;
    }
    if (on_line_) {
        finish(on_line_, ok ? request_result::ready : request_result::error);
        on_line_.reset();
    } else {
        notify_all_locked();   // a code written past the channel (a test)
    }
    put_on_line();
}

void service_channel::discard()
{
    std::lock_guard lock(mutex_);
    store_data_req(REQR_IDLE);
    if (on_line_) {
        finish(on_line_, request_result::error);
        on_line_.reset();
    }
    put_on_line();
}

void service_channel::publish_status_read(int32_t slot)
{
    std::lock_guard lock(mutex_);
    store_status_read(slot, true);
    notify_all_locked();
}

void service_channel::detach()
{
    std::unique_lock lock(mutex_);
    // Changes still run: they hand slots over, which must happen whether the
    // service goes on or not.
    while (!changes_.empty()) {
        const request_ptr change = changes_.front();
        changes_.pop_front();
        lock.unlock();
        change->change();
        lock.lock();
        finish(change, request_result::stopped);
    }
    state_ = state_t::stopped;
    if (on_line_) {
        shared_store(m_stat.req_stat, REQS_ERROR);
        store_data_req(REQR_IDLE);
        finish(on_line_, request_result::stopped);
        on_line_.reset();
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
    return int(bus_queue_.size()) + (on_line_ ? 1 : 0);
}

dev_req_stat_t req_stat_of(request_result result)
{
    return result == request_result::ready ? REQS_READY : REQS_ERROR;
}

dev_req_stat_t post_request_and_wait(dev_request_t code, int32_t slot)
{
    return req_stat_of(service_link.wait(service_link.post(code, slot)));
}
