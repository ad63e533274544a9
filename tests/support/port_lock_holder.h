#pragma once
// Another program holding a serial port: flock(1) takes the same exclusive
// lock on the device that every program of the project takes, and keeps it
// until it is released (killed). -o keeps the lock from being handed on to
// the command it runs, so the lock ends with flock itself. Started with
// posix_spawn, as the simulator is, which ThreadSanitizer runs accept.

#include <string>
#include <sys/types.h>

class port_lock_holder {
public:
    explicit port_lock_holder(const std::string& device_path);
    ~port_lock_holder();
    port_lock_holder(const port_lock_holder&) = delete;
    port_lock_holder& operator=(const port_lock_holder&) = delete;

    // True once the lock is taken (an open of our own is refused).
    bool locked() const { return locked_; }
    int pid() const { return static_cast<int>(pid_); }
    // Ends flock: the lock is gone.
    void release();

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};
