#pragma once

#include <memory>
#include <optional>
#include <string>

// What a trust evaluation checks besides the chain: nothing more (basic X.509), or
// that the certificate serves TLS for a host name (SSL server policy). Immutable;
// shared as shared_ptr<const SecPolicy>.
class SecPolicy {
public:
    static std::shared_ptr<const SecPolicy> createBasicX509();
    // server true checks a server's certificate; a host name (or IP address text)
    // must then be named by the certificate. Without a host only the purpose is
    // checked.
    static std::shared_ptr<const SecPolicy> createSSL(bool server,
                                                      std::optional<std::string> hostname);

    bool isSSL() const { return ssl_; }
    bool isServer() const { return server_; }
    const std::optional<std::string>& hostname() const { return hostname_; }

private:
    SecPolicy(bool ssl, bool server, std::optional<std::string> hostname)
        : ssl_(ssl), server_(server), hostname_(std::move(hostname)) {}
    bool ssl_;
    bool server_;
    std::optional<std::string> hostname_;
};
