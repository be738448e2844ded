#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/urlloading/SecTrust.h"

// How long a credential is kept (the platform's values). Nothing here stores
// credentials, so the value only travels with them.
enum NSURLCredentialPersistence : uint64_t {
    NSURLCredentialPersistenceNone = 0,
    NSURLCredentialPersistenceForSession = 1,
    NSURLCredentialPersistencePermanent = 2,
    NSURLCredentialPersistenceSynchronizable = 3,
};

// An answer to a challenge: a server trust to accept, or a user name and password.
// Immutable; shared as shared_ptr<const NSURLCredential>.
class NSURLCredential {
public:
    // Accepts the server trust of a challenge (the trust is the one the challenge
    // showed; the connection goes on only with the very leaf it holds).
    static std::shared_ptr<const NSURLCredential> credentialForTrust(
        std::shared_ptr<SecTrust> trust);
    static std::shared_ptr<const NSURLCredential> credentialWithUser(
        std::string user, std::string password, NSURLCredentialPersistence persistence);

    const std::shared_ptr<SecTrust>& serverTrust() const { return trust_; }
    const std::optional<std::string>& user() const { return user_; }
    // The password; never logged.
    const std::optional<std::string>& password() const { return password_; }
    bool hasPassword() const { return password_.has_value(); }
    NSURLCredentialPersistence persistence() const { return persistence_; }

private:
    NSURLCredential() = default;
    std::shared_ptr<SecTrust> trust_;
    std::optional<std::string> user_, password_;
    NSURLCredentialPersistence persistence_ = NSURLCredentialPersistenceNone;
};
