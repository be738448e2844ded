// Groups: a client and a server context talking through an in-memory network (the
// handshake with the pause for server authentication, the kit's trust, data both ways,
// a full network that makes the engine keep bytes); set-up that is refused.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <deque>

#include "platform/urlloading/SSLContext.h"
#include "tests/support/TestCertificates.h"

namespace {

// One direction of the in-memory network: bytes wait in order; writes stop at the
// capacity, so the writer sees a full network.
struct TLSMemoryPipe {
    std::deque<uint8_t> bytes;
    size_t capacity = SIZE_MAX;
    bool closed = false;
};

// Both ends of a connection between a client and a server context.
class TLSMemoryLink {
public:
    explicit TLSMemoryLink(const TestCertificateChain& chain) {
        client = SSLContext::create(kSSLClientSide, kSSLStreamType);
        server = SSLContext::create(kSSLServerSide, kSSLStreamType);
        wire(*client, toServer_, toClient_);
        wire(*server, toClient_, toServer_);
        unsigned char* keyBytes = nullptr;
        const int keyLength = i2d_PrivateKey(chain.leafKey(), &keyBytes);
        const Data key(keyBytes, static_cast<size_t>(keyLength));
        OPENSSL_free(keyBytes);
        auto identity = SecIdentity::create(SecCertificate::createWithData(chain.leafDER()), key);
        EXPECT_EQ(server->setCertificate(identity,
                                         {SecCertificate::createWithData(chain.intermediateDER())}),
                  errSecSuccess);
    }

    // Runs both handshakes until neither moves; the client's last status.
    OSStatus handshake() {
        OSStatus clientStatus = errSSLWouldBlock;
        for (int round = 0; round < 20; ++round) {
            clientStatus = client->handshake();
            const OSStatus serverStatus = server->handshake();
            if (clientStatus != errSSLWouldBlock && serverStatus != errSSLWouldBlock) break;
            if (clientStatus != errSSLWouldBlock && clientStatus != errSecSuccess) break;
        }
        return clientStatus;
    }

    TLSMemoryPipe toServer_, toClient_;
    std::shared_ptr<SSLContext> client, server;

private:
    static void wire(SSLContext& context, TLSMemoryPipe& out, TLSMemoryPipe& in) {
        context.setIOFuncs(
            [&in](SSLConnectionRef, void* data, size_t* length) {
                const size_t n = std::min(*length, in.bytes.size());
                std::copy_n(in.bytes.begin(), n, static_cast<uint8_t*>(data));
                in.bytes.erase(in.bytes.begin(), in.bytes.begin() + static_cast<long>(n));
                const bool all = n == *length;
                *length = n;
                if (all) return errSecSuccess;
                return in.closed && n == 0 ? errSSLClosedAbort : errSSLWouldBlock;
            },
            [&out](SSLConnectionRef, const void* data, size_t* length) {
                const size_t room =
                    out.capacity > out.bytes.size() ? out.capacity - out.bytes.size() : 0;
                const size_t n = std::min(*length, room);
                const auto* bytes = static_cast<const uint8_t*>(data);
                out.bytes.insert(out.bytes.end(), bytes, bytes + n);
                const bool all = n == *length;
                *length = n;
                return all ? errSecSuccess : errSSLWouldBlock;
            });
    }
};

}  // namespace

