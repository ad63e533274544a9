/*
 * Runs local helpers for MQTT tests. test_pki builds a throwaway CA and certificates with openssl
 * shell commands. test_broker writes a mosquitto configuration, starts the broker on a free
 * loopback port, and waits until it accepts connections; it also offers stop, crash, freeze and
 * thaw. silent_listener is a port that takes connections and never answers. mqtt311_front and
 * resetting_front are single-connection proxies, each run on its own thread around a poll loop.
 * Their destructors write one byte to a wake pipe so the loop returns before the thread is joined.
 */
#include "support/test_broker.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto READY_TIMEOUT = 10s;
// A persistent broker writes its file before it exits, so stopping needs more time.
constexpr auto STOP_TIMEOUT = 10s;   // with persistence it writes its file first
// Each try takes a new port, because another program may take the free port first.
constexpr int START_TRIES = 5;   // another program may take the free port first
constexpr const char* MOSQUITTO = "/usr/sbin/mosquitto";

QString shell_quoted(const QString& text)
{
    // Each quote becomes close-quote, escaped quote, open-quote: it's becomes 'it'\''s'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

bool write_text(const QString& path, const QString& text)
{
    QFile file(path);
    // Empty text writes 0 bytes and still counts as success; only a failed open or a write of -1
    // fails.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// A blocking connect to the loopback address; success only shows that something listens on the
// port.
bool accepts_connections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

QString user_name()
{
    const passwd* pw = ::getpwuid(::getuid());
    // Falls back to "root" when the user id has no passwd entry.
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

} // namespace

// ---- certificates

test_pki::test_pki()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    // Unencrypted P-256 keys (-nodes), used by every certificate below.
    const QString ec = QStringLiteral("-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes");
    // A self-signed CA, valid for two days, written as <name>.key and <name>.crt in the folder.
    const auto ca = [&](const char* name, const char* cn) {
        return run(QStringLiteral("openssl req -x509 %1 -keyout %2.key -out %2.crt -days 2 -subj '/CN=%3'")
                       .arg(ec, QLatin1String(name), QLatin1String(cn)));
    };
    // Writes the extension file, makes a request, and has ca sign it, never other_ca. The first
    // failing step ends the chain.
    const auto leaf = [&](const char* name, const char* cn, const char* extension) {
        return write_text(path(name) + QStringLiteral(".ext"), QLatin1String(extension) + u'\n')
            && run(QStringLiteral("openssl req %1 -keyout %2.key -out %2.csr -subj '/CN=%3'")
                       .arg(ec, QLatin1String(name), QLatin1String(cn)))
            && run(QStringLiteral("openssl x509 -req -in %1.csr -CA ca.crt -CAkey ca.key -CAcreateserial "
                                  "-out %1.crt -days 2 -extfile %1.ext")
                       .arg(QLatin1String(name)));
    };
    (void)(ca("ca", "Quil test CA") && ca("other_ca", "Other test CA")
           && leaf("server", "127.0.0.1", "subjectAltName=IP:127.0.0.1,DNS:localhost")
           && leaf("elsewhere", "elsewhere.invalid", "subjectAltName=DNS:elsewhere.invalid")
           && leaf("client", "quil-client", "extendedKeyUsage=clientAuth"));
}

bool test_pki::run(const QString& command)
{
    const QString log = path("openssl.log");
    // Every command runs inside the folder, with its output added to the one log.
    const QString line = QStringLiteral("cd %1 && %2 >>%3 2>&1").arg(shell_quoted(dir_.path()), command, shell_quoted(log));
    if (std::system(line.toLocal8Bit().constData()) == 0)
        return true;
    QFile file(log);
    // The error holds the failing command and the whole log, including the output of earlier
    // commands that succeeded.
    error_ = command + QStringLiteral(" failed: ")
        + (file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString());
    return false;
}

// ---- broker

t_broker_options persistent_broker()
{
    t_broker_options options;
    options.persistence = true;
    return options;
}

t_broker_options password_broker(const QString& user, const QString& password)
{
    t_broker_options options;
    options.anonymous = false;
    options.user = user;
    options.password = password;
    return options;
}

bool test_broker::available()
{
    return QFile::exists(QLatin1String(MOSQUITTO));
}

// Binds port 0 so the kernel picks a port, reads it back and closes the socket. The port is only
// free at that moment; 0 means the socket step failed.
int test_broker::free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

test_broker::test_broker(const t_broker_options& options)
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    if (!options.user.isEmpty()) {
        const QString passwd = dir_.filePath(QStringLiteral("passwd"));
        // -c creates the password file and -b takes the password from the command line.
        const QString command = QStringLiteral("mosquitto_passwd -c -b %1 %2 %3 >/dev/null 2>&1")
                                    .arg(shell_quoted(passwd), shell_quoted(options.user), shell_quoted(options.password));
        if (std::system(command.toLocal8Bit().constData()) != 0) {
            error_ = QStringLiteral("mosquitto_passwd failed");
            return;
        }
        ::chmod(QFile::encodeName(passwd).constData(), 0600);
    }
    // Stops as soon as running() reports true. A configuration that cannot be written ends the
    // attempts with its error kept; error_ is cleared only before a new start.
    for (int attempt = 0; attempt < START_TRIES && !running(); ++attempt) {
        port_ = free_port();
        if (!write_configuration(options))
            return;
        error_.clear();
        start();
    }
}

