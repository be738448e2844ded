// Groups: TLS as a client against an OpenSSL server on loopback (clear bytes before the
// start and TLS after it, a large echo, a burst read whole, automatic and manual trust, late
// verdicts, the peer leaving mid-handshake, starts that are ignored or wait); TLS as a server for
// an OpenSSL client; settings the socket refuses. Certificates are made by the test.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/security/SecIdentity.h"
#include "platform/urlloading/SSLContext.h"
#include "tests/sdk/push/PXAsyncSocketTestSupport.h"
#include "tests/support/TestCertificates.h"

namespace {

// A few real seconds of patience for the server's blocking calls, so a fault fails the test
// instead of hanging it.
void limitBlockingCalls(int fd) {
    timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
}

// OpenSSL's own peers in these tests write with plain write(): a peer that has gone
// must give them EPIPE, not a SIGPIPE that ends the test binary. Blocked per thread.
void blockSigpipeOnThisThread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The server side of one connection, on a thread of its own: optionally a line in the
// clear ("hello\n" answered by "welcome\n"), then TLS with the test chain, optionally a
// burst of patternBytes, then echoing what arrives until the client closes. With
// cutHandshake it reads the client's first bytes and hangs up instead.
class TLSEchoServer {
public:
    struct Options {
        bool clearGreeting = false;
        bool cutHandshake = false;
        size_t burst = 0;  // bytes sent in one go once the handshake is done
    };
    TLSEchoServer(const LoopbackListener& listener, const TestCertificateChain& chain,
                  Options options)
        : thread_([this, &listener, &chain, options] { serve(listener, chain, options); }) {}
    ~TLSEchoServer() { thread_.join(); }

    // What the server read in the clear, and whether the handshake completed.
    std::string clearBytes() const {
        std::lock_guard lk(m_);
        return clear_;
    }
    bool handshakeDone() const { return handshakeDone_; }

private:
    void serve(const LoopbackListener& listener, const TestCertificateChain& chain,
               Options options) {
        blockSigpipeOnThisThread();
        auto peer = listener.accept();
        if (!peer) return;
        const int fd = peer->fd();
        limitBlockingCalls(fd);
        if (options.clearGreeting) {
            std::string line;
            char c;
            while (line.find('\n') == std::string::npos && ::recv(fd, &c, 1, 0) == 1) line += c;
            {
                std::lock_guard lk(m_);
                clear_ = line;
            }
            ::send(fd, "welcome\n", 8, MSG_NOSIGNAL);
        }
        if (options.cutHandshake) {
            char hello[64];
            ::recv(fd, hello, sizeof hello, 0);
            return;  // peer closes
        }
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, chain.leaf());
        SSL_CTX_use_PrivateKey(ctx, chain.leafKey());
        SSL_CTX_add1_chain_cert(ctx, chain.intermediate());
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            handshakeDone_ = true;
            if (options.burst > 0) {
                const std::string block = patternBytes(options.burst);
                SSL_write(ssl, block.data(), static_cast<int>(block.size()));
            }
            char buffer[16384];
            for (;;) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0 || SSL_write(ssl, buffer, n) != n) break;
            }
        }
        ERR_clear_error();
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }

    mutable std::mutex m_;
    std::string clear_;
    std::atomic<bool> handshakeDone_{false};
    std::thread thread_;
};

Data privateKeyDER(EVP_PKEY* key) {
    unsigned char* bytes = nullptr;
    const int length = i2d_PrivateKey(key, &bytes);
    Data der(bytes, static_cast<size_t>(std::max(length, 0)));
    OPENSSL_free(bytes);
    return der;
}

}  // namespace

