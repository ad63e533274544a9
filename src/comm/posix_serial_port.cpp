#include "comm/posix_serial_port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool baud_constant(int32_t baud, speed_t& speed)
{
    switch (baud) {
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    default: return false;
    }
}

// Errors after which the device is gone and only a reopen can help.
bool is_hangup_error(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF || error == EPIPE;
}

constexpr short hangup_events = POLLHUP | POLLERR | POLLNVAL;

} // namespace

std::unique_ptr<TPosixSerialPort> TPosixSerialPort::open(const QString& device_path, int& error)
{
    error = 0;
    if (device_path.isEmpty()) {
        error = ENOENT;
        return nullptr;
    }
    const QByteArray path = device_path.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    if (!isatty(fd)) {
        error = ENOTTY;
        ::close(fd);
        return nullptr;
    }
    // A port that another program holds is absent for us.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return nullptr;
    }
    ioctl(fd, TIOCEXCL);   // best effort: the superuser can still open it
    return std::unique_ptr<TPosixSerialPort>(new TPosixSerialPort(fd));
}

TPosixSerialPort::~TPosixSerialPort()
{
    if (fd_ >= 0) {
        ioctl(fd_, TIOCNXCL);
        ::close(fd_);   // also releases the flock
    }
}

bool TPosixSerialPort::configure(const t_line_settings& settings)
{
    speed_t speed;
    if (!baud_constant(settings.baud, speed) || settings.parity < 0 || settings.parity > 2) {
        last_error_ = EINVAL;
        return false;
    }
    termios tio;
    if (tcgetattr(fd_, &tio) != 0) {
        note_error(errno);
        return false;
    }
    // Binary 8-bit bytes in both directions: no line editing, no echo, no
    // character translation, no signals, no software or hardware flow control.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY
                     | IGNPAR | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    if (settings.parity != 0) {
        tio.c_cflag |= PARENB;
        if (settings.parity == 1)
            tio.c_cflag |= PARODD;
        tio.c_iflag |= INPCK;
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
        note_error(errno);
        return false;
    }
    // tcsetattr succeeds when any part of the change was applied: read the
    // settings back, so a driver that drops parity or the rate is no success.
    termios applied;
    if (tcgetattr(fd_, &applied) != 0) {
        note_error(errno);
        return false;
    }
    constexpr tcflag_t framing = CSIZE | PARENB | PARODD | CSTOPB;
    if ((applied.c_cflag & framing) != (tio.c_cflag & framing) || cfgetospeed(&applied) != speed) {
        last_error_ = EINVAL;
        return false;
    }
    return true;
}

bool TPosixSerialPort::purge()
{
    out_len_ = 0;
    if (hung_up_)
        return false;
    // A device that went away shows it here: the flush of a hung-up
    // terminal fails (EIO), and the caller reopens.
    if (tcflush(fd_, TCIOFLUSH) != 0) {
        note_error(errno);
        return false;
    }
    return true;
}

int TPosixSerialPort::bytes_waiting()
{
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0) {
        note_error(errno);
        return 0;
    }
    return n;
}

int TPosixSerialPort::read_waiting(uint8_t* buf, int max)
{
    if (max <= 0)
        return 0;
    const ssize_t n = ::read(fd_, buf, static_cast<size_t>(max));
    if (n < 0) {
        if (errno != EAGAIN && errno != EINTR)
            note_error(errno);
        return 0;
    }
    if (n == 0 && hangup_pending_) {
        // What was left after the hang-up has been read: the device is gone.
        hung_up_ = true;
        last_error_ = EIO;
    }
    return static_cast<int>(n);
}

bool TPosixSerialPort::queue_write(const uint8_t* data, int len)
{
    if (len < 0 || len > queue_size - out_len_) {
        last_error_ = EAGAIN;
        return false;
    }
    std::memcpy(out_.data() + out_len_, data, static_cast<size_t>(len));
    out_len_ += len;
    return flush_output();
}

bool TPosixSerialPort::flush_output()
{
    int done = 0;
    while (done < out_len_) {
        const ssize_t n = ::write(fd_, out_.data() + done, static_cast<size_t>(out_len_ - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                break;
            note_error(errno);
            out_len_ = 0;
            return false;
        }
        done += static_cast<int>(n);
    }
    if (done > 0) {
        std::memmove(out_.data(), out_.data() + done, static_cast<size_t>(out_len_ - done));
        out_len_ -= done;
    }
    return true;
}

port_wait_t TPosixSerialPort::wait_readable(int timeout_ms)
{
    if (hung_up_)
        return port_wait_t::hangup;
    pollfd p{fd_, POLLIN, 0};
    if (out_len_ > 0)
        p.events |= POLLOUT;
    const int n = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
    if (n < 0)
        return port_wait_t::timeout;   // EINTR: the caller checks its deadline and waits again
    if (n == 0)
        return port_wait_t::timeout;
    if (p.revents & hangup_events) {
        if (!(p.revents & POLLIN)) {
            hung_up_ = true;
            last_error_ = EIO;
            return port_wait_t::hangup;
        }
        // A hung-up terminal stays readable for good; let the caller take
        // what is left and count the port as gone once a read comes back empty.
        hangup_pending_ = true;
    }
    if (p.revents & POLLIN)
        return port_wait_t::readable;
    if (p.revents & POLLOUT) {
        if (!flush_output() && hung_up_)
            return port_wait_t::hangup;
    }
    // Output went out; no input yet. The caller waits again for the time left.
    return port_wait_t::timeout;
}

void TPosixSerialPort::note_error(int error)
{
    last_error_ = error;
    if (is_hangup_error(error))
        hung_up_ = true;
}
