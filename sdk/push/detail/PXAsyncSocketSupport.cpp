/*
 * Provides the socket code with its error values, timer conversion and address handling. Addresses
 * travel as Data in a layout of length byte, family byte and system fields; addressFromSystem and
 * addressToSystem convert to and from the system structures, and the other address helpers build
 * on the first of these. Interface lookup turns a text description into at most one address per
 * family, and usableInterfaceAddresses then checks that result against the disabled families.
 * Unusable addresses come back as empty Data, not as errors.
 */
#include "sdk/push/detail/PXAsyncSocketSupport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/foundation/NSBundle.h"
#include "sdk/push/PXAsyncSocketError.h"

namespace PXAsyncSocketSupport {

namespace {

NSError socketError(int64_t code, std::string description) {
    return NSError::withDescription(PXAsyncSocketErrorDomain, code, std::move(description));
}

// The library's layout: byte 0 the length, byte 1 the family, then the fields of the
// system structure after its family (port, address, ...), which Linux lays out alike.
constexpr size_t kFieldsOffset = 2;

}  // namespace

NSError badConfigError(std::string message) {
    return socketError(PXAsyncSocketBadConfigError, std::move(message));
}

NSError badParamError(std::string message) {
    return socketError(PXAsyncSocketBadParamError, std::move(message));
}

NSError otherError(std::string message) {
    return socketError(PXAsyncSocketOtherError, std::move(message));
}

// Looks the code up in the table and asks the main bundle for its text in the "PXAsyncSocket"
// table, passing the English text as the fallback. A code outside the table still gives an error
// in the socket domain, with an empty description.
NSError standardError(int64_t code) {
    struct Text {
        int64_t code;
        const char* key;
        const char* fallback;
    };
    static constexpr Text kTexts[] = {
        {PXAsyncSocketConnectTimeoutError, "PXAsyncSocketConnectTimeoutError",
         "Attempt to connect to host timed out"},
        {PXAsyncSocketReadTimeoutError, "PXAsyncSocketReadTimeoutError",
         "Read operation timed out"},
        {PXAsyncSocketWriteTimeoutError, "PXAsyncSocketWriteTimeoutError",
         "Write operation timed out"},
        {PXAsyncSocketReadMaxedOutError, "PXAsyncSocketReadMaxedOutError",
         "Read operation reached set maximum length"},
        {PXAsyncSocketClosedError, "PXAsyncSocketClosedError", "Socket closed by remote peer"},
    };
    for (const Text& t : kTexts) {
        if (t.code == code) {
            return socketError(code, NSBundle::mainBundle()->localizedStringForKey(
                                         t.key, t.fallback, "PXAsyncSocket"));
        }
    }
    return socketError(code, std::string());
}

NSError errnoError(int err, std::string_view reason) {
    NSError error = NSError::withDescription(NSPOSIXErrorDomain, err, std::strerror(err));
    // An empty reason leaves the key out, so readers of the error can tell that no reason was
    // given.
    if (!reason.empty()) error.setObject(NSLocalizedFailureReasonErrorKey, std::string(reason));
    return error;
}

NSError gaiError(int code) {
    return NSError::withDescription(kCFStreamErrorDomainNetDB, code, gai_strerror(code));
}

NSError sslError(int32_t status) {
    NSError error(kCFStreamErrorDomainSSL, status);
    error.setObject(NSLocalizedRecoverySuggestionErrorKey,
                    std::string("Error code definition can be found in Apple's SecureTransport.h"));
    return error;
}

// ---- time ----

int64_t timerNanoseconds(double seconds) {
    // The cap keeps the product below the int64_t limit of about 9.22e18, beyond which the
    // conversion is undefined. 1.5 seconds gives 1,500,000,000, and a huge timeout becomes 9.0e18,
    // roughly 285 years.
    return static_cast<int64_t>(std::min(seconds * 1e9, 9.0e18));
}

// ---- addresses ----

Data addressFromSystem(const sockaddr* address) {
    if (!address) return {};
    size_t length;
    uint8_t family;
    if (address->sa_family == AF_INET) {
        length = kIPv4AddressLength;
        family = kFamilyIPv4;
    } else if (address->sa_family == AF_INET6) {
        length = kIPv6AddressLength;
        family = kFamilyIPv6;
    } else {
        // Other families, such as Unix domain sockets, have no form in this layout.
        return {};
    }
    Data bytes;
    bytes.setLength(length);
    uint8_t* out = bytes.mutableBytes();
    out[0] = static_cast<uint8_t>(length);
    out[1] = family;
    // The copy starts after the first two bytes because Linux keeps a two-byte family there, which
    // the length and family bytes above replace. Port and address stay in network order.
    std::memcpy(out + kFieldsOffset, reinterpret_cast<const uint8_t*>(address) + kFieldsOffset,
                length - kFieldsOffset);
    return bytes;
}

bool addressToSystem(const Data& address, sockaddr_storage* out, socklen_t* length) {
    const uint8_t* in = address.bytes();
    const size_t inLength = address.length();
    int family;
    // The length is compared first, so in[1] is not read from empty or short data. Both length and
    // family must match; otherwise the function returns false with out and length untouched.
    if (inLength == kIPv4AddressLength && in[1] == kFamilyIPv4) {
        family = AF_INET;
        *length = sizeof(sockaddr_in);
    } else if (inLength == kIPv6AddressLength && in[1] == kFamilyIPv6) {
        family = AF_INET6;
        *length = sizeof(sockaddr_in6);
    } else {
        return false;
    }
    // Clearing the whole storage first leaves no stale bytes after the address; the family is then
    // written in the system's own two-byte form.
    std::memset(out, 0, sizeof *out);
    out->ss_family = static_cast<sa_family_t>(family);
    std::memcpy(reinterpret_cast<uint8_t*>(out) + kFieldsOffset, in + kFieldsOffset,
                inLength - kFieldsOffset);
    if (family == AF_INET) {  // the last 8 bytes are padding
        // Must follow the copy, which may have brought nonzero padding in from the caller's bytes.
        std::memset(reinterpret_cast<sockaddr_in*>(out)->sin_zero, 0, 8);
    }
    return true;
}

void setAddressPort(Data& address, uint16_t port) {
    // The port fills bytes 2 and 3, so anything shorter than 4 bytes, including the empty Data of
    // an unsupported family, is left as it is. Port 80 is stored as 0x00, 0x50.
    if (address.length() < 4) return;
    const uint16_t network = htons(port);
    std::memcpy(address.mutableBytes() + kFieldsOffset, &network, sizeof network);
}

Data localAddressOf(int fd) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // A negative descriptor, a failed call and an unsupported family all give the same empty
    // result.
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return {};
    return addressFromSystem(reinterpret_cast<sockaddr*>(&storage));
}

