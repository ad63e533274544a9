#include "publish/broker_probe.h"

#include <QFile>
#include <QStringList>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int KEEPALIVE_S = 60;
// The longest single wait of the loop, so the deadline is kept closely.
constexpr milliseconds LOOP_STEP{200};
// The system's authorities when no CA file is given (Debian's hashed folder).
constexpr const char* SYSTEM_CA_PATH = "/etc/ssl/certs";

struct client_deleter {
    void operator()(mosquitto* client) const { mosquitto_destroy(client); }
};
using client_ptr = std::unique_ptr<mosquitto, client_deleter>;

// What the library told one probe through its callbacks.
struct t_probe_state {
    bool answered = false;   // the broker's CONNACK arrived
    int connack_code = -1;
    QStringList errors;      // the library's error lines (the TLS library's reasons)
};

void on_connect(mosquitto*, void* state, int code)
{
    auto* s = static_cast<t_probe_state*>(state);
    s->answered = true;
    s->connack_code = code;
}

void on_log(mosquitto*, void* state, int level, const char* text)
{
    if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
        static_cast<t_probe_state*>(state)->errors << QString::fromUtf8(text);
}

// Pass phrase callback: an encrypted key is refused instead of the TLS
// library asking on the terminal, which would block the worker.
int no_pass_phrase(char*, int, int, void*) { return 0; }

struct ssl_ctx_deleter {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using ssl_ctx_ptr = std::unique_ptr<SSL_CTX, ssl_ctx_deleter>;

bool is_address(const QByteArray& host)
{
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.constData(), buffer) == 1 || ::inet_pton(AF_INET6, host.constData(), buffer) == 1;
}

// The host name a TLS context greets the broker with, kept with the context.
void free_host_name(void*, void* name, CRYPTO_EX_DATA*, int, long, void*) { OPENSSL_free(name); }
int host_name_index()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, free_host_name);
    return index;
}

// The library names the address it dialled in the TLS greeting (SNI); a
// broker behind a name-based TLS front needs the host name there.
void greet_with_host_name(const SSL* ssl, int where, int)
{
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    auto* name = static_cast<const char*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), host_name_index()));
    if (name)
        SSL_set_tlsext_host_name(const_cast<SSL*>(ssl), name);
}

QByteArray file_name(const QString& path) { return QFile::encodeName(path); }

t_probe_result from_connack(int code)
{
    switch (code) {
    case 0:
        return {probe_outcome_t::connected, {}};
    case 4:
        return {probe_outcome_t::bad_login, QString::fromUtf8(mosquitto_connack_string(code))};
    case 5:
        return {probe_outcome_t::not_authorised, QString::fromUtf8(mosquitto_connack_string(code))};
    default:
        return {probe_outcome_t::failed, QString::fromUtf8(mosquitto_connack_string(code))};
    }
}

bool is_no_answer(int err)
{
    return err == ETIMEDOUT || err == EHOSTUNREACH || err == ENETUNREACH
        || err == EHOSTDOWN;
}

// A library error code with the errno of the call that returned it.
t_probe_result from_error(int rc, int err, const t_probe_state& state)
{
    switch (rc) {
    case MOSQ_ERR_EAI:
        // The library hands the resolver's code over in errno.
        return {probe_outcome_t::host_not_found, QString::fromUtf8(gai_strerror(err))};
    case MOSQ_ERR_ERRNO:
        // A refusal is an answer: the host is there, no broker at the port.
        if (err == ECONNREFUSED)
            return {probe_outcome_t::refused, qt_error_string(err)};
        return {is_no_answer(err) ? probe_outcome_t::no_answer : probe_outcome_t::failed, qt_error_string(err)};
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE: {
        const t_tls_failure failure = tls_failure(rc, state.errors);
        const probe_outcome_t outcome = failure.not_trusted ? probe_outcome_t::cert_not_trusted
                                        : failure.not_tls   ? probe_outcome_t::not_tls
                                                            : probe_outcome_t::failed;
        return {outcome, failure.reasons};
    }
    default: {
        QString detail = QString::fromUtf8(mosquitto_strerror(rc));
        if (!state.errors.isEmpty())
            detail += QStringLiteral(" (") + state.errors.join(QStringLiteral("; ")) + u')';
        return {probe_outcome_t::failed, detail};
    }
    }
}

} // namespace

t_tls_failure tls_failure(int rc, const QStringList& library_errors)
{
    const QString reasons = library_errors.join(QStringLiteral("; "));
    // A plain MQTT broker takes the client's hello for a bad packet and
    // hangs up; another plain server answers with text that is no record.
    const bool not_tls = reasons.contains(QLatin1String("unexpected eof while reading"), Qt::CaseInsensitive)
                         || reasons.contains(QLatin1String("wrong version number"), Qt::CaseInsensitive);
    return {reasons.contains(QLatin1String("certificate verify failed"), Qt::CaseInsensitive), not_tls,
            reasons.isEmpty() ? QString::fromUtf8(mosquitto_strerror(rc)) : reasons};
}

