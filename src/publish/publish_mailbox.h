#pragma once
// What the owner of a publisher and its worker thread hand each other: the
// devices to publish, the journal lines, and the request to stop. Both
// publishing formats run their worker through one of these.

#include "publish/publish_channel.h"

#include <chrono>
#include <condition_variable>
#include <functional>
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
