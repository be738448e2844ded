#pragma once

// The error domains and codes of PXAsyncSocket.

#include <cstdint>

inline constexpr const char* PXAsyncSocketErrorDomain = "PXAsyncSocketErrorDomain";
// Resolver failures: the code is getaddrinfo's (EAI_...), the description gai_strerror's.
inline constexpr const char* kCFStreamErrorDomainNetDB = "kCFStreamErrorDomainNetDB";
// TLS failures: the code is the TLS engine's status.
inline constexpr const char* kCFStreamErrorDomainSSL = "kCFStreamErrorDomainSSL";

// The codes of PXAsyncSocketErrorDomain.
enum PXAsyncSocketError : int64_t {
    PXAsyncSocketNoError = 0,
    PXAsyncSocketBadConfigError = 1,       // a call made in the wrong state or without a delegate
    PXAsyncSocketBadParamError = 2,        // a bad host, address or interface
    PXAsyncSocketConnectTimeoutError = 3,  // the connect time-out passed
    PXAsyncSocketReadTimeoutError = 4,     // a read's time-out passed and was not extended
    PXAsyncSocketWriteTimeoutError = 5,    // a write's time-out passed and was not extended
    PXAsyncSocketReadMaxedOutError = 6,    // a terminator read reached its maximum length
    PXAsyncSocketClosedError = 7,          // the peer ended the connection
    PXAsyncSocketOtherError = 8,           // anything else; the description says what
};