QString broker_address(const t_publish_settings& settings)
{
    const QString host = settings.host.contains(u':') ? u'[' + settings.host + u']' : settings.host;
    return host + u':' + QString::number(settings.port);
}

QString probe_client_id(const t_publish_settings& settings)
{
    return (settings.client_id.isEmpty() ? default_client_id() : settings.client_id) + QStringLiteral("-test");
}

void init_client_library()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

bool apply_client_settings(mosquitto* client, const t_publish_settings& s, QString* problem)
{
    const auto refuse = [problem](const QString& text) {
        if (problem)
            *problem = text;
        return false;
    };
    if (!s.user.isEmpty()) {
        const QByteArray user = s.user.toUtf8();
        const QByteArray password = s.password.toUtf8();
        if (mosquitto_username_pw_set(client, user.constData(), s.password.isEmpty() ? nullptr : password.constData())
            != MOSQ_ERR_SUCCESS)
            return refuse(QStringLiteral("the user name is refused by the MQTT library"));
    } else if (!s.password.isEmpty()) {
        return refuse(QStringLiteral("a password needs a user name"));
    }
    if (!s.tls)
        return true;
    // The library checks the certificate against the host it dials, which
    // is an address of the host here: the TLS context is made here, with the
    // host name to verify.
    QStringList unreadable;
    for (const QString* f : {&s.ca_file, &s.cert_file, &s.key_file})
        if (!f->isEmpty() && !QFile(*f).open(QIODevice::ReadOnly))
            unreadable << *f;
    if (!unreadable.isEmpty())
        return refuse(QStringLiteral("cannot read %1").arg(unreadable.join(QStringLiteral(", "))));
    if (s.cert_file.isEmpty() != s.key_file.isEmpty())
        return refuse(QStringLiteral("a client certificate needs its key, and a key its certificate"));
    ssl_ctx_ptr ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx)
        return refuse(QStringLiteral("the TLS library cannot make a context"));
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_default_passwd_cb(ctx.get(), no_pass_phrase);
    const QByteArray ca = file_name(s.ca_file);
    if (SSL_CTX_load_verify_locations(ctx.get(), s.ca_file.isEmpty() ? nullptr : ca.constData(),
                                      s.ca_file.isEmpty() ? SYSTEM_CA_PATH : nullptr)
        != 1)
        return refuse(QStringLiteral("%1 holds no PEM certificate of an authority").arg(s.ca_file));
    if (!s.cert_file.isEmpty()) {
        const QByteArray cert = file_name(s.cert_file);
        const QByteArray key = file_name(s.key_file);
        if (SSL_CTX_use_certificate_chain_file(ctx.get(), cert.constData()) != 1)
            return refuse(QStringLiteral("%1 holds no PEM certificate").arg(s.cert_file));
        if (SSL_CTX_use_PrivateKey_file(ctx.get(), key.constData(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_check_private_key(ctx.get()) != 1)
            return refuse(QStringLiteral("%1 is not the unencrypted PEM key of %2").arg(s.key_file, s.cert_file));
    }
    // The broker's certificate must be signed by a trusted authority and
    // name the host of the settings.
    const QByteArray host = s.host.toUtf8();
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (is_address(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.constData());
    } else {
        X509_VERIFY_PARAM_set1_host(param, host.constData(), 0);
        SSL_CTX_set_ex_data(ctx.get(), host_name_index(), OPENSSL_strdup(host.constData()));
        SSL_CTX_set_info_callback(ctx.get(), greet_with_host_name);
    }
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    mosquitto_int_option(client, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    // The client holds a reference of its own.
    if (mosquitto_void_option(client, MOSQ_OPT_SSL_CTX, ctx.get()) != MOSQ_ERR_SUCCESS)
        return refuse(QStringLiteral("the MQTT library takes no TLS context"));
    return true;
}

int connection_error(mosquitto* client)
{
    const int fd = mosquitto_socket(client);
    if (fd < 0)
        return 0;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0)
        return error;
    // The TLS library's first write may have taken the error already: a
    // socket that is ready but has no peer has failed to connect, or was
    // taken and then reset (a plain port hanging up on a TLS greeting). The
    // segments that came tell the two apart: a refusal is the one reset
    // that answered the connection request.
    pollfd p{fd, POLLOUT, 0};
    sockaddr_storage peer{};
    size = sizeof peer;
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLOUT | POLLERR | POLLHUP))
        && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 && errno == ENOTCONN) {
        tcp_info info{};
        size = sizeof info;
        const bool taken = ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_segs_in > 1;
        return taken ? ECONNRESET : ECONNREFUSED;
    }
    return 0;
}

