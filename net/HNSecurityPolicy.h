#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/security/SecKey.h"
#include "platform/urlloading/SecTrust.h"

// How a server is pinned.
enum HNSSLPinningMode : uint64_t {
    HNSSLPinningModeNone = 0,         // ordinary chain validation only
    HNSSLPinningModePublicKey = 1,    // the chain's public keys must match pinned keys
    HNSSLPinningModeCertificate = 2,  // the chain must lead to a pinned certificate
};

// Decides whether the certificate chain a TLS server showed (its server trust) is
// accepted: by ordinary validation against the system roots, or by pinning the server
// to certificates or public keys the application ships.
//
// Host names are validated unless the caller turns that off: every policy starts with
// validatesDomainName true, setting a pinning mode turns it on again, and only
// setValidatesDomainName(false) turns it off. With host validation on, a chain is
// judged under the SSL server policy for the host; without a host to check against
// (evaluateServerTrust with no domain) such a policy refuses every chain.
//
// Operations and managers share one policy; its settings may be changed from any
// thread, and an evaluation reads them once at its start.
class HNSecurityPolicy {
public:
    // The DER bytes of every "*.cer" file at the top of the main bundle, in name
    // order; a file that cannot be read is left out. Read once per process.
    static const std::vector<Data>& defaultPinnedCertificates();
    // No pinning: the chain must lead to a system root and name the host.
    static std::shared_ptr<HNSecurityPolicy> defaultPolicy();
    // The mode, with the bundle's certificates (defaultPinnedCertificates) pinned.
    static std::shared_ptr<HNSecurityPolicy> policyWithPinningMode(HNSSLPinningMode mode);

    // Mode none, chain and host validated, invalid certificates refused, nothing pinned.
    HNSecurityPolicy() = default;

    HNSSLPinningMode SSLPinningMode() const;
    // Stores the mode and turns host-name validation on.
    void setSSLPinningMode(HNSSLPinningMode mode);
    // Certificate mode: every certificate of the chain must be pinned. Public-key mode:
    // every certificate's key must be pinned; when false only the leaf's key counts.
    bool validatesCertificateChain() const;
    void setValidatesCertificateChain(bool validates);
    // Accept chains that fail ordinary validation (mode none: every chain; the pinning
    // modes still require their match). An explicit choice of the caller.
    bool allowInvalidCertificates() const;
    void setAllowInvalidCertificates(bool allow);
    // Validate the host name (the SSL server policy) rather than the chain alone.
    bool validatesDomainName() const;
    void setValidatesDomainName(bool validates);

    // The pinned certificates as DER bytes; setting them recomputes pinnedPublicKeys.
    std::optional<std::vector<Data>> pinnedCertificates() const;
    void setPinnedCertificates(std::optional<std::vector<Data>> certificates);
    // The public keys of the pinned certificates, in order, without those whose key
    // cannot be read; nullopt when no certificates are pinned.
    std::optional<std::vector<std::shared_ptr<SecKey>>> pinnedPublicKeys() const;

    // Whether to trust the server. Sets the trust's policies (and, in certificate mode,
    // its anchors) and evaluates it; any failure of the evaluation is a refusal.
    bool evaluateServerTrust(const std::shared_ptr<SecTrust>& serverTrust,
                             const std::optional<std::string>& domain) const;
    bool evaluateServerTrust(const std::shared_ptr<SecTrust>& serverTrust) const {
        return evaluateServerTrust(serverTrust, std::nullopt);
    }

private:
    struct Settings {
        HNSSLPinningMode mode = HNSSLPinningModeNone;
        bool validatesCertificateChain = true;
        bool allowInvalidCertificates = false;
        bool validatesDomainName = true;
        std::optional<std::vector<Data>> pinnedCertificates;
        std::optional<std::vector<std::shared_ptr<SecKey>>> pinnedPublicKeys;
    };
    Settings settings() const;

    mutable std::mutex mutex_;
    Settings settings_;  // guarded by mutex_
};
