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
    // What went wrong when running() is false, with the broker's log.
    const QString& error() const { return error_; }
    // The broker's log so far.
    QString log() const;

    // SIGTERM (it saves its persistence file) and waits for its end.
    void stop();
    // Freezes it (SIGSTOP: a broker that hangs, reading nothing) or lets it
    // go on (SIGCONT).
    void freeze(bool frozen);
    // Kills it at once (SIGKILL): what it received and did not save is lost.
    void kill();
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