t_host_addresses resolve_host(const QString& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    t_host_addresses result;
    result.error = ::getaddrinfo(name.constData(), service.constData(), &hints, &found);
    if (result.error != 0)
        return result;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        if (std::find(result.addresses.begin(), result.addresses.end(), text) == result.addresses.end())
            result.addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    if (result.addresses.empty())
        result.error = EAI_NONAME;
    return result;
}

namespace {

// One address of the broker's host.
t_probe_result probe_address(const t_publish_settings& settings, const std::string& address, milliseconds timeout)
{
    t_probe_state state;
    const QByteArray id = probe_client_id(settings).toUtf8();
    client_ptr client(mosquitto_new(id.constData(), true, &state));
    if (!client)
        return {probe_outcome_t::failed, qt_error_string(errno)};
    mosquitto_int_option(client.get(), MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client.get(), on_connect);
    mosquitto_log_callback_set(client.get(), on_log);
    QString problem;
    if (!apply_client_settings(client.get(), settings, &problem))
        return {probe_outcome_t::failed, problem};

    const auto deadline = steady_clock::now() + timeout;
    errno = 0;
    int rc = mosquitto_connect_async(client.get(), address.c_str(), settings.port, KEEPALIVE_S);
    if (rc != MOSQ_ERR_SUCCESS)
        return from_error(rc, errno, state);
    while (!state.answered) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return {probe_outcome_t::no_answer, qt_error_string(ETIMEDOUT)};
        errno = 0;
        rc = mosquitto_loop(client.get(), int(std::min(left, LOOP_STEP).count()), 1);
        const int err = errno;
        if (!state.answered && rc != MOSQ_ERR_SUCCESS)
            return from_error(rc, err, state);
        if (const int refused = state.answered ? 0 : connection_error(client.get())) {
            // A peer that took the connection and closed it at once (a plain
            // port answering a TLS greeting) looks the same here: one more
            // turn lets the TLS library tell what it read.
            errno = 0;
            const int more = mosquitto_loop(client.get(), 50, 1);
            if (!state.answered && (more == MOSQ_ERR_TLS || more == MOSQ_ERR_TLS_HANDSHAKE))
                return from_error(more, errno, state);
            // Hung up on before the TLS library read anything back.
            if (settings.tls && refused == ECONNRESET)
                return {probe_outcome_t::not_tls, qt_error_string(refused)};
            return from_error(MOSQ_ERR_ERRNO, refused, state);
        }
    }
    const t_probe_result result = from_connack(state.connack_code);
    if (result.outcome == probe_outcome_t::connected)
        mosquitto_disconnect(client.get());
    return result;
}

bool broker_answered(const t_probe_result& r)
{
    return r.outcome == probe_outcome_t::connected || r.outcome == probe_outcome_t::bad_login
        || r.outcome == probe_outcome_t::not_authorised;
}

} // namespace

t_probe_result probe_broker(const t_publish_settings& settings, milliseconds timeout, const host_resolver& resolve)
{
    init_client_library();
    {
        // Settings that cannot be used fail before any address is tried.
        client_ptr client(mosquitto_new(nullptr, true, nullptr));
        QString problem;
        if (client && !apply_client_settings(client.get(), settings, &problem))
            return {probe_outcome_t::failed, problem};
    }
    const auto deadline = steady_clock::now() + timeout;
    const t_host_addresses found = resolve ? resolve(settings.host, settings.port) : resolve_host(settings.host, settings.port);
    if (found.error != 0 || found.addresses.empty())
        return {probe_outcome_t::host_not_found, QString::fromUtf8(gai_strerror(found.error ? found.error : EAI_NONAME))};
    // The first answer of a broker ends the test; otherwise the telling
    // failure of an address (TLS, protocol) outranks nothing listening, and
    // a refused connection (the host is there) outranks no answer at all.
    const auto rank = [](probe_outcome_t o) {
        return o == probe_outcome_t::no_answer ? 0 : o == probe_outcome_t::refused ? 1 : 2;
    };
    t_probe_result told;
    bool have_told = false;
    const auto count = found.addresses.size();
    for (size_t i = 0; i < count; ++i) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        const t_probe_result r = probe_address(settings, found.addresses[i], std::max(left / long(count - i), milliseconds(1)));
        if (broker_answered(r))
            return r;
        if (!have_told || rank(r.outcome) > rank(told.outcome)) {
            told = r;
            have_told = true;
        }
    }
    return told;
}
