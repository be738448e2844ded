/*
 * Builds a credential from either a trust or a name and password, filling it in while mutable and
 * returning it as const.
 */
#include "platform/urlloading/NSURLCredential.h"

std::shared_ptr<const NSURLCredential> NSURLCredential::credentialForTrust(
    std::shared_ptr<SecTrust> trust) {
    if (!trust) return nullptr;
    // The constructor is private, so std::make_shared could not call it.
    auto credential = std::shared_ptr<NSURLCredential>(new NSURLCredential());
    credential->trust_ = std::move(trust);
    credential->persistence_ = NSURLCredentialPersistenceForSession;
    return credential;
}

std::shared_ptr<const NSURLCredential> NSURLCredential::credentialWithUser(
    std::string user, std::string password, NSURLCredentialPersistence persistence) {
    auto credential = std::shared_ptr<NSURLCredential>(new NSURLCredential());
    credential->user_ = std::move(user);
    // An empty password still counts as present: hasPassword() is then true.
    credential->password_ = std::move(password);
    credential->persistence_ = persistence;
    return credential;
}
