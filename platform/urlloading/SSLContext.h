#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/security/SecBase.h"
#include "platform/security/SecCertificate.h"
#include "platform/security/SecIdentity.h"
#include "platform/urlloading/SecTrust.h"

// Statuses of the TLS engine, with the platform's values (callers compare them with the
// numbers the platform documents).
inline constexpr OSStatus errSSLProtocol = -9800;           // the peer broke the protocol
inline constexpr OSStatus errSSLWouldBlock = -9803;         // the I/O functions must wait
inline constexpr OSStatus errSSLClosedGraceful = -9805;     // the peer closed with a notice
inline constexpr OSStatus errSSLClosedAbort = -9806;        // the connection went away
inline constexpr OSStatus errSSLXCertChainInvalid = -9807;  // the peer's chain is not trusted
inline constexpr OSStatus errSSLBadCipherSuite = -9818;     // no usable cipher suite
inline constexpr OSStatus errSSLPeerBadCert = -9825;        // the peer's certificate is refused
inline constexpr OSStatus errSSLPeerAuthCompleted = -9841;  // paused: judge the peer's trust
inline constexpr OSStatus errSSLHostNameMismatch = -9843;   // the chain does not name the peer

enum SSLProtocolSide { kSSLServerSide = 0, kSSLClientSide = 1 };
enum SSLConnectionType { kSSLStreamType = 0, kSSLDatagramType = 1 };

// Protocol versions by the platform's numbers.
enum SSLProtocol : int32_t {
    kSSLProtocolUnknown = 0,
    kSSLProtocol3 = 2,
    kTLSProtocol1 = 4,
    kTLSProtocol11 = 7,
    kTLSProtocol12 = 8,
    kTLSProtocol13 = 10,
};

enum SSLSessionOption : int32_t {
    // The handshake stops with errSSLPeerAuthCompleted once the server's certificates
    // have arrived; the caller judges them (copyPeerTrust) and calls handshake() again.
    // Without it a client judges them against the system's roots and the peer name.
    kSSLSessionOptionBreakOnServerAuth = 0,
    kSSLSessionOptionFalseStart = 3,         // accepted; the engine never starts falsely
    kSSLSessionOptionSendOneByteRecord = 4,  // accepted; it concerns TLS 1.0 only
};

// The connection handed to the I/O functions, whatever the caller likes.
using SSLConnectionRef = const void*;
// Move bytes between the engine and the network. Each sets *dataLength to the bytes
// moved and answers errSecSuccess when all were moved, errSSLWouldBlock when fewer
// could be moved now, errSSLClosedGraceful or errSSLClosedAbort when the connection
// ended (a read of 0 bytes at the end of stream is a close).
using SSLReadFunc = std::function<OSStatus(SSLConnectionRef, void* data, size_t* dataLength)>;
using SSLWriteFunc =
    std::function<OSStatus(SSLConnectionRef, const void* data, size_t* dataLength)>;

// A TLS connection, client or server side, over I/O functions of the caller's (the
// platform's SSLContextRef; OpenSSL inside). Set it up, then call handshake() until it
// answers errSecSuccess, retrying after errSSLWouldBlock once the network can move
// bytes; then read() and write(); close() at the end.
//
// Versions below TLS 1.2 are never offered, whatever the minimum asks. A client checks
// the server's chain against the system's roots and its certificate against the peer
// domain name (when set), unless kSSLSessionOptionBreakOnServerAuth hands that to the
// caller.
// Bytes the engine could not hand to the write function yet stay in the engine: a later
// write (an empty one will do) or handshake step sends them first.
// Thread: one thread at a time; the I/O functions run inside the calls.
class SSLContext {
public:
    // nullptr for a datagram context (only streams are offered) or when OpenSSL fails.
    static std::shared_ptr<SSLContext> create(SSLProtocolSide side, SSLConnectionType type);
    ~SSLContext();
    SSLContext(const SSLContext&) = delete;
    SSLContext& operator=(const SSLContext&) = delete;

    // Set-up, before the handshake; afterwards each answers errSecParam.
    OSStatus setIOFuncs(SSLReadFunc read, SSLWriteFunc write);
    OSStatus setConnection(SSLConnectionRef connection);
    SSLConnectionRef connection() const { return connection_; }
    OSStatus setPeerDomainName(const std::string& name);
    // The own identity and the certificates that lead from it toward a root.
    OSStatus setCertificate(const std::shared_ptr<SecIdentity>& identity,
                            const std::vector<std::shared_ptr<SecCertificate>>& chain);
    // A client's key to an earlier session with the same peer, to resume it.
    OSStatus setPeerID(const Data& peerID);
    OSStatus setProtocolVersionMin(SSLProtocol version);
    OSStatus setProtocolVersionMax(SSLProtocol version);
    OSStatus setSessionOption(SSLSessionOption option, bool value);
    // Cipher suites by their 16-bit numbers; unknown numbers are skipped, and none known
    // at all gives errSSLBadCipherSuite.
    OSStatus setEnabledCiphers(const std::vector<uint16_t>& ciphers);

    // One step of the handshake: errSecSuccess when done, errSSLWouldBlock to wait,
    // errSSLPeerAuthCompleted at the pause, otherwise the failure (which stays).
    OSStatus handshake();
    // Reads up to length decrypted bytes; *processed says how many came. errSSLWouldBlock
    // when fewer than length came for now; errSSLClosedGraceful or errSSLClosedAbort at
    // the end.
    OSStatus read(void* data, size_t length, size_t* processed);
    // Writes the bytes; *processed is length when the engine sent them all, else 0 and
    // errSSLWouldBlock (the engine keeps them and sends them on the next call).
    OSStatus write(const void* data, size_t length, size_t* processed);
    // Decrypted bytes the engine holds, readable without the network.
    OSStatus getBufferedReadSize(size_t* size) const;
    // The peer's certificates, leaf first, in a trust under the SSL policy for the peer
    // domain name; errSecParam before the peer's certificates have arrived.
    OSStatus copyPeerTrust(std::shared_ptr<SecTrust>* trust) const;
    // Sends the close notice (best effort); later reads and writes answer
    // errSSLClosedGraceful.
    OSStatus close();

private:
    struct Impl;
    explicit SSLContext(SSLProtocolSide side);
    bool settingUp() const;
    OSStatus prepare();
    OSStatus flushOutput();
    OSStatus fillInput();
    OSStatus statusAfter(int result);

    const SSLProtocolSide side_;
    std::unique_ptr<Impl> impl_;
    SSLConnectionRef connection_ = nullptr;
    SSLReadFunc readFunc_;
    SSLWriteFunc writeFunc_;
};
