// The connection test against a real broker (Debian's mosquitto, started by
// the test): what it answers for good and bad logins, for nothing listening,
// a silent listener and an unknown host, and with TLS for the right and a
// wrong authority, a certificate for another host and client certificates.

#include "publish/broker_probe.h"

#include "support/test_broker.h"

#include <QString>

#include <gtest/gtest.h>

#include <mosquitto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Generous for a loaded machine; a refusal or an answer comes far sooner.
constexpr std::chrono::milliseconds TIMEOUT = 10s;

const char* outcome_name(probe_outcome_t o)
{
    switch (o) {
    case probe_outcome_t::connected: return "connected";
    case probe_outcome_t::bad_login: return "bad_login";
    case probe_outcome_t::not_authorised: return "not_authorised";
    case probe_outcome_t::no_answer: return "no_answer";
    case probe_outcome_t::refused: return "refused";
    case probe_outcome_t::not_tls: return "not_tls";
    case probe_outcome_t::host_not_found: return "host_not_found";
    case probe_outcome_t::cert_not_trusted: return "cert_not_trusted";
    case probe_outcome_t::failed: return "failed";
    }
    return "?";
}

t_publish_settings settings_for(int port)
{
    t_publish_settings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.client_id = QStringLiteral("quil-probe-test");
    return s;
}

#define EXPECT_OUTCOME(result, expected)                                                                     \
    EXPECT_EQ(outcome_name((result).outcome), std::string(outcome_name(expected))) << (result).detail.toStdString()

TEST(BrokerProbe, AnAnonymousBrokerTakesTheConnection)
{
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    const t_probe_result r = probe_broker(settings_for(broker.port()), TIMEOUT);
    EXPECT_OUTCOME(r, probe_outcome_t::connected);
    // The broker saw the test's own client id.
    EXPECT_TRUE(broker.log().contains(QStringLiteral(" as quil-probe-test-test"))) << broker.log().toStdString();
}

// A logger connected as the configured client id keeps its connection: the
// test connects under an id of its own (a broker drops the older of two
// clients with one id).
TEST(BrokerProbe, ARunningLoggerIsNotDisconnectedByATest)
{
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    const t_publish_settings s = settings_for(broker.port());

    mosquitto_lib_init();
    bool accepted = false;
    mosquitto* logger = mosquitto_new("quil-probe-test", true, &accepted);
    ASSERT_NE(logger, nullptr);
    mosquitto_connect_callback_set(logger, [](mosquitto*, void* flag, int code) {
        *static_cast<bool*>(flag) = code == 0;
    });
    ASSERT_EQ(mosquitto_connect(logger, "127.0.0.1", broker.port(), 60), MOSQ_ERR_SUCCESS);
    for (int i = 0; i < 100 && !accepted; ++i)
        ASSERT_EQ(mosquitto_loop(logger, 100, 1), MOSQ_ERR_SUCCESS);
    ASSERT_TRUE(accepted);

    EXPECT_OUTCOME(probe_broker(s, TIMEOUT), probe_outcome_t::connected);
    EXPECT_FALSE(broker.log().contains(QStringLiteral("already connected"))) << broker.log().toStdString();
    EXPECT_EQ(mosquitto_loop(logger, 200, 1), MOSQ_ERR_SUCCESS);
    mosquitto_disconnect(logger);
    mosquitto_destroy(logger);

    EXPECT_EQ(probe_client_id(s), QStringLiteral("quil-probe-test-test"));
    EXPECT_EQ(probe_client_id(t_publish_settings{}), default_client_id() + QStringLiteral("-test"));
}

