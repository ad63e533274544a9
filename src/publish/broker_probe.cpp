#include "publish/broker_probe.h"

#include <QFile>
#include <QStringList>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include <netdb.h>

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
    const QByteArray ca = file_name(s.ca_file);
    const QByteArray cert = file_name(s.cert_file);
    const QByteArray key = file_name(s.key_file);
    if (s.ca_file.isEmpty())
        mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    const int rc = mosquitto_tls_set(client, s.ca_file.isEmpty() ? nullptr : ca.constData(),
                                     s.ca_file.isEmpty() ? SYSTEM_CA_PATH : nullptr,
                                     s.cert_file.isEmpty() ? nullptr : cert.constData(),
                                     s.key_file.isEmpty() ? nullptr : key.constData(), no_pass_phrase);
    if (rc != MOSQ_ERR_SUCCESS) {
        // The library checks that it can open each file it was given.
        QStringList files;
        for (const QString* f : {&s.ca_file, &s.cert_file, &s.key_file})
            if (!f->isEmpty() && !QFile(*f).open(QIODevice::ReadOnly))
                files << *f;
        if (!files.isEmpty())
            return refuse(QStringLiteral("cannot read %1").arg(files.join(QStringLiteral(", "))));
        if (s.cert_file.isEmpty() != s.key_file.isEmpty())
            return refuse(QStringLiteral("a client certificate needs its key, and a key its certificate"));
        return refuse(QString::fromUtf8(mosquitto_strerror(rc)));
    }
    // The broker's certificate must be signed by a trusted authority and
    // name the host that was dialled.
    mosquitto_tls_opts_set(client, 1 /* SSL_VERIFY_PEER */, nullptr, nullptr);
    mosquitto_tls_insecure_set(client, false);
    return true;
}

t_probe_result probe_broker(const t_publish_settings& settings, milliseconds timeout)
{
    init_client_library();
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
    const QByteArray host = settings.host.toUtf8();
    errno = 0;
    int rc = mosquitto_connect_async(client.get(), host.constData(), settings.port, KEEPALIVE_S);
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
    }
    const t_probe_result result = from_connack(state.connack_code);
    if (result.outcome == probe_outcome_t::connected)
        mosquitto_disconnect(client.get());
    return result;
}
