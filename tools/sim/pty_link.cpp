/*
 * Creates a raw pseudo-terminal and publishes its slave device under a symlink. open sets up
 * master, slave and link in that order and undoes what it built through close on a failure. close
 * removes only a link that still points at this pty, and the destructor calls close.
 */
#include "pty_link.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string sys_error(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

bool make_raw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    // After cfmakeraw, force 8 data bits, no parity, one stop bit and no hardware flow control,
    // and ignore the modem lines.
    tio.c_cflag &= ~(PARENB | PARODD | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

pty_link::~pty_link()
{
    close();
}

bool pty_link::open(const std::string& link, std::string& error)
{
    close();
    struct stat st{};
    // A missing path is fine and an existing symlink is replaced; anything else is refused, so no
    // regular file is clobbered.
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symlink";
        return false;
    }

    master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_fd_ < 0) {
        error = sys_error("posix_openpt");
        return false;
    }
    if (grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) {
        error = sys_error("grantpt/unlockpt");
        close();
        return false;
    }
    char name[128];
    if (ptsname_r(master_fd_, name, sizeof name) != 0) {
        error = sys_error("ptsname_r");
        close();
        return false;
    }
    slave_path_ = name;
    slave_fd_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_fd_ < 0 || !make_raw(slave_fd_)) {
        error = sys_error("configuring the pty");
        close();
        return false;
    }

    // Replace the link atomically: a reader never finds it missing.
    const std::string tmp = link + ".tmp" + std::to_string(getpid());
    ::unlink(tmp.c_str());
    // The temporary name carries the process id so that simulators sharing a link path do not
    // collide on it.
    if (::symlink(name, tmp.c_str()) != 0) {
        error = sys_error(("symlink " + link).c_str());
        close();
        return false;
    }
    if (::rename(tmp.c_str(), link.c_str()) != 0) {
        error = sys_error(("rename to " + link).c_str());
        ::unlink(tmp.c_str());
        close();
        return false;
    }
    link_ = link;
    return true;
}

void pty_link::close()
{
    if (!link_.empty()) {
        // Another simulator may have taken the link over since; leave it then.
        char target[256];
        const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
        // readlink does not terminate the text, so it is compared by length n; a target longer
        // than 255 bytes never matches.
        if (n >= 0 && std::string(target, size_t(n)) == slave_path_)
            ::unlink(link_.c_str());
        link_.clear();
    }
    if (slave_fd_ >= 0)
        ::close(slave_fd_);
    if (master_fd_ >= 0)
        ::close(master_fd_);
    slave_fd_ = master_fd_ = -1;
    slave_path_.clear();
}