// Debian's broker answers a wrong user name or password, like a missing
// one, with "not authorised" (CONNACK 5), in every protocol version.
TEST(BrokerProbe, ARealBrokerRefusesBadLoginsAsNotAuthorised)
{
    test_broker broker(password_broker(QStringLiteral("line3"), QStringLiteral("s3cret pass")));
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();

    const struct {
        const char* user;
        const char* password;
        probe_outcome_t expected;
    } cases[] = {
        {"line3", "s3cret pass", probe_outcome_t::connected},
        {"line3", "wrong", probe_outcome_t::not_authorised},
        {"nobody", "s3cret pass", probe_outcome_t::not_authorised},
        {"", "", probe_outcome_t::not_authorised},   // anonymous, not allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        t_publish_settings s = settings_for(broker.port());
        s.user = QString::fromLatin1(c.user);
        s.password = QString::fromLatin1(c.password);
        EXPECT_OUTCOME(probe_broker(s, TIMEOUT), c.expected);
    }
}

// A listening socket on the loopback address whose connections `serve`
// handles on a thread of their own until the server goes.
class loopback_server {
public:
    explicit loopback_server(std::function<void(int listening)> serve)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        server_ = std::thread([this, serve = std::move(serve)] { serve(fd_); });
    }
    ~loopback_server()
    {
        ::shutdown(fd_, SHUT_RDWR);
        if (server_.joinable())
            server_.join();
        ::close(fd_);
    }
    loopback_server(const loopback_server&) = delete;
    loopback_server& operator=(const loopback_server&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread server_;
};

// Other brokers tell a bad login (CONNACK 4) from a refusal of a known user
// (5): a broker stand-in that answers every CONNECT with one return code.
class connack_server : public loopback_server {
public:
    explicit connack_server(uint8_t code)
        : loopback_server([code](int listening) {
            const int client = ::accept(listening, nullptr, nullptr);
            if (client < 0)
                return;
            char connect[256];
            if (::read(client, connect, sizeof connect) > 0 && connect[0] == 0x10) {   // CONNECT
                const char connack[] = {0x20, 0x02, 0x00, char(code)};
                (void)!::write(client, connack, sizeof connack);
            }
            char rest[256];
            while (::read(client, rest, sizeof rest) > 0) {
            }
            ::close(client);
        })
    {
    }
};

TEST(BrokerProbe, ReturnCodesOfTheBrokerAreToldApart)
{
    const struct {
        uint8_t code;
        probe_outcome_t expected;
    } cases[] = {
        {0, probe_outcome_t::connected},        {1, probe_outcome_t::failed},
        {2, probe_outcome_t::failed},           {3, probe_outcome_t::failed},
        {4, probe_outcome_t::bad_login},        {5, probe_outcome_t::not_authorised},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        connack_server server(c.code);
        ASSERT_NE(server.port(), 0);
        t_publish_settings s = settings_for(server.port());
        s.user = QStringLiteral("line3");
        s.password = QStringLiteral("pw");
        const t_probe_result r = probe_broker(s, TIMEOUT);
        EXPECT_OUTCOME(r, c.expected);
        if (c.expected == probe_outcome_t::failed) {
            EXPECT_FALSE(r.detail.isEmpty());
        }
    }
}

// The host answers with a refusal: something else than silence.
TEST(BrokerProbe, NothingListeningIsARefusal)
{
    const t_probe_result r = probe_broker(settings_for(test_broker::free_port()), TIMEOUT);
    EXPECT_OUTCOME(r, probe_outcome_t::refused);
    EXPECT_FALSE(r.detail.isEmpty());
}

// A listener that takes the connection and never answers: the test gives up
// at its timeout and says so.
TEST(BrokerProbe, ASilentListenerIsNoAnswerAtTheTimeout)
{
    silent_listener hung;
    ASSERT_NE(hung.port(), 0);
    const t_probe_result r = probe_broker(settings_for(hung.port()), 1s);
    EXPECT_OUTCOME(r, probe_outcome_t::no_answer);
    EXPECT_EQ(r.detail, qt_error_string(ETIMEDOUT));
}

