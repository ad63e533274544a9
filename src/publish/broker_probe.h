#pragma once
// Tries a broker with a set of publishing settings: connects, waits for the
// broker's answer (CONNACK) and disconnects again, and tells what happened.
// The Publishing dialog's "Test connection" runs it with the values shown,
// so an operator learns whether the broker takes them before the logger
// does. Nothing is published.
//
// The probe connects as the settings' client id (or the default one) with
// "-test" appended: a broker drops a client when another one connects with
// its id, and a running logger must not lose its connection to a test.
//
// TLS as the publisher uses it: the CA file (empty: the system's
// authorities), an optional client certificate and key, and the broker's
// certificate must name the host that was dialled (host name verified).
//
// Every address of the host is tried in the resolver's order (a name such
// as localhost may stand for ::1 and 127.0.0.1, and the broker listen on one
// of them only), each with its share of the time left.
//
// Blocking for up to the timeout (plus the name lookup, which the system's
// resolver times itself): run it on a worker thread, never on the window's.

#include "publish/publish_settings.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct mosquitto;

enum class probe_outcome_t {
    connected,         // the broker accepted the connection
    bad_login,         // refused: bad user name or password (MQTT 3.1.1 CONNACK 4)
    not_authorised,    // refused: not authorised (CONNACK 5)
    no_answer,         // nothing answered at host:port in time
    refused,           // the host refused the connection: nothing listens at the port
    host_not_found,    // the host name does not resolve
    cert_not_trusted,  // TLS: the broker's certificate failed verification
    not_tls,           // TLS: the port answered the handshake in plain text or hung up
    failed,            // any other failure: TLS set-up, protocol, the broker's other refusals
};

struct t_probe_result {
    probe_outcome_t outcome = probe_outcome_t::failed;
    // The system's or the library's own words (English, or the C library's
    // language): "Connection refused", "Name or service not known", the
    // TLS library's error. Empty when there is nothing to add.
    QString detail;
};

inline constexpr std::chrono::seconds BROKER_PROBE_TIMEOUT{5};

// "host:port" as the messages name the broker ("[::1]:1883" for an IPv6
// address).
QString broker_address(const t_publish_settings& settings);

// The client id the probe connects as.
QString probe_client_id(const t_publish_settings& settings);

// The addresses of a broker's host as numeric text, in the resolver's
// order, or the resolver's error (a getaddrinfo code).
struct t_host_addresses {
    std::vector<std::string> addresses;
    int error = 0;
};
using host_resolver = std::function<t_host_addresses(const QString& host, int port)>;
// The system's resolver (getaddrinfo, TCP).
t_host_addresses resolve_host(const QString& host, int port);

// Connects to the broker of `settings` and waits up to `timeout` for its
// answer, trying the addresses `resolve` gives (empty: resolve_host).
// Thread-safe: every call has a client of its own.
t_probe_result probe_broker(const t_publish_settings& settings, std::chrono::milliseconds timeout,
                            const host_resolver& resolve = {});

// Sets the MQTT library up, once per process, before its first client.
void init_client_library();

// What the library's error and warning lines of a connection attempt tell
// of a failed TLS handshake (library error MOSQ_ERR_TLS or
// MOSQ_ERR_TLS_HANDSHAKE, `rc`): whether the broker's certificate failed
// verification, and the TLS library's reasons (the library's own words for
// `rc` when it logged none).
struct t_tls_failure {
    bool not_trusted = false;
    // The peer hung up on the handshake or answered it with something that
    // is not TLS: a plain MQTT port.
    bool not_tls = false;
    QString reasons;
};
t_tls_failure tls_failure(int rc, const QStringList& library_errors);

// The error of the client's TCP connection while it is being made
// (ECONNREFUSED), 0 while none: waiting for its TLS handshake the library
// does not notice a refused connection and would wait for the timeout.
int connection_error(mosquitto* client);

// Puts the login and TLS settings on a new client, before it connects: user
// name and password, and with TLS the CA file (or the system's authorities),
// the client certificate and key, and verification of the settings' host
// name, also when the client dials one of its addresses (the name is then
// also the one the TLS greeting asks for). A key file that needs a pass
// phrase is refused rather than asked for on a terminal. False when a
// setting cannot be used (a file that cannot be read); `problem` then says
// which.
bool apply_client_settings(mosquitto* client, const t_publish_settings& settings, QString* problem);
