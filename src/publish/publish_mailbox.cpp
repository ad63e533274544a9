/*
 * Passes the device list, journal events and a stop request between a publisher's owner and its
 * worker thread under one mutex. A condition variable wakes the worker when the devices change or
 * a stop arrives. The worker loops on wait(), which hands over the devices only when they changed
 * and returns false once a stop is requested. stop() records the flush limit that the worker reads
 * through flush_limit(), then joins the thread.
 */
#include "publish/publish_mailbox.h"

#include <utility>

publish_mailbox::~publish_mailbox()
{
    stop();
}

void publish_mailbox::start(std::function<void()> work)
{
    thread_ = std::thread(std::move(work));
}

void publish_mailbox::set_devices(const std::vector<t_publish_device>& devices)
{
    {
        const std::lock_guard lock(mutex_);
        // An unchanged list neither sets the flag nor wakes the worker.
        if (devices == devices_)
            return;
        devices_ = devices;
        devices_changed_ = true;
    }
    wake_.notify_all();
}

std::vector<t_publish_event> publish_mailbox::take_events()
{
    const std::lock_guard lock(mutex_);
    // Leaves the queue empty, so each event reaches one caller only.
    return std::exchange(events_, {});
}

void publish_mailbox::stop(std::chrono::milliseconds flush_limit)
{
    {
        const std::lock_guard lock(mutex_);
        // A second stop, such as the destructor's after an explicit one, returns without joining
        // again.
        if (stop_requested_)
            return;
        stop_requested_ = true;
        flush_limit_ = flush_limit;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void publish_mailbox::report(bool problem, const QString& text)
{
    const std::lock_guard lock(mutex_);
    events_.push_back({problem, text});
}

bool publish_mailbox::wait(std::chrono::steady_clock::duration pause,
                           std::optional<std::vector<t_publish_device>>& devices)
{
    std::unique_lock lock(mutex_);
    // A pause of zero or less does not wait; it only checks the flags.
    if (pause > std::chrono::steady_clock::duration::zero()) {
        // A wait on the system clock: libstdc++ waits on the steady one with
        // pthread_cond_clockwait, which ThreadSanitizer does not see release
        // the lock; the wait is short either way.
        wake_.wait_until(lock, std::chrono::system_clock::now() + pause,
                         [this] { return stop_requested_ || devices_changed_; });
    }
    // A stop takes precedence over a device change that is pending at the same time.
    if (stop_requested_)
        return false;
    if (devices_changed_) {
        devices = devices_;
        devices_changed_ = false;
    }
    return true;
}

std::chrono::milliseconds publish_mailbox::flush_limit()
{
    const std::lock_guard lock(mutex_);
    return flush_limit_;
}
