/*
 * Runs a mosquitto broker as a child process for a test, and reads back what it gets with a
 * libmosquitto client. The broker's configuration, password file, persistence and logs live in its
 * temporary folder. The port is chosen once, in the constructor, so stop() and start() reuse it.
 * An error recorded in error_ keeps start() from trying again. The subscriber's network thread
 * appends messages under a mutex, and the test's thread reads them through messages() and
 * wait_for().
 */
#include "support/mosquitto_broker.h"

#include <mosquitto.h>

#include <QFile>
#include <QProcess>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr const char* BROKER = "/usr/sbin/mosquitto";

// Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back. The
// socket is closed at once, and 0 is returned when binding fails.
int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// True when a TCP connect to the loopback port succeeds, that is, when something listens there.
bool takes_connections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

void init_library()
{
    // A function-local static is initialised only once, even with several threads, so the library
    // is set up on first use only.
    static const int once = mosquitto_lib_init();
    (void)once;
}

}

bool mosquitto_broker::available()
{
    return QFile::exists(QLatin1String(BROKER));
}

mosquitto_broker::mosquitto_broker(const QString& user, const QString& password)
{
    port_ = free_port();
    QString conf = QStringLiteral("listener %1 127.0.0.1\n"
                                  "persistence true\n"
                                  "persistence_location %2/\n"
                                  "log_dest file %2/broker.log\n"
                                  "log_type all\n"
                                  "max_queued_messages 0\n"
                                  "max_inflight_messages 0\n"
                                  // Run as root, it would become the user "mosquitto",
                                  // who cannot write the test's folder.
                                  "user %3\n")
                       .arg(port_)
                       .arg(dir_.path())
                       .arg(QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name));
    if (user.isEmpty()) {
        conf += QStringLiteral("allow_anonymous true\n");
    } else {
        const QString passwords = dir_.filePath(QStringLiteral("passwords"));
        QProcess make;
        // -c creates the file and -b takes the password from the command line. A non-zero exit is
        // recorded, so start() refuses to run.
        make.start(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-c"), QStringLiteral("-b"), passwords, user, password});
        make.waitForFinished(10000);
        if (make.exitCode() != 0)
            error_ = QStringLiteral("mosquitto_passwd failed: ") + QString::fromLocal8Bit(make.readAllStandardError());
        conf += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwords);
    }
    QFile f(dir_.filePath(QStringLiteral("broker.conf")));
    if (f.open(QIODevice::WriteOnly))
        f.write(conf.toUtf8());
}

mosquitto_broker::~mosquitto_broker()
{
    stop();
}

bool mosquitto_broker::start()
{
    // A running broker counts as started. An earlier error is never cleared, so it blocks every
    // later start.
    if (pid_ > 0)
        return true;
    if (!error_.isEmpty())
        return false;
    const QByteArray conf = QFile::encodeName(dir_.filePath(QStringLiteral("broker.conf")));
    pid_ = ::fork();
    if (pid_ == 0) {
        // Its own complaints (run as root) go with its log, not the test's output.
        const QByteArray out = QFile::encodeName(dir_.filePath(QStringLiteral("broker.out")));
        // The child appends, so the output of several starts stays in one file. If exec fails, the
        // child ends with 127.
        const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execl(BROKER, BROKER, "-c", conf.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) {
        error_ = QStringLiteral("cannot start mosquitto");
        return false;
    }
    // Up to 200 tries, 50 ms apart, about 10 s in all. It returns as soon as the port takes
    // connections; a child that has ended is reaped and reported with its log.
    for (int i = 0; i < 200; ++i) {
        if (takes_connections(port_))
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = QStringLiteral("mosquitto ended: ") + log();
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    error_ = QStringLiteral("mosquitto takes no connections on port %1").arg(port_);
    return false;
}

void mosquitto_broker::stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waits up to about 10 s after SIGTERM. If the loop has reaped the broker, the next waitpid
    // returns -1 rather than 0, so only a broker still running gets SIGKILL and a blocking wait.
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) != pid_; ++i)
        std::this_thread::sleep_for(50ms);
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    // Forgetting the pid lets start() run the broker again on the same port.
    pid_ = -1;
}

QString mosquitto_broker::log() const
{
    QFile f(dir_.filePath(QStringLiteral("broker.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

mqtt_subscriber::mqtt_subscriber(int port, const std::string& id, const std::vector<std::string>& topics)
    : topics_(topics)
{
    init_library();
    // Clean session is off, and this object is the callbacks' user data. The reconnect delay is
    // fixed at 1 s and keep-alive at 30 s; connecting and retrying happen on the network thread
    // started by loop_start.
    client_ = mosquitto_new(id.c_str(), false, this);
    mosquitto_connect_callback_set(client_, &mqtt_subscriber::on_connect);
    mosquitto_subscribe_callback_set(client_, &mqtt_subscriber::on_subscribe);
    mosquitto_message_callback_set(client_, &mqtt_subscriber::on_message);
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    mosquitto_connect_async(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
}

mqtt_subscriber::~mqtt_subscriber()
{
    // Disconnects, then stops the network thread (forced) before the client is destroyed.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
}

void mqtt_subscriber::on_connect(mosquitto* m, void* self, int rc)
{
    auto* s = static_cast<mqtt_subscriber*>(self);
    // Subscribing here renews the subscriptions after each reconnect. A refused connection (rc not
    // 0) subscribes to nothing.
    if (rc != 0)
        return;
    for (const std::string& t : s->topics_)
        mosquitto_subscribe(m, nullptr, t.c_str(), 1);
}

void mqtt_subscriber::on_subscribe(mosquitto*, void* self, int, int, const int*)
{
    auto* s = static_cast<mqtt_subscriber*>(self);
    const std::lock_guard lock(s->mutex_);
    // Set by the first acknowledgement, whichever topic it is for.
    s->subscribed_ = true;
}

void mqtt_subscriber::on_message(mosquitto*, void* self, const mosquitto_message* m)
{
    auto* s = static_cast<mqtt_subscriber*>(self);
    const std::lock_guard lock(s->mutex_);
    s->messages_.push_back({m->topic, QByteArray(static_cast<const char*>(m->payload), m->payloadlen), m->retain});
}

bool mqtt_subscriber::wait_subscribed(std::chrono::milliseconds limit)
{
    return wait_for([this](const std::vector<t_mqtt_message>&) { return subscribed_; }, limit);
}

std::vector<t_mqtt_message> mqtt_subscriber::messages() const
{
    const std::lock_guard lock(mutex_);
    return messages_;
}

bool mqtt_subscriber::wait_for(const std::function<bool(const std::vector<t_mqtt_message>&)>& done,
                               std::chrono::milliseconds limit) const
{
    // The predicate is checked under the lock before the deadline, so it runs at least once, even
    // with a zero limit. With 250 ms it runs at about 0, 100, 200 and 300 ms.
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (done(messages_))
                return true;
        }
        if (std::chrono::steady_clock::now() >= give_up)
            return false;
        std::this_thread::sleep_for(100ms);
    }
}
