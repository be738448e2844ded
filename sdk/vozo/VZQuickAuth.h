#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "sdk/vozo/VZHttpRequest.h"

class VZAuthorizeRequest;

// Authorization by an HTTP flow that ends in a redirect carrying the OAuth2 answer, with
// no Vozo app and no web screen. The flow is switched off in this library: load() sends
// nothing and answers false, and VZHttpRequest follows redirects itself. What the flow
// would do with its outcome is complete:
//  - a reply head other than 302: -3, no information;
//  - a failed transfer: -3 with {"URL": "didFailWithError :<the error>"};
//  - the redirect: its answer read as VZOAuthRedirect reads it (the fragment, then the
//    query); an error pair gives -3, a token pair 0, each with every pair as information;
//    anything else -3 with {"URL": <the redirect address>}.
// The answer is a VZAuthorizeResponse for the request (its id as requestID; for 0 the
// user, token, refresh token and expiry), handed to the application as the Vozo app's
// answer. A flow answers once; it keeps itself alive while it runs and lets go at its end.
// Main thread.
class VZQuickAuth : public VZHttpRequestDelegate, public std::enable_shared_from_this<VZQuickAuth> {
public:
    explicit VZQuickAuth(std::shared_ptr<VZAuthorizeRequest> authorizeRequest);

    const std::shared_ptr<VZAuthorizeRequest>& authorizeRequest() const {
        return authorizeRequest_;
    }
    const std::shared_ptr<VZHttpRequest>& realRequest() const { return realRequest_; }
    const std::optional<std::string>& token() const { return token_; }
    void setToken(std::optional<std::string> token) { token_ = std::move(token); }

    // Switched off: sends nothing, false.
    bool load() { return false; }
    // Switched off: none.
    std::optional<std::string> tokenFromKeyChain() const { return std::nullopt; }
    // Asks the keychain for the attributes of every generic password of the app and
    // answers how many there are; nothing is logged (the items hold secrets).
    size_t test() const;

    static std::optional<std::string> fixedUrlStringFromURL(std::string_view urlString,
                                                            std::string_view split);
    // Builds the answer and ends the flow.
    void authorizeDidFinishWithResponseCode(int64_t code, const Value::Dictionary& info);

    // VZHttpRequestDelegate.
    void requestDidReceiveResponse(const std::shared_ptr<VZHttpRequest>& request,
                                   const std::shared_ptr<const NSURLResponse>& response) override;
    void requestDidFailWithError(const std::shared_ptr<VZHttpRequest>& request,
                                 const NSError& error) override;
    void requestDidReciveRedirectResponseWithURI(const std::shared_ptr<VZHttpRequest>& request,
                                                 const NSURL& uri) override;

private:
    std::shared_ptr<VZAuthorizeRequest> authorizeRequest_;
    std::shared_ptr<VZHttpRequest> realRequest_;
    std::shared_ptr<VZQuickAuth> retainedSelf_;
    std::optional<std::string> token_;
    bool finished_ = false;
};
