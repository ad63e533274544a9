/*
 * Opens a pseudo-terminal master, unlocks it, records the slave's name, puts the master in raw,
 * non-blocking mode, and can point a link at the slave through replace_symlink. close, which the
 * destructor also runs, closes the master only once. It removes the link only while the link still
 * names this pty's slave, so a link taken over by a newer pty survives.
 */
#include "pty_device.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string.h>
#include <termios.h>
#include <unistd.h>

pty_device::pty_device(const std::string& link_path) : link_(link_path)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    char name[PATH_MAX];
    if (ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("cannot name the pseudo-terminal");
    slave_ = name;
    termios tio;
    if (tcgetattr(master_, &tio) == 0) {
        // Raw mode passes bytes through unchanged, with no echo or line editing.
        cfmakeraw(&tio);
        tcsetattr(master_, TCSANOW, &tio);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (!link_.empty())
        replace_symlink(slave_, link_);
}

pty_device::~pty_device()
{
    close();
}

void pty_device::close()
{
    if (master_ < 0)
        return;
    ::close(master_);
    master_ = -1;
    if (!link_.empty()) {
        char target[PATH_MAX];
        // readlink does not terminate the string, so the name is built from exactly n bytes.
        const ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == slave_)
            unlink(link_.c_str());
    }
}

void replace_symlink(const std::string& target, const std::string& link_path)
{
    // The link is made under a temporary name and then renamed over link_path; rename swaps it in
    // one step, so a reader sees either the old target or the new one.
    const std::string tmp = link_path + ".new";
    // symlink fails if the name exists, so any temporary left from an earlier run is removed
    // first.
    unlink(tmp.c_str());
    if (symlink(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), link_path.c_str()) != 0)
        throw std::runtime_error("cannot link " + link_path + ": " + strerror(errno));
}
