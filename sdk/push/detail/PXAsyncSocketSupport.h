#pragma once

// What the socket's files share: its error makers, the conversion between the library's
// socket-address bytes and the system's structures, and interface descriptions.

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"

namespace PXAsyncSocketSupport {

// The family bytes of the library's address layout.
inline constexpr uint8_t kFamilyIPv4 = 2;
inline constexpr uint8_t kFamilyIPv6 = 30;
inline constexpr size_t kIPv4AddressLength = 16;
inline constexpr size_t kIPv6AddressLength = 28;

// ---- errors ----
NSError badConfigError(std::string message);
NSError badParamError(std::string message);
NSError otherError(std::string message);
// Codes 3 to 7 (time-outs, read maximum, closed); descriptions from the main bundle's
// table "PXAsyncSocket", with the built-in texts as defaults.
NSError standardError(int64_t code);
// NSPOSIXErrorDomain, the errno as code, strerror's text, and the reason (when given).
NSError errnoError(int err, std::string_view reason = {});
// kCFStreamErrorDomainNetDB with getaddrinfo's code and gai_strerror's text.
NSError gaiError(int code);
// kCFStreamErrorDomainSSL with the TLS engine's status.
NSError sslError(int32_t status);

// ---- time ----
// A time-out as the whole nanoseconds of a dispatch timer; centuries count as forever.
int64_t timerNanoseconds(double seconds);

// ---- addresses ----
// The library's bytes of a system address (AF_INET or AF_INET6); empty for other
// families.
Data addressFromSystem(const sockaddr* address);
// The system structure for the library's bytes: exactly 16 bytes with family 2, or 28
// with family 30. False for anything else.
bool addressToSystem(const Data& address, sockaddr_storage* out, socklen_t* length);
// The port of the library's bytes set to port (bytes of either family).
void setAddressPort(Data& address, uint16_t port);
// The local or peer address of a descriptor in the library's bytes; empty on failure.
Data localAddressOf(int fd);
Data peerAddressOf(int fd);
// The wildcard and loopback addresses of each family, with a port.
Data ipv4Address(uint32_t hostOrderAddress, uint16_t port);
Data ipv6Address(const uint8_t (&address)[16], uint16_t port);

// ---- interfaces ----
// Resolves an interface description: "" or ":port" (wildcards), "localhost" or
// "loopback", or the name or numeric address of one of the host's interfaces, with an
// optional ":port" that counts only when port is 0 (1..65535, else 0). Each family's
// address is left unset when the interface has none.
void interfaceAddresses(std::string_view description, uint16_t port, std::optional<Data>* address4,
                        std::optional<Data>* address6);
// The same for a socket that connects or listens with the families it has enabled: false,
// with the parameter error a caller reports, when the interface is unknown or has no
// address of an enabled family.
bool usableInterfaceAddresses(std::string_view description, uint16_t port, bool ipv4Disabled,
                              bool ipv6Disabled, std::optional<Data>* address4,
                              std::optional<Data>* address6, NSError* error);

}  // namespace PXAsyncSocketSupport
