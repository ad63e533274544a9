#pragma once
// A pseudo-terminal for tests: the test keeps the master side, the program
// under test opens the slave side through a symbolic link, exactly as it
// would open a serial port. Closing the master makes the device go away.

#include <string>

class pty_device {
public:
    // Creates the pty (raw mode, non-blocking master) and points `link_path`
    // at its slave, replacing any earlier link atomically. An empty link path
    // creates no link.
    explicit pty_device(const std::string& link_path = {});
    ~pty_device();
    pty_device(const pty_device&) = delete;
    pty_device& operator=(const pty_device&) = delete;

    int master_fd() const { return master_; }
    const std::string& slave_path() const { return slave_; }
    // Closes the master: the slave hangs up and disappears once nobody
    // holds it. Removes the link if it still points at this pty.
    void close();

private:
    int master_ = -1;
    std::string slave_;
    std::string link_;
};

// Points `link_path` at `target`, replacing an existing link atomically.
void replace_symlink(const std::string& target, const std::string& link_path);