TEST(BrokerProbe, AnUnknownHostIsHostNotFound)
{
    t_publish_settings s = settings_for(1883);
    s.host = QStringLiteral("no-such-broker.invalid");
    const t_probe_result r = probe_broker(s, TIMEOUT);
    EXPECT_OUTCOME(r, probe_outcome_t::host_not_found);
    EXPECT_FALSE(r.detail.isEmpty());
}

class BrokerProbeTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pki = new test_pki; }
    static void TearDownTestSuite()
    {
        delete pki;
        pki = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(pki->made()) << pki->error().toStdString(); }

    static t_broker_options tls_broker(const QString& cert, const QString& key)
    {
        t_broker_options o;
        o.ca_file = pki->ca();
        o.cert_file = cert;
        o.key_file = key;
        return o;
    }
    static t_publish_settings tls_settings(int port, const QString& ca)
    {
        t_publish_settings s = settings_for(port);
        s.tls = true;
        s.ca_file = ca;
        return s;
    }

    static test_pki* pki;
};
test_pki* BrokerProbeTls::pki = nullptr;

TEST_F(BrokerProbeTls, TheRightAuthorityConnectsAWrongOneIsNotTrusted)
{
    test_broker broker(tls_broker(pki->server_cert(), pki->server_key()));
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    EXPECT_OUTCOME(probe_broker(tls_settings(broker.port(), pki->ca()), TIMEOUT), probe_outcome_t::connected);

    const t_probe_result wrong = probe_broker(tls_settings(broker.port(), pki->other_ca()), TIMEOUT);
    EXPECT_OUTCOME(wrong, probe_outcome_t::cert_not_trusted);
    EXPECT_FALSE(wrong.detail.isEmpty());

    // A name the certificate carries does as well as the address.
    t_publish_settings by_name = tls_settings(broker.port(), pki->ca());
    by_name.host = QStringLiteral("localhost");
    EXPECT_OUTCOME(probe_broker(by_name, TIMEOUT), probe_outcome_t::connected);
}

// The host name is verified: a certificate of the right authority for
// another host is refused.
TEST_F(BrokerProbeTls, ACertificateForAnotherHostIsNotTrusted)
{
    test_broker broker(tls_broker(pki->elsewhere_cert(), pki->elsewhere_key()));
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    EXPECT_OUTCOME(probe_broker(tls_settings(broker.port(), pki->ca()), TIMEOUT), probe_outcome_t::cert_not_trusted);
}

TEST_F(BrokerProbeTls, TlsToAPlainListenerIsToldAsAPortWithoutTls)
{
    test_broker broker;
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    const t_probe_result r = probe_broker(tls_settings(broker.port(), pki->ca()), TIMEOUT);
    EXPECT_OUTCOME(r, probe_outcome_t::not_tls);
    EXPECT_FALSE(r.detail.isEmpty());
}

// A server that takes each connection and hangs up on it with a reset, after
// reading what the client sent first or before: a plain port answering a TLS
// greeting, however the two sides' timing falls.
class hang_up_server : public loopback_server {
public:
    explicit hang_up_server(bool read_first)
        : loopback_server([read_first](int listening) {
            for (;;) {
                const int client = ::accept(listening, nullptr, nullptr);
                if (client < 0)
                    return;
                char hello[64];
                if (read_first)
                    (void)!::read(client, hello, sizeof hello);
                const linger reset{1, 0};
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(client);
            }
        })
    {
    }
};

// Taken and then reset is no refusal: something listens at the port, and a
// TLS greeting it hangs up on says the port speaks no TLS.
TEST_F(BrokerProbeTls, APortThatHangsUpOnTheGreetingIsNoRefusal)
{
    for (const bool read_first : {true, false}) {
        SCOPED_TRACE(read_first ? "reset after reading the greeting" : "reset before reading it");
        hang_up_server server(read_first);
        ASSERT_NE(server.port(), 0);
        for (int i = 0; i < 10; ++i)
            EXPECT_OUTCOME(probe_broker(tls_settings(server.port(), pki->ca()), TIMEOUT), probe_outcome_t::not_tls);
    }
}