Data peerAddressOf(int fd) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return {};
    return addressFromSystem(reinterpret_cast<sockaddr*>(&storage));
}

Data ipv4Address(uint32_t hostOrderAddress, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // The address comes in host order, as the INADDR_ constants are defined, and is swapped here;
    // callers must not swap it beforehand.
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return addressFromSystem(reinterpret_cast<sockaddr*>(&address));
}

Data ipv6Address(const uint8_t (&bytes)[16], uint16_t port) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    // The 16 bytes are already in network order, so they are copied unchanged.
    std::memcpy(&address.sin6_addr, bytes, sizeof bytes);
    return addressFromSystem(reinterpret_cast<sockaddr*>(&address));
}

// ---- interfaces ----

void interfaceAddresses(std::string_view description, uint16_t port, std::optional<Data>* address4,
                        std::optional<Data>* address6) {
    // Both results are cleared first, so each early return below reports no address instead of a
    // caller's old value.
    address4->reset();
    address6->reset();
    std::string_view interface = description;
    if (const size_t colon = description.find(':'); colon != std::string_view::npos) {
        interface = description.substr(0, colon);
        // A port passed by the caller wins over one in the text: "en1:8080" with port 0 gives
        // 8080, but with port 5000 it stays 5000.
        if (port == 0) {
            std::string_view rest = description.substr(colon + 1);
            rest = rest.substr(0, rest.find(':'));  // the second part only
            long value = 0;
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            // The whole part has to be a number. "80" gives 80, while "80x", "70000" and an empty
            // part all give 0.
            const bool whole = ec == std::errc() && end == rest.data() + rest.size();
            port = whole && value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
        }
    }

    static constexpr uint8_t kAny6[16] = {};
    static constexpr uint8_t kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // An empty description means every interface, for both families.
    if (interface.empty()) {
        *address4 = ipv4Address(INADDR_ANY, port);
        *address6 = ipv6Address(kAny6, port);
        return;
    }
    if (interface == "localhost" || interface == "loopback") {
        *address4 = ipv4Address(INADDR_LOOPBACK, port);
        *address6 = ipv6Address(kLoopback6, port);
        return;
    }

    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        const sockaddr* address = entry->ifa_addr;
        // getifaddrs may list an entry without an address, so the pointer is checked before its
        // family is read.
        if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) continue;
        std::optional<Data>* slot = address->sa_family == AF_INET ? address4 : address6;
        // The first match in each family is kept, even if the interface has several addresses.
        if (slot->has_value()) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw =
            address->sa_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                : static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
        ::inet_ntop(address->sa_family, raw, text, sizeof text);
        // The description may match either the interface's name or the numeric text of its
        // address.
        if (interface != entry->ifa_name && interface != text) continue;
        Data bytes = addressFromSystem(address);
        // The system's entry carries no useful port, so the requested one is written into the
        // copy.
        setAddressPort(bytes, port);
        *slot = std::move(bytes);
    }
    ::freeifaddrs(list);
}

bool usableInterfaceAddresses(std::string_view description, uint16_t port, bool ipv4Disabled,
                              bool ipv6Disabled, std::optional<Data>* address4,
                              std::optional<Data>* address6, NSError* error) {
    interfaceAddresses(description, port, address4, address6);
    const char* problem = nullptr;
    // The unknown-interface case comes first; the later tests can then assume that at least one
    // family was found. An interface with just an IPv4 address fails when IPv4 is disabled.
    if (!*address4 && !*address6) {
        problem =
            "Unknown interface. Specify valid interface by name (e.g. \"en1\") or IP address.";
    } else if (ipv4Disabled && !*address6) {
        problem = "IPv4 has been disabled and specified interface doesn't support IPv6.";
    } else if (ipv6Disabled && !*address4) {
        problem = "IPv6 has been disabled and specified interface doesn't support IPv4.";
    }
    // error may be null when the caller needs just the result. It is left alone on success, and
    // the address slots keep whatever was found even on failure.
    if (problem && error) *error = badParamError(problem);
    return problem == nullptr;
}

}  // namespace PXAsyncSocketSupport