TEST(SSLContextTest, PausesForServerAuthenticationThenCarriesDataBothWays) {
    TestCertificateChain chain;
    TLSMemoryLink link(chain);
    ASSERT_EQ(link.client->setPeerDomainName("localhost"), errSecSuccess);
    ASSERT_EQ(link.client->setSessionOption(kSSLSessionOptionBreakOnServerAuth, true),
              errSecSuccess);
    ASSERT_EQ(link.handshake(), errSSLPeerAuthCompleted);

    std::shared_ptr<SecTrust> trust;
    ASSERT_EQ(link.client->copyPeerTrust(&trust), errSecSuccess);
    EXPECT_EQ(trust->getCertificateCount(), 2);  // leaf and intermediate
    trust->setAnchorCertificates({SecCertificate::createWithData(chain.rootDER())});
    EXPECT_TRUE(trust->evaluateWithError(nullptr));
    // Nothing moves before the verdict.
    size_t processed = 1;
    EXPECT_EQ(link.client->write("x", 1, &processed), errSecParam);
    EXPECT_EQ(processed, 0u);
    ASSERT_EQ(link.handshake(), errSecSuccess);

    ASSERT_EQ(link.client->write("hello", 5, &processed), errSecSuccess);
    EXPECT_EQ(processed, 5u);
    char buffer[16] = {};
    EXPECT_EQ(link.server->read(buffer, 16, &processed), errSSLWouldBlock);  // fewer than asked
    EXPECT_EQ(std::string(buffer, processed), "hello");
    ASSERT_EQ(link.server->write("world!", 6, &processed), errSecSuccess);
    EXPECT_EQ(link.client->read(buffer, 3, &processed), errSecSuccess);
    EXPECT_EQ(std::string(buffer, 3), "wor");
    size_t buffered = 0;
    EXPECT_EQ(link.client->getBufferedReadSize(&buffered), errSecSuccess);
    EXPECT_EQ(buffered, 3u);  // the rest of the record, readable without the network
    EXPECT_EQ(link.client->read(buffer, 3, &processed), errSecSuccess);
    EXPECT_EQ(std::string(buffer, 3), "ld!");

    link.server->close();
    EXPECT_EQ(link.client->read(buffer, 1, &processed), errSSLClosedGraceful);
}

// The test root is in no system store: without the pause the kit's trust refuses it.
TEST(SSLContextTest, ClientRefusesAChainTheKitDoesNotTrust) {
    TestCertificateChain chain;
    TLSMemoryLink link(chain);
    link.client->setPeerDomainName("localhost");
    EXPECT_EQ(link.handshake(), errSSLXCertChainInvalid);
    size_t processed = 0;
    EXPECT_EQ(link.client->write("x", 1, &processed), errSSLXCertChainInvalid);  // sticky
}

// A network that takes 1,000 bytes at a time: the engine keeps what it could not send
// and sends it, in order, on the next calls.
TEST(SSLContextTest, KeepsWhatAFullNetworkCannotTakeYet) {
    TestCertificateChain chain;
    TLSMemoryLink link(chain);
    link.client->setSessionOption(kSSLSessionOptionBreakOnServerAuth, true);
    ASSERT_EQ(link.handshake(), errSSLPeerAuthCompleted);
    ASSERT_EQ(link.handshake(), errSecSuccess);
    link.toServer_.capacity = 1000;

    std::string sent(100000, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = char(i % 251);
    size_t processed = 1;
    EXPECT_EQ(link.client->write(sent.data(), sent.size(), &processed), errSSLWouldBlock);
    EXPECT_EQ(processed, 0u);
    std::string received;
    char buffer[4096];
    for (int round = 0; round < 1000 && received.size() < sent.size(); ++round) {
        size_t got = 0;
        link.server->read(buffer, sizeof buffer, &got);
        received.append(buffer, got);
        link.client->write(nullptr, 0, &processed);  // sends what was kept
    }
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(link.client->write(nullptr, 0, &processed), errSecSuccess);
}

TEST(SSLContextTest, RefusesWhatItCannotOffer) {
    auto client = SSLContext::create(kSSLClientSide, kSSLStreamType);
    EXPECT_FALSE(SSLContext::create(kSSLClientSide, kSSLDatagramType));
    EXPECT_EQ(client->setProtocolVersionMax(kTLSProtocol11), errSecParam);
    EXPECT_EQ(client->setProtocolVersionMin(kTLSProtocol1), errSecSuccess);  // raised to TLS 1.2
    EXPECT_EQ(client->setEnabledCiphers({0xFFFE}), errSSLBadCipherSuite);
    EXPECT_EQ(client->setEnabledCiphers({0x1301, 0xC02F}), errSecSuccess);
    auto server = SSLContext::create(kSSLServerSide, kSSLStreamType);
    EXPECT_EQ(server->setSessionOption(kSSLSessionOptionBreakOnServerAuth, true), errSecParam);
    EXPECT_EQ(server->handshake(), errSecParam);  // no I/O functions
}