TEST_F(BrokerProbeTls, ABrokerThatWantsAClientCertificateTakesOne)
{
    t_broker_options o = tls_broker(pki->server_cert(), pki->server_key());
    o.require_certificate = true;
    test_broker broker(o);
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();

    t_publish_settings s = tls_settings(broker.port(), pki->ca());
    EXPECT_NE(probe_broker(s, TIMEOUT).outcome, probe_outcome_t::connected);
    s.cert_file = pki->client_cert();
    s.key_file = pki->client_key();
    EXPECT_OUTCOME(probe_broker(s, TIMEOUT), probe_outcome_t::connected);
}

// A host name of several addresses (as localhost is ::1 and 127.0.0.1 on
// Debian) with the broker on the last: each is tried in the resolver's
// order, and with TLS the certificate is checked against the host name,
// not against the address dialled.
TEST_F(BrokerProbeTls, EveryAddressOfTheHostIsTriedAndTheNameIsVerified)
{
    test_broker broker(tls_broker(pki->server_cert(), pki->server_key()));
    ASSERT_TRUE(broker.running()) << broker.error().toStdString();
    test_broker elsewhere(tls_broker(pki->elsewhere_cert(), pki->elsewhere_key()));
    ASSERT_TRUE(elsewhere.running()) << elsewhere.error().toStdString();
    test_broker plain;
    ASSERT_TRUE(plain.running()) << plain.error().toStdString();
    const host_resolver several = [](const QString&, int) {
        return t_host_addresses{{"::1", "127.0.0.2", "127.0.0.1"}, 0};
    };
    const struct {
        const char* host;
        int port;
        bool tls;
        probe_outcome_t expected;
    } cases[] = {
        {"broker.plant.test", plain.port(), false, probe_outcome_t::connected},
        {"localhost", broker.port(), true, probe_outcome_t::connected},
        // The certificate names localhost and 127.0.0.1, not this name.
        {"elsewhere.invalid", broker.port(), true, probe_outcome_t::cert_not_trusted},
        // Dialled at 127.0.0.1, which this certificate does not name.
        {"elsewhere.invalid", elsewhere.port(), true, probe_outcome_t::connected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        t_publish_settings s = c.tls ? tls_settings(c.port, pki->ca()) : settings_for(c.port);
        s.host = QString::fromLatin1(c.host);
        EXPECT_OUTCOME(probe_broker(s, TIMEOUT, several), c.expected);
    }
    // Nothing listening on any address: each refuses, which is an answer of
    // the host, told in the time given.
    const auto start = std::chrono::steady_clock::now();
    t_publish_settings nowhere = settings_for(test_broker::free_port());
    EXPECT_OUTCOME(probe_broker(nowhere, TIMEOUT, several), probe_outcome_t::refused);
    EXPECT_LT(std::chrono::steady_clock::now() - start, TIMEOUT + 1s);
}

TEST(BrokerProbeSettings, FilesThatCannotBeReadAreNamed)
{
    t_publish_settings s = settings_for(1883);
    s.tls = true;
    s.ca_file = QStringLiteral("/nonexistent/ca.pem");
    const t_probe_result r = probe_broker(s, TIMEOUT);
    EXPECT_OUTCOME(r, probe_outcome_t::failed);
    EXPECT_TRUE(r.detail.contains(s.ca_file)) << r.detail.toStdString();
}

TEST(BrokerProbeSettings, BrokerAddressesAreHostColonPort)
{
    t_publish_settings s;
    s.host = QStringLiteral("broker.plant");
    s.port = 8883;
    EXPECT_EQ(broker_address(s), QStringLiteral("broker.plant:8883"));
    s.host = QStringLiteral("::1");
    EXPECT_EQ(broker_address(s), QStringLiteral("[::1]:8883"));
}

} // namespace
