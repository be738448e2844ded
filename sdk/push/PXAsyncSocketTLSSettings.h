#pragma once

// The settings of PXAsyncSocket::startTLS: keys to values of the kinds each key names.
// A value of another kind closes the socket with "Invalid value for <key>.".

#include <any>
#include <map>
#include <string>

// Booleans are bool; numbers are int, int64_t or double; arrays are
// std::vector<std::any>; data is Data; texts are std::string.
using PXAsyncSocketTLSSettings = std::map<std::string, std::any>;

// bool: the server side of the handshake instead of the client side.
inline constexpr const char* kCFStreamSSLIsServer = "kCFStreamSSLIsServer";
// std::string: the name the server's certificate must carry. An empty name is no name:
// a client without one checks the host it connected to.
inline constexpr const char* kCFStreamSSLPeerName = "kCFStreamSSLPeerName";
// array: std::shared_ptr<SecIdentity> first, then std::shared_ptr<SecCertificate>s of
// its chain.
inline constexpr const char* kCFStreamSSLCertificates = "kCFStreamSSLCertificates";
// bool: the delegate judges the server's trust (clients only).
inline constexpr const char* PXAsyncSocketManuallyEvaluateTrust =
    "PXAsyncSocketManuallyEvaluateTrust";
// Data: a key to an earlier session with the same server, to resume it.
inline constexpr const char* PXAsyncSocketSSLPeerID = "PXAsyncSocketSSLPeerID";
// numbers (SSLProtocol); nothing below TLS 1.2 is ever offered.
inline constexpr const char* PXAsyncSocketSSLProtocolVersionMin =
    "PXAsyncSocketSSLProtocolVersionMin";
inline constexpr const char* PXAsyncSocketSSLProtocolVersionMax =
    "PXAsyncSocketSSLProtocolVersionMax";
// numbers used as booleans.
inline constexpr const char* PXAsyncSocketSSLSessionOptionFalseStart =
    "PXAsyncSocketSSLSessionOptionFalseStart";
inline constexpr const char* PXAsyncSocketSSLSessionOptionSendOneByteRecord =
    "PXAsyncSocketSSLSessionOptionSendOneByteRecord";
// array of numbers: the enabled cipher suites by their 16-bit values.
inline constexpr const char* PXAsyncSocketSSLCipherSuites = "PXAsyncSocketSSLCipherSuites";
// bool: TLS through the platform's stream pair, which this kit does not have: true
// closes the socket.
inline constexpr const char* PXAsyncSocketUseCFStreamForTLS = "PXAsyncSocketUseCFStreamForTLS";
// Refused whatever their value: the checks they would loosen are not optional.
inline constexpr const char* kCFStreamSSLAllowsAnyRoot = "kCFStreamSSLAllowsAnyRoot";
inline constexpr const char* kCFStreamSSLAllowsExpiredRoots = "kCFStreamSSLAllowsExpiredRoots";
inline constexpr const char* kCFStreamSSLValidatesCertificateChain =
    "kCFStreamSSLValidatesCertificateChain";
inline constexpr const char* kCFStreamSSLAllowsExpiredCertificates =
    "kCFStreamSSLAllowsExpiredCertificates";
inline constexpr const char* kCFStreamSSLLevel = "kCFStreamSSLLevel";
