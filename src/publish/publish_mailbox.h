#pragma once
// What the owner of a publisher and its worker thread hand each other: the
// devices to publish, the journal lines, and the request to stop. Both
// publishing formats run their worker through one of these.

#include "publish/publish_channel.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class publish_mailbox {
public:
    publish_mailbox() = default;
    // Stops as stop() with the default time.
    ~publish_mailbox();
    publish_mailbox(const publish_mailbox&) = delete;
    publish_mailbox& operator=(const publish_mailbox&) = delete;

    // Runs `work` on a thread of its own.
    void start(std::function<void()> work);

    // Owner side, any thread. The devices to publish (the worker is woken
    // when they change); the journal lines since the last call; the request
    // to stop within `flush_limit`, waited for (later calls do nothing).
    void set_devices(const std::vector<t_publish_device>& devices);
    std::vector<t_publish_event> take_events();
    void stop(std::chrono::milliseconds flush_limit = std::chrono::milliseconds(3000));

    // Worker side. A journal line; waits up to `pause` for a stop request or
    // new devices and returns false on a stop request, else the devices
    // when they changed; the time the stop allows.
    void report(bool problem, const QString& text);
    bool wait(std::chrono::steady_clock::duration pause, std::optional<std::vector<t_publish_device>>& devices);
    std::chrono::milliseconds flush_limit();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<t_publish_device> devices_;
    bool devices_changed_ = false;
    bool stop_requested_ = false;
    std::chrono::milliseconds flush_limit_{3000};
    std::vector<t_publish_event> events_;
    std::thread thread_;
};

// The owner's side of a publisher, whatever its format: the devices in, the
// journal lines out, and the stop. A format's publisher starts its worker
// here; the worker runs on the mailbox's thread and goes when the thread ends.
class publisher_base {
public:
    publisher_base(const publisher_base&) = delete;
    publisher_base& operator=(const publisher_base&) = delete;

    // The devices to publish; a device missing from the list is no longer
    // published (its cursor stays). Any thread.
    void set_devices(const std::vector<t_publish_device>& devices) { mailbox_.set_devices(devices); }
    // The lines for the journal since the last call. Any thread.
    std::vector<t_publish_event> take_events() { return mailbox_.take_events(); }
    // Ends as the format does (its publisher's header says how), giving what
    // is in flight up to `flush_limit` to be acknowledged; waits for the end.
    // Later calls do nothing; the destructor stops with the default time.
    void stop(std::chrono::milliseconds flush_limit = std::chrono::milliseconds(3000)) { mailbox_.stop(flush_limit); }

protected:
    publisher_base() = default;
    ~publisher_base() = default;

    // Runs `worker->run()` on the mailbox's thread.
    template <class Worker>
    void start(std::shared_ptr<Worker> worker)
    {
        mailbox_.start([worker = std::move(worker)] { worker->run(); });
    }

    // What the worker reports to and waits on.
    publish_mailbox mailbox_;
};