class PXAsyncSocketTLSTest : public PXAsyncSocketTestBase {
protected:
    // Connects socket_ to the listener without taking the connection (the server does).
    void connectSocket() {
        socket_ = makeSocket();
        NSError error;
        ASSERT_TRUE(socket_->connectToHost("127.0.0.1", listener_.port(), &error));
        ASSERT_TRUE(waitFor("connect"));
    }
    // The delegate judges the trust against the test root, and answers what it found.
    void trustAgainstTestRoot() { trustAgainstRootOf(chain_); }
    void trustAgainstRootOf(const TestCertificateChain& chain) {
        const Data root = chain.rootDER();
        delegate_->onTrust = [root](const std::shared_ptr<SecTrust>& trust,
                                    std::function<void(bool)> verdict) {
            trust->setAnchorCertificates({SecCertificate::createWithData(root)});
            verdict(trust->evaluateWithError(nullptr));
        };
    }
    PXAsyncSocketTLSSettings manualTrust() const {
        return {{PXAsyncSocketManuallyEvaluateTrust, true}};
    }
    NSError disconnectError() {
        EXPECT_TRUE(waitFor("disconnect"));
        const auto events = delegate_->eventsOf("disconnect");
        return events.empty() || !events[0].error ? NSError() : *events[0].error;
    }
    std::vector<std::string> readBytes() const {
        std::vector<std::string> result;
        for (const SocketEvent& e : delegate_->eventsOf("read")) result.push_back(e.bytes);
        return result;
    }

    TestCertificateChain chain_;
};

// ---- as a client ----

// The write and read queued before startTLS go in the clear, the later ones through TLS;
// a second startTLS is ignored.
TEST_F(PXAsyncSocketTLSTest, ClearBeforeTheStartTLSAfterIt) {
    TLSEchoServer server(listener_, chain_, {.clearGreeting = true});
    connectSocket();
    trustAgainstTestRoot();
    socket_->writeData(Data::fromString("hello\n"), 20, 1);
    socket_->readDataToData(PXAsyncSocket::LFData(), 20, 1);
    socket_->startTLS(manualTrust());
    socket_->startTLS(manualTrust());
    socket_->writeData(Data::fromString("secret"), 20, 2);
    socket_->readDataToLength(6, 20, 2);

    ASSERT_TRUE(waitFor("read", 2));
    EXPECT_EQ(server.clearBytes(), "hello\n");
    EXPECT_EQ(readBytes(), (std::vector<std::string>{"welcome\n", "secret"}));
    EXPECT_TRUE(server.handshakeDone());
    EXPECT_EQ(delegate_->count("secure"), 1u);
    EXPECT_EQ(delegate_->count("trust"), 1u);
    EXPECT_TRUE(socket_->isSecure());
    socket_->disconnect();
}

TEST_F(PXAsyncSocketTLSTest, LargeEchoInPieces) {
    TLSEchoServer server(listener_, chain_, {});
    connectSocket();
    trustAgainstTestRoot();
    socket_->startTLS(manualTrust());
    const std::string bytes = patternBytes(1 << 20);
    for (size_t at = 0; at < bytes.size(); at += 100000) {
        socket_->writeData(Data::fromString(bytes.substr(at, 100000)), 20, 1);
    }
    socket_->readDataToLength(bytes.size(), 20, 2);
    ASSERT_TRUE(waitFor("read"));
    EXPECT_TRUE(readBytes()[0] == bytes);
    EXPECT_EQ(delegate_->count("write"), 11u);
    socket_->disconnect();
}

// A reply the server sends in one burst arrives whole through a single long read, however
// the engine's reads of the descriptor fall against the read source's counts.
TEST_F(PXAsyncSocketTLSTest, BurstArrivesWholeInOneRead) {
    constexpr size_t kLength = 300000;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        delegate_ = std::make_shared<RecordingSocketDelegate>();
        TLSEchoServer server(listener_, chain_, {.burst = kLength});
        connectSocket();
        trustAgainstTestRoot();
        socket_->startTLS(manualTrust());
        socket_->readDataToLength(kLength, 20, 1);
        ASSERT_TRUE(waitFor("read"));
        EXPECT_TRUE(readBytes()[0] == patternBytes(kLength));
        socket_->disconnect();
    }
}

// The test root is nobody's root but the test's: the kit's trust refuses the chain, and
// a delegate holding the root still refuses a certificate that does not name the peer.
TEST_F(PXAsyncSocketTLSTest, UntrustedChainOrWrongNameCloses) {
    {
        SCOPED_TRACE("automatic trust");
        TLSEchoServer server(listener_, chain_, {});
        connectSocket();
        socket_->startTLS();
        const NSError error = disconnectError();
        EXPECT_EQ(error.domain, kCFStreamErrorDomainSSL);
        EXPECT_EQ(error.code, errSSLXCertChainInvalid);
        EXPECT_EQ(delegate_->count("secure"), 0u);
    }
    delegate_ = std::make_shared<RecordingSocketDelegate>();
    {
        SCOPED_TRACE("manual trust, wrong peer name");
        TLSEchoServer server(listener_, chain_, {});
        connectSocket();
        trustAgainstTestRoot();
        auto settings = manualTrust();
        settings[kCFStreamSSLPeerName] = std::string("wrong.example");
        socket_->startTLS(settings);
        const NSError error = disconnectError();
        EXPECT_EQ(error.domain, kCFStreamErrorDomainSSL);
        EXPECT_EQ(error.code, errSSLPeerBadCert);
    }
}

