#pragma once
// A pseudo-terminal published under a symlink: the simulator talks on the
// master side, the program under test opens the symlink (the slave device).

#include <string>

class pty_link {
public:
    pty_link() = default;
    ~pty_link();
    pty_link(const pty_link&) = delete;
    pty_link& operator=(const pty_link&) = delete;

    // Creates the pty in raw mode (8 data bits, parity none) and points link
    // at its slave device, replacing an existing symlink. A link path that
    // exists and is not a symlink is refused.
    bool open(const std::string& link, std::string& error);

    // Removes the symlink if it still points at this pty, and closes both sides.
    void close();

    int master_fd() const { return master_fd_; }
    const std::string& slave_path() const { return slave_path_; }

private:
    int master_fd_ = -1;
    // Held open so that the master never sees a hang-up while the program
    // under test closes and reopens the port.
    int slave_fd_ = -1;
    std::string slave_path_;
    std::string link_;
};
