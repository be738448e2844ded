#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/urlloading/SecTrust.h"

// Authentication methods, spelt as the platform spells them.
inline constexpr const char* NSURLAuthenticationMethodServerTrust =
    "NSURLAuthenticationMethodServerTrust";
inline constexpr const char* NSURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr const char* NSURLAuthenticationMethodHTTPBasic =
    "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* NSURLAuthenticationMethodClientCertificate =
    "NSURLAuthenticationMethodClientCertificate";
inline constexpr const char* NSURLProtectionSpaceHTTP = "http";
inline constexpr const char* NSURLProtectionSpaceHTTPS = "https";

// Where a challenge comes from: a host, port and protocol, the method it asks for
// and, for server trust, the chain the server showed. Immutable; shared as
// shared_ptr<const NSURLProtectionSpace>.
class NSURLProtectionSpace {
public:
    NSURLProtectionSpace(std::string host, int port, std::string protocol,
                         std::optional<std::string> realm, std::string authenticationMethod,
                         std::shared_ptr<SecTrust> serverTrust = nullptr)
        : host_(std::move(host)),
          port_(port),
          protocol_(std::move(protocol)),
          realm_(std::move(realm)),
          method_(std::move(authenticationMethod)),
          serverTrust_(std::move(serverTrust)) {}

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    const std::string& protocol() const { return protocol_; }
    const std::optional<std::string>& realm() const { return realm_; }
    const std::string& authenticationMethod() const { return method_; }
    bool receivesCredentialSecurely() const { return protocol_ == NSURLProtectionSpaceHTTPS; }
    // The server's chain under the SSL server policy for host(); nullptr unless the
    // method is NSURLAuthenticationMethodServerTrust.
    const std::shared_ptr<SecTrust>& serverTrust() const { return serverTrust_; }

private:
    std::string host_;
    int port_;
    std::string protocol_;
    std::optional<std::string> realm_;
    std::string method_;
    std::shared_ptr<SecTrust> serverTrust_;
};