// The name the server's certificate is checked for. An empty kCFStreamSSLPeerName is no
// name; without one it is the host as the caller named it, not the address that name
// resolved to. The delegate judges the trust the socket made, so its verdict shows which
// name was asked for.
TEST_F(PXAsyncSocketTLSTest, HostNameIsCheckedWhenThePeerNameIsEmptyOrMissing) {
    const TestCertificateChain forAnotherHost(
        TestCertificateChain::Options{.names = {"other.example"}});
    const TestCertificateChain forLocalhost(TestCertificateChain::Options{.names = {"localhost"}});
    struct Case {
        const char* name;
        const TestCertificateChain* chain;
        const char* host;
        std::optional<std::string> peerName;
        bool secure;
    };
    const Case cases[] = {
        {"empty name, another host's certificate", &forAnotherHost, "127.0.0.1", "", false},
        {"empty name, connected by name", &forLocalhost, "localhost", "", true},
        {"no name, connected by name", &forLocalhost, "localhost", std::nullopt, true},
        {"no name, connected by address", &forLocalhost, "127.0.0.1", std::nullopt, false},
        {"a name of its own", &forAnotherHost, "127.0.0.1", "other.example", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate_ = std::make_shared<RecordingSocketDelegate>();
        TLSEchoServer server(listener_, *c.chain, {});
        socket_ = makeSocket();
        NSError error;
        ASSERT_TRUE(socket_->connectToHost(c.host, listener_.port(), &error));
        ASSERT_TRUE(waitFor("connect"));
        trustAgainstRootOf(*c.chain);
        auto settings = manualTrust();
        if (c.peerName) settings[kCFStreamSSLPeerName] = *c.peerName;
        socket_->startTLS(settings);
        if (c.secure) {
            EXPECT_TRUE(waitFor("secure"));
            socket_->disconnect();
        } else {
            const NSError closed = disconnectError();
            EXPECT_EQ(closed.domain, kCFStreamErrorDomainSSL);
            EXPECT_EQ(closed.code, errSSLPeerBadCert);
        }
    }
}

// A verdict of an attempt that has since closed (and connected again) counts for nothing.
TEST_F(PXAsyncSocketTLSTest, LateVerdictIsIgnored) {
    std::function<void(bool)> held;
    std::mutex m;
    delegate_->onTrust = [&](const std::shared_ptr<SecTrust>&, std::function<void(bool)> verdict) {
        std::lock_guard lk(m);
        held = std::move(verdict);
    };
    {
        TLSEchoServer server(listener_, chain_, {});
        connectSocket();
        socket_->startTLS(manualTrust());
        ASSERT_TRUE(waitFor("trust"));
        socket_->disconnect();
        ASSERT_TRUE(waitFor("disconnect"));
    }
    NSError error;
    ASSERT_TRUE(socket_->connectToHost("127.0.0.1", listener_.port(), &error));
    auto peer = listener_.accept();
    ASSERT_TRUE(waitFor("connect", 2));
    {
        std::lock_guard lk(m);
        held(true);
        held(true);
    }
    peer->send("plain");
    socket_->readDataWithTimeout(-1, 1);
    ASSERT_TRUE(waitFor("read"));
    EXPECT_EQ(readBytes()[0], "plain");
    EXPECT_EQ(delegate_->count("secure"), 0u);
    EXPECT_EQ(delegate_->count("disconnect"), 1u);
    EXPECT_FALSE(socket_->isSecure());
}

TEST_F(PXAsyncSocketTLSTest, PeerLeavingDuringTheHandshakeGivesClosedAbort) {
    TLSEchoServer server(listener_, chain_, {.cutHandshake = true});
    connectSocket();
    socket_->startTLS(manualTrust());
    const NSError error = disconnectError();
    EXPECT_EQ(error.domain, kCFStreamErrorDomainSSL);
    EXPECT_EQ(error.code, errSSLClosedAbort);
}

// Before connecting there is nothing to start: the bytes then go in the clear.
TEST_F(PXAsyncSocketTLSTest, StartBeforeConnectingIsIgnored) {
    socket_ = makeSocket();
    socket_->startTLS();
    NSError error;
    ASSERT_TRUE(socket_->connectToHost("127.0.0.1", listener_.port(), &error));
    auto peer = listener_.accept();
    ASSERT_TRUE(waitFor("connect"));
    socket_->writeData(Data::fromString("clear"), 20, 1);
    EXPECT_EQ(peer->receive(5), "clear");
    EXPECT_FALSE(socket_->isSecure());
}

// ---- as a server ----

TEST_F(PXAsyncSocketTLSTest, AcceptedSocketServesAnOpenSSLClient) {
    socket_ = makeSocket();
    NSError error;
    ASSERT_TRUE(socket_->acceptOnInterface("127.0.0.1", 0, &error));
    uint16_t port = 0;
    socket_->performBlock([&] { port = socket_->localPort4(); });

    std::string answer;
    bool verified = false;
    const NSTimeInterval wallTime = Clock::wallTime();
    std::thread client([&] {
        blockSigpipeOnThisThread();
        auto peer = dialLoopback("127.0.0.1", port);
        if (!peer) return;
        limitBlockingCalls(peer->fd());
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), chain_.root());
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        // The test's certificates are valid around the kit's (virtual) wall time.
        X509_VERIFY_PARAM_set_time(SSL_CTX_get0_param(ctx), static_cast<time_t>(wallTime));
        SSL* ssl = SSL_new(ctx);
        SSL_set1_host(ssl, "127.0.0.1");
        SSL_set_fd(ssl, peer->fd());
        if (SSL_connect(ssl) == 1) {
            verified = SSL_get_verify_result(ssl) == X509_V_OK;
            SSL_write(ssl, "ping", 4);
            char buffer[4];
            if (SSL_read(ssl, buffer, 4) == 4) answer.assign(buffer, 4);
            SSL_shutdown(ssl);
        }
        ERR_clear_error();
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    });

    struct Joiner {
        std::thread& thread;
        ~Joiner() {
            if (thread.joinable()) thread.join();
        }
    } joiner{client};
    ASSERT_TRUE(waitFor("accept"));
    auto accepted = delegate_->acceptedSockets().at(0);
    auto identity = SecIdentity::create(SecCertificate::createWithData(chain_.leafDER()),
                                        privateKeyDER(chain_.leafKey()));
    ASSERT_TRUE(identity);
    accepted->startTLS({{kCFStreamSSLIsServer, true},
                        {kCFStreamSSLCertificates,
                         std::vector<std::any>{
                             identity, SecCertificate::createWithData(chain_.intermediateDER())}}});
    accepted->readDataToLength(4, 20, 1);
    ASSERT_TRUE(waitFor("read"));
    EXPECT_EQ(readBytes()[0], "ping");
    EXPECT_TRUE(accepted->isSecure());
    accepted->writeData(Data::fromString("pong"), 20, 2);
    ASSERT_TRUE(waitFor("write"));
    client.join();
    EXPECT_TRUE(verified);
    EXPECT_EQ(answer, "pong");
}