test_broker::~test_broker()
{
    stop();
}

QString test_broker::log() const
{
    // Empty when the broker has not written its log yet.
    QFile file(dir_.filePath(QStringLiteral("broker.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

bool test_broker::write_configuration(const t_broker_options& options)
{
    // The listener binds to the loopback address only.
    QString conf = QStringLiteral("listener %1 127.0.0.1\n").arg(port_);
    conf += QStringLiteral("allow_anonymous %1\n").arg(options.anonymous ? "true" : "false");
    if (!options.user.isEmpty())
        conf += QStringLiteral("password_file %1\n").arg(dir_.filePath(QStringLiteral("passwd")));
    // The TLS lines are written only when cert_file is set; ca_file and key_file are then taken as
    // given.
    if (!options.cert_file.isEmpty()) {
        conf += QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\n").arg(options.ca_file, options.cert_file, options.key_file);
        if (options.require_certificate)
            conf += QStringLiteral("require_certificate true\n");
    }
    // A limit of zero or less leaves the broker's default in place.
    if (options.message_size_limit > 0)
        conf += QStringLiteral("message_size_limit %1\n").arg(options.message_size_limit);
    if (options.max_packet_size > 0)
        conf += QStringLiteral("max_packet_size %1\n").arg(options.max_packet_size);
    if (!options.acl.isEmpty()) {
        const QString acl_path = dir_.filePath(QStringLiteral("acl"));
        if (!write_text(acl_path, options.acl)) {
            error_ = QStringLiteral("cannot write ") + acl_path;
            return false;
        }
        conf += QStringLiteral("acl_file %1\n").arg(acl_path);
    }
    if (options.persistence)
        conf += QStringLiteral("persistence true\npersistence_location %1/\n").arg(dir_.path());
    else
        conf += QStringLiteral("persistence false\n");
    if (options.queue_qos0)
        conf += QStringLiteral("queue_qos0_messages true\n");
    // No limit on what waits for a subscriber that is away, nor on what is
    // in flight: a test counts every message.
    conf += QStringLiteral("max_queued_messages 0\nmax_inflight_messages 0\n");
    conf += QStringLiteral("log_dest file %1\n").arg(dir_.filePath(QStringLiteral("broker.log")));
    conf += QStringLiteral("log_type all\n");
    // Run as root, the broker would change to the user "mosquitto", which
    // cannot read this folder.
    conf += QStringLiteral("user %1\n").arg(user_name());
    const QString conf_path = dir_.filePath(QStringLiteral("mosquitto.conf"));
    if (!write_text(conf_path, conf)) {
        error_ = QStringLiteral("cannot write ") + conf_path;
        return false;
    }
    return true;
}

bool test_broker::start()
{
    if (running())
        return true;
    // port_ stays 0 until the constructor's loop assigns it, and also when free_port could not
    // open a socket.
    if (port_ == 0)
        return false;   // never configured: error() says why
    std::string exe = MOSQUITTO;
    std::string flag = "-c";
    std::string conf_arg = QFile::encodeName(dir_.filePath(QStringLiteral("mosquitto.conf"))).toStdString();
    // Its own complaints (run as root) go with its log, not the test's output.
    const std::string out = QFile::encodeName(dir_.filePath(QStringLiteral("broker.out"))).toStdString();
    // posix_spawn needs mutable char pointers, hence the string copies.
    char* argv[] = {exe.data(), flag.data(), conf_arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout is opened on broker.out first, then stderr is duplicated onto it, so both go to the
    // same file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawn returns its error number instead of setting errno.
    const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        error_ = QStringLiteral("cannot start %1: %2").arg(QLatin1String(MOSQUITTO), qt_error_string(rc));
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + READY_TIMEOUT;
    // Every 20 ms: a child that has already exited is reaped and reported with its log; a port
    // that accepts connections means the broker is ready.
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = QStringLiteral("mosquitto ended: ") + log();
            return false;
        }
        if (accepts_connections(port_))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    error_ = QStringLiteral("mosquitto does not listen on port %1: ").arg(port_) + log();
    // A broker that never listened is stopped here, so the object does not keep a stray process.
    stop();
    return false;
}

void test_broker::stop()
{
    // After a stop or crash pid_ is -1, so a repeated call does nothing.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + STOP_TIMEOUT;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        // An error other than EINTR, such as the child already being reaped, also ends the wait.
        if (r == pid_ || (r < 0 && errno != EINTR))
            break;
        // After STOP_TIMEOUT the broker gets SIGKILL and a blocking wait.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    pid_ = -1;
}

void test_broker::freeze()
{
    // SIGSTOP keeps the broker's sockets open, but it answers nothing until thaw().
    if (pid_ > 0)
        ::kill(pid_, SIGSTOP);
}

void test_broker::thaw()
{
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

void test_broker::crash()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // The blocking wait is repeated only when a signal interrupts it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::vector<long long> test_broker::connection_times() const
{
    std::vector<long long> times;
    for (const QString& line : log().split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        // Takes the number before the first colon of each "New connection from" line; text that is
        // not a number gives 0.
        if (colon > 0 && line.mid(colon).startsWith(QStringLiteral(": New connection from ")))
            times.push_back(line.left(colon).toLongLong());
    }
    return times;
}

// ---- silent listener

silent_listener::silent_listener()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Listens on a kernel-chosen loopback port with a backlog of 4 and never calls accept, so
    // connections complete in the kernel but get no answer. port_ is set only when every step
    // succeeds.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0
        && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port_ = ntohs(addr.sin_port);
}

silent_listener::~silent_listener()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// ---- MQTT 3.1.1 front

namespace {

int connect_loopback(int port)
{
    // Returns the connected descriptor, or -1 with no descriptor left open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

mqtt311_front::mqtt311_front(int broker_port) : broker_port_(broker_port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // port_ is set and the thread started only when the socket, the wake pipe, bind, listen and
    // getsockname all succeed.
    if (fd_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

mqtt311_front::~mqtt311_front()
{
    // One byte in the wake pipe makes serve's poll return and its loop end. The join has to come
    // before the descriptors are closed, which the thread still uses.
    if (wake_[1] >= 0)
        (void)!::write(wake_[1], "x", 1);
    if (thread_.joinable())
        thread_.join();
    for (int fd : {fd_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

// One connection at a time: a client, and its broker connection once the
// client's CONNECT was let through.
void mqtt311_front::serve()
{
    int client = -1;
    int broker = -1;
    const auto close_both = [&] {
        for (int* fd : {&client, &broker})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    };
    for (;;) {
        // While there is no client, slot 1 watches the listening socket; the broker's slot is
        // passed to poll only while it is connected.
        pollfd p[3] = {{wake_[0], POLLIN, 0}, {client < 0 ? fd_ : client, POLLIN, 0}, {broker, POLLIN, 0}};
        if (::poll(p, broker >= 0 ? 3 : 2, -1) < 0 && errno != EINTR)
            break;
        // Any event on the wake pipe ends the loop.
        if (p[0].revents)
            break;
        // Only one client at a time: further connections wait in the listen backlog until this one
        // closes.
        if (client < 0) {
            if (p[1].revents & POLLIN)
                client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            continue;
        }
        char buffer[65536];
        // Client data is handled first; broker data that arrives in the same round waits for the
        // next poll.
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) {
                close_both();
                continue;
            }
            if (broker < 0) {
                // The CONNECT: 0x10, remaining length, "\0\4MQTT", level.
                size_t at = 1;
                // Skips the bytes of the remaining length that have the continuation bit set; at
                // ends on the last length byte.
                while (at < size_t(n) && (uint8_t(buffer[at]) & 0x80))
                    ++at;
                // After the last length byte come the two-byte name length and "MQTT", so the
                // level is 7 bytes on. For 10 2C 00 04 'M' 'Q' 'T' 'T' 05, at is 1 and the level
                // sits at offset 8.
                const size_t level = at + 7;
                // Protocol level 5 is MQTT 5. It gets an MQTT 3.1.1 CONNACK with return code 1
                // (unacceptable protocol version) and never reaches the broker.
                if (level < size_t(n) && buffer[level] == 5) {
                    const char connack[] = {0x20, 0x02, 0x00, 0x01};
                    (void)!::write(client, connack, sizeof connack);
                    ++refused_;
                    close_both();
                    continue;
                }
                // Any other level gets a broker connection, and this first read is forwarded like
                // all the following ones.
                broker = connect_loopback(broker_port_);
                if (broker < 0) {
                    close_both();
                    continue;
                }
            }
            // A short write to either side closes both connections.
            if (::write(broker, buffer, size_t(n)) != n)
                close_both();
            continue;
        }
        if (broker >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(broker, buffer, sizeof buffer);
            if (n <= 0 || ::write(client, buffer, size_t(n)) != n)
                close_both();
        }
    }
    close_both();
}

namespace {

// The length of the MQTT packet at the start of `bytes`, 0 while incomplete.
size_t packet_length(const std::string& bytes, size_t* header = nullptr)
{
    // The remaining length is read as up to four 7-bit groups, lowest first. For 30 C1 02, it is
    // 0x41 + (2 << 7) = 321 with a 3-byte header, so the packet is 324 bytes long once that many
    // bytes are there. A length field still unfinished after four bytes also gives 0.
    size_t remaining = 0;
    for (size_t i = 1; i < bytes.size() && i <= 4; ++i) {
        remaining |= size_t(uint8_t(bytes[i]) & 0x7f) << (7 * (i - 1));
        if (!(uint8_t(bytes[i]) & 0x80)) {
            if (header)
                *header = i + 1;
            return bytes.size() >= i + 1 + remaining ? i + 1 + remaining : 0;
        }
    }
    return 0;
}

}

// Same setup as mqtt311_front: port_ is set and the thread started only when every socket step
// succeeds.
resetting_front::resetting_front(int broker_port) : broker_port_(broker_port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

resetting_front::~resetting_front()
{
    // The wake byte ends serve's loop; the join comes before the descriptors are closed.
    if (wake_[1] >= 0)
        (void)!::write(wake_[1], "x", 1);
    if (thread_.joinable())
        thread_.join();
    for (int fd : {fd_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

// One connection at a time. The client's bytes pass at once; the broker's
// pass a whole packet at a time, so that a refusal for size (PUBACK 0x95)
// is seen before it is passed.
void resetting_front::serve()
{
    int client = -1;
    int broker = -1;
    std::string from_client;   // the start of a packet not yet whole
    std::string from_broker;
    uint64_t client_bytes = 0;   // sent by the client on this connection
    std::map<uint16_t, uint64_t> publish_end;   // QoS 1 PUBLISH id -> where it ended in the client's bytes
    // Also clears the buffers and counters, so the next client starts from zero.
    const auto close_both = [&](bool reset) {
        if (reset && client >= 0) {
            // SO_LINGER with a zero timeout makes close() send a reset instead of an orderly end.
            const linger at_once{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
        }
        for (int* fd : {&client, &broker})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        from_client.clear();
        from_broker.clear();
        client_bytes = 0;
        publish_end.clear();
    };
    for (;;) {
        pollfd p[3] = {{wake_[0], POLLIN, 0}, {client < 0 ? fd_ : client, POLLIN, 0}, {broker, POLLIN, 0}};
        if (::poll(p, broker >= 0 ? 3 : 2, -1) < 0 && errno != EINTR)
            break;
        if (p[0].revents)
            break;
        if (client < 0) {
            if (p[1].revents & POLLIN) {
                client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                // The broker connection is opened as soon as a client is accepted; if it fails,
                // the client is closed again.
                broker = client >= 0 ? connect_loopback(broker_port_) : -1;
                if (broker < 0)
                    close_both(false);
            }
            continue;
        }
        char buffer[65536];
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            // The client's bytes are forwarded before they are parsed, so the parsing below never
            // delays them.
            if (n <= 0 || ::write(broker, buffer, size_t(n)) != n) {
                close_both(false);
                continue;
            }
            from_client.append(buffer, size_t(n));
            client_bytes += uint64_t(n);
            size_t header = 0;
            while (const size_t length = packet_length(from_client, &header)) {
                const uint8_t type = uint8_t(from_client[0]);
                // A PUBLISH whose QoS bits are not zero: its packet id follows the length-prefixed
                // topic.
                if ((type & 0xf0) == 0x30 && (type & 0x06) != 0 && header + 2 <= length) {
                    const size_t topic = (size_t(uint8_t(from_client[header])) << 8) | uint8_t(from_client[header + 1]);
                    const size_t id_at = header + 2 + topic;
                    if (id_at + 2 <= length)
                        publish_end[uint16_t((uint8_t(from_client[id_at]) << 8) | uint8_t(from_client[id_at + 1]))] =
                            client_bytes - (from_client.size() - length);
                }
                from_client.erase(0, length);
            }
            continue;
        }
        if (p[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(broker, buffer, sizeof buffer);
            if (n <= 0) {
                close_both(false);
                continue;
            }
            from_broker.append(buffer, size_t(n));
            size_t header = 0;
            while (client >= 0) {
                const size_t length = packet_length(from_broker, &header);
                if (length == 0)
                    break;
                // A PUBACK whose reason code, right after the packet id, is 0x95.
                if ((uint8_t(from_broker[0]) & 0xf0) == 0x40 && length >= header + 3
                    && uint8_t(from_broker[header + 2]) == 0x95) {
                    const uint16_t id = uint16_t((uint8_t(from_broker[header]) << 8) | uint8_t(from_broker[header + 1]));
                    const auto end = publish_end.find(id);
                    // The reset happens only when the client has sent more bytes after that
                    // PUBLISH. Broker packets still buffered are dropped with the connection.
                    if (end != publish_end.end() && client_bytes > end->second) {
                        ++resets_;
                        close_both(true);
                        break;
                    }
                }
                // Otherwise the whole packet is passed on and taken off the buffer; the loop ends
                // once the client is closed.
                if (::write(client, from_broker.data(), length) != ssize_t(length)) {
                    close_both(false);
                    break;
                }
                from_broker.erase(0, length);
            }
        }
    }
    close_both(false);
}
