#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/NSError.h"
#include "platform/urlloading/NSURLCredential.h"
#include "platform/urlloading/NSURLProtectionSpace.h"
#include "platform/urlloading/NSURLResponse.h"

class NSURLAuthenticationChallenge;

// Who a challenge is answered to: the connection that asked. Exactly one answer
// counts; later ones are ignored. An answer may come later than the delegate call
// and from any thread.
class NSURLAuthenticationChallengeSender {
public:
    virtual ~NSURLAuthenticationChallengeSender() = default;
    // Goes on with the credential: for server trust, the connection accepts the
    // server the challenge showed.
    virtual void useCredential(const std::shared_ptr<const NSURLCredential>& credential,
                               const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) = 0;
    // Goes on without a credential: for server trust the same as default handling.
    virtual void continueWithoutCredentialForAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) = 0;
    // Refuses: the load fails (NSURLErrorUserCancelledAuthentication for a connection).
    virtual void cancelAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) = 0;
    // What the system would do: for server trust, trust the chain only when it leads
    // to a system root and names the host; else the load fails with
    // NSURLErrorServerCertificateUntrusted (or the date error).
    virtual void performDefaultHandlingForAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) = 0;
    // Declines this kind of challenge: for server trust the same as default handling.
    virtual void rejectProtectionSpaceAndContinueWithChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) = 0;
};

// A question a load asks its delegate before going on: here, whether to trust the
// chain a TLS server showed (protectionSpace()->serverTrust()).
class NSURLAuthenticationChallenge {
public:
    NSURLAuthenticationChallenge(std::shared_ptr<const NSURLProtectionSpace> protectionSpace,
                                 std::shared_ptr<const NSURLCredential> proposedCredential,
                                 int64_t previousFailureCount,
                                 std::shared_ptr<const NSURLResponse> failureResponse,
                                 std::optional<NSError> error,
                                 std::shared_ptr<NSURLAuthenticationChallengeSender> sender)
        : space_(std::move(protectionSpace)),
          proposed_(std::move(proposedCredential)),
          failures_(previousFailureCount),
          failureResponse_(std::move(failureResponse)),
          error_(std::move(error)),
          sender_(std::move(sender)) {}

    const std::shared_ptr<const NSURLProtectionSpace>& protectionSpace() const { return space_; }
    const std::shared_ptr<const NSURLCredential>& proposedCredential() const { return proposed_; }
    int64_t previousFailureCount() const { return failures_; }
    const std::shared_ptr<const NSURLResponse>& failureResponse() const { return failureResponse_; }
    const std::optional<NSError>& error() const { return error_; }
    // nullptr for a session's challenge, which is answered through its completion
    // handler instead.
    const std::shared_ptr<NSURLAuthenticationChallengeSender>& sender() const { return sender_; }

private:
    std::shared_ptr<const NSURLProtectionSpace> space_;
    std::shared_ptr<const NSURLCredential> proposed_;
    int64_t failures_;
    std::shared_ptr<const NSURLResponse> failureResponse_;
    std::optional<NSError> error_;
    std::shared_ptr<NSURLAuthenticationChallengeSender> sender_;
};