// ---- settings ----

TEST_F(PXAsyncSocketTLSTest, SettingsItCannotUseCloseWithCodeEight) {
    struct Case {
        const char* name;
        PXAsyncSocketTLSSettings settings;
        std::string description;
        bool handshakeNeeded = false;  // the failure comes from the server's side
    };
    const Case cases[] = {
        {.name = "stream pair",
         .settings = {{PXAsyncSocketUseCFStreamForTLS, true}},
         .description = "Error in CFStreamCreatePairWithSocket"},
        {.name = "manual trust on a server",
         .settings = {{kCFStreamSSLIsServer, true}, {PXAsyncSocketManuallyEvaluateTrust, true}},
         .description = "Manual trust validation is not supported for server sockets"},
        {.name = "peer name",
         .settings = {{kCFStreamSSLPeerName, 42}},
         .description = "Invalid value for kCFStreamSSLPeerName."},
        {.name = "certificates",
         .settings = {{kCFStreamSSLCertificates, std::string("x")}},
         .description = "Invalid value for kCFStreamSSLCertificates."},
        {.name = "certificates without identity",
         .settings = {{kCFStreamSSLCertificates, std::vector<std::any>{std::string("x")}}},
         .description = "Error in SSLSetCertificate"},
        {.name = "peer id",
         .settings = {{PXAsyncSocketSSLPeerID, std::string("id")}},
         .description = "Invalid value for PXAsyncSocketSSLPeerID."},
        {.name = "minimum",
         .settings = {{PXAsyncSocketSSLProtocolVersionMin, std::string("1.2")}},
         .description = "Invalid value for PXAsyncSocketSSLProtocolVersionMin."},
        {.name = "maximum",
         .settings = {{PXAsyncSocketSSLProtocolVersionMax, Data()}},
         .description = "Invalid value for PXAsyncSocketSSLProtocolVersionMax."},
        {.name = "maximum below TLS 1.2",
         .settings = {{PXAsyncSocketSSLProtocolVersionMax, int(kTLSProtocol11)}},
         .description = "Error in SSLSetProtocolVersionMax"},
        {.name = "false start",
         .settings = {{PXAsyncSocketSSLSessionOptionFalseStart, std::string("y")}},
         .description = "Invalid value for PXAsyncSocketSSLSessionOptionFalseStart."},
        {.name = "one-byte record",
         .settings = {{PXAsyncSocketSSLSessionOptionSendOneByteRecord, std::string("y")}},
         .description = "Invalid value for PXAsyncSocketSSLSessionOptionSendOneByteRecord."},
        {.name = "cipher suites",
         .settings = {{PXAsyncSocketSSLCipherSuites, 1}},
         .description = "Invalid value for PXAsyncSocketSSLCipherSuites."},
        {.name = "no known cipher suite",
         .settings = {{PXAsyncSocketSSLCipherSuites, std::vector<std::any>{0xFFFE}}},
         .description = "Error in SSLSetEnabledCiphers"},
        {.name = "any root",
         .settings = {{kCFStreamSSLAllowsAnyRoot, true}},
         .description = "Security option unavailable - kCFStreamSSLAllowsAnyRoot"},
        {.name = "expired roots",
         .settings = {{kCFStreamSSLAllowsExpiredRoots, true}},
         .description = "Security option unavailable - kCFStreamSSLAllowsExpiredRoots"},
        {.name = "validates chain",
         .settings = {{kCFStreamSSLValidatesCertificateChain, false}},
         .description = "Security option unavailable - kCFStreamSSLValidatesCertificateChain"},
        {.name = "expired certificates",
         .settings = {{kCFStreamSSLAllowsExpiredCertificates, true}},
         .description = "Security option unavailable - kCFStreamSSLAllowsExpiredCertificates"},
        {.name = "level",
         .settings = {{kCFStreamSSLLevel, std::string("kCFStreamSocketSecurityLevelSSLv3")}},
         .description = "Security option unavailable - kCFStreamSSLLevel"},
        {.name = "manual trust without the trust callback",
         .settings = {{PXAsyncSocketManuallyEvaluateTrust, true}},
         .description = "PXAsyncSocketManuallyEvaluateTrust specified in tlsSettings, but delegate "
                        "doesn't implement socket:shouldTrustPeer:",
         .handshakeNeeded = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate_ = std::make_shared<RecordingSocketDelegate>();
        std::unique_ptr<TLSEchoServer> server;
        std::unique_ptr<LoopbackPeer> plainPeer;
        if (c.handshakeNeeded)
            server = std::make_unique<TLSEchoServer>(listener_, chain_, TLSEchoServer::Options{});
        connectSocket();
        if (!c.handshakeNeeded) plainPeer = listener_.accept();
        socket_->startTLS(c.settings);
        const NSError error = disconnectError();
        EXPECT_EQ(error.domain, PXAsyncSocketErrorDomain);
        EXPECT_EQ(error.code, PXAsyncSocketOtherError);
        EXPECT_EQ(error.localizedDescription(), c.description);
        socket_.reset();
    }
}
