#pragma once
// A real MQTT broker for a test: Debian's mosquitto, started on a free
// 127.0.0.1 port with a configuration file of its own in a temporary folder
// (no system configuration), and stopped when the object goes away. It can
// be stopped and started again on the same port; with persistence, the
// queued messages of persistent sessions survive that. Also the
// certificates a TLS test needs, made with the openssl tool.

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <atomic>
#include <thread>
#include <vector>

// Certificates made by `openssl` in a temporary folder: a CA, a second CA
// that signed nothing the broker shows, a server certificate of the CA for
// 127.0.0.1 and localhost, one of the CA for another host name only, and a
// client certificate of the CA. Keys are unencrypted PEM files.
class test_pki {
public:
    test_pki();
    bool made() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    QString ca() const { return path("ca.crt"); }
    QString other_ca() const { return path("other_ca.crt"); }
    QString server_cert() const { return path("server.crt"); }
    QString server_key() const { return path("server.key"); }
    QString elsewhere_cert() const { return path("elsewhere.crt"); }
    QString elsewhere_key() const { return path("elsewhere.key"); }
    QString client_cert() const { return path("client.crt"); }
    QString client_key() const { return path("client.key"); }

private:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    bool run(const QString& command);

    QTemporaryDir dir_;
    QString error_;
};

struct t_broker_options {
    bool anonymous = true;    // allow_anonymous
    QString user;             // with password: a password_file made by mosquitto_passwd -b
    QString password;
    // TLS listener when cert_file is given.
    QString ca_file;
    QString cert_file;
    QString key_file;
    bool require_certificate = false;
    // Keeps sessions and queued messages in a file across stop() and start().
    bool persistence = false;
    // QoS 0 messages are queued for persistent sessions too (a Sparkplug
    // host that reconnects after an outage then sees the births sent
    // before it was back).
    bool queue_qos0 = false;
    // The broker drops a PUBLISH whose payload is larger (0: no limit); an
    // MQTT 5 client learns it from the acknowledgement only.
    int message_size_limit = 0;
    // The largest packet it takes, told to MQTT 5 clients at the connection
    // (0: no limit).
    int max_packet_size = 0;
    // Lines of an ACL file ("topic write ..."): without it every client may
    // do everything.
    QString acl;
};

// Sessions and queued messages kept across stop() and start().
t_broker_options persistent_broker();
// Anonymous clients refused; `user` logs in with `password`.
t_broker_options password_broker(const QString& user, const QString& password);

class test_broker {
public:
    // Starts the broker (on another free port when one was taken meanwhile).
    explicit test_broker(const t_broker_options& options = {});
    ~test_broker();
    test_broker(const test_broker&) = delete;
    test_broker& operator=(const test_broker&) = delete;

    // True while the broker runs and, after a start, once it accepted a TCP
    // connection on port() (within 10 s).
    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    // The broker's process (-1 while it is stopped).
    pid_t pid() const { return pid_; }
    // What went wrong when running() is false, with the broker's log.
    const QString& error() const { return error_; }
    // The broker's log so far.
    QString log() const;

    // SIGTERM (it saves its persistence file) and waits for its end.
    void stop();
    // SIGSTOP: it holds its connections but reads and answers nothing.
    void freeze();
    // SIGCONT: a frozen broker goes on.
    void thaw();
    // SIGKILL: what it had not saved is lost, as in a crash (its
    // persistence file stays as the last clean stop saved it).
    void crash();
    // The times (seconds since the epoch, as its log stamps them) at which it
    // accepted a TCP connection.
    std::vector<long long> connection_times() const;
    // Starts it again on the same port; false with error().
    bool start();

    static bool available();
    // A free TCP port of 127.0.0.1 at this moment.
    static int free_port();

private:
    bool write_configuration(const t_broker_options& options);

    QTemporaryDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    QString error_;
};

// A TCP listener on 127.0.0.1 that takes connections and never answers:
// a broker that has hung.
class silent_listener {
public:
    silent_listener();
    ~silent_listener();
    silent_listener(const silent_listener&) = delete;
    silent_listener& operator=(const silent_listener&) = delete;

    int port() const { return port_; }   // 0 when the socket could not be made

private:
    int fd_ = -1;
    int port_ = 0;
};

// A stand-in for a broker of MQTT 3.1.1 only, in front of a test_broker: it
// answers an MQTT 5 CONNECT with 3.1.1's "unacceptable protocol version"
// and passes every other connection through to the broker's port.
class mqtt311_front {
public:
    explicit mqtt311_front(int broker_port);
    ~mqtt311_front();
    mqtt311_front(const mqtt311_front&) = delete;
    mqtt311_front& operator=(const mqtt311_front&) = delete;

    int port() const { return port_; }   // 0 when the socket could not be made
    int refused() const { return refused_; }   // MQTT 5 connections turned away

private:
    void serve();

    int broker_port_;
    int fd_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<int> refused_{0};
    std::thread thread_;
};

// The network in front of a test_broker that refuses large messages and then
// closes the connection (mosquitto 2.0): the refusal reaches the client only
// if the client sent nothing after the refused message. Otherwise the broker
// closes with data unread, TCP resets the connection, and the refusal still
// waiting to be sent is lost with it; this stand-in does so every time.
class resetting_front {
public:
    explicit resetting_front(int broker_port);
    ~resetting_front();
    resetting_front(const resetting_front&) = delete;
    resetting_front& operator=(const resetting_front&) = delete;

    int port() const { return port_; }   // 0 when the socket could not be made
    int resets() const { return resets_; }   // refusals lost to a reset

private:
    void serve();

    int broker_port_;
    int fd_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<int> resets_{0};
    std::thread thread_;
};
