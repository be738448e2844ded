/*
 * Turns the callbacks of an HTTP transfer into one authorization response. A bad reply head, a
 * failed transfer and a redirect all end in authorizeDidFinishWithResponseCode(), which builds the
 * response, sends it to the application and lets go of the transfer. The finished_ flag is the
 * shared state that makes the first outcome count and later ones do nothing.
 */
#include "sdk/vozo/VZQuickAuth.h"

#include "platform/foundation/NSString.h"
#include "platform/security/SecItem.h"
#include "platform/urlloading/NSURLResponse.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZOAuthRedirect.h"
#include "sdk/vozo/VozovAVA.h"

VZQuickAuth::VZQuickAuth(std::shared_ptr<VZAuthorizeRequest> authorizeRequest)
    : authorizeRequest_(std::move(authorizeRequest)) {}

size_t VZQuickAuth::test() const {
    Value query = Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                     {kSecMatchLimit, kSecMatchLimitAll},
                                     {kSecReturnAttributes, true}});
    Value result;
    // A failed query, including one that finds no items, counts as 0, so the caller cannot tell an
    // error from an empty keychain.
    if (SecItem::copyMatching(query, &result) != errSecSuccess || !result.isArray()) return 0;
    return result.asArray().size();
}

std::optional<std::string> VZQuickAuth::fixedUrlStringFromURL(std::string_view urlString,
                                                              std::string_view split) {
    return VZOAuthRedirect::fixedUrlStringFromURL(urlString, split);
}

void VZQuickAuth::requestDidReceiveResponse(const std::shared_ptr<VZHttpRequest>&,
                                            const std::shared_ptr<const NSURLResponse>& response) {
    // The cast gives null for a null or non-HTTP response, and that is denied as well. A 302 is
    // passed over in silence because the redirect callback delivers its outcome.
    auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
    if (!http || http->statusCode() != 302)
        authorizeDidFinishWithResponseCode(VZResponseStatusCodeAuthDeny, {});
}

void VZQuickAuth::requestDidFailWithError(const std::shared_ptr<VZHttpRequest>&,
                                          const NSError& error) {
    const std::string described =
        NSString::format("Error Domain=%s Code=%lld \"%s\"", error.domain.c_str(),
                         static_cast<long long>(error.code), error.localizedDescription().c_str());
    authorizeDidFinishWithResponseCode(VZResponseStatusCodeAuthDeny,
                                       {{"URL", Value("didFailWithError :" + described)}});
}

void VZQuickAuth::requestDidReciveRedirectResponseWithURI(const std::shared_ptr<VZHttpRequest>&,
                                                          const NSURL& uri) {
    const std::string address = uri.absoluteString();
    const VZOAuthRedirect answer = VZOAuthRedirect::read(address);
    switch (answer.kind) {
        case VZOAuthRedirect::Kind::Error:
            authorizeDidFinishWithResponseCode(VZResponseStatusCodeAuthDeny, answer.info);
            return;
        case VZOAuthRedirect::Kind::Token:
            authorizeDidFinishWithResponseCode(VZResponseStatusCodeSuccess, answer.info);
            return;
        case VZOAuthRedirect::Kind::None:
            // With neither pair present there are no fields to hand on, so the address itself
            // becomes the information.
            authorizeDidFinishWithResponseCode(VZResponseStatusCodeAuthDeny,
                                               {{"URL", Value(address)}});
            return;
    }
}

void VZQuickAuth::authorizeDidFinishWithResponseCode(int64_t code, const Value::Dictionary& info) {
    if (finished_) return;
    // Set before the response is sent, so a callback that arrives during the sending returns at
    // the test above and cannot answer twice.
    finished_ = true;
    auto keep = retainedSelf_;  // this object lives to the end of the call
    auto response = VZAuthorizeResponse::response();
    response->statusCode = code;
    // A denied reply head comes with an empty dictionary, so its response gets no user info at
    // all.
    if (!info.empty()) response->setUserInfo(Value(info));
    if (code == VZResponseStatusCodeSuccess) {
        auto text = [&info](std::string_view key) -> std::optional<std::string> {
            const Value* v = info.find(key);
            // A field that is absent or not a string stays unset in the response; it does not turn
            // the success into a failure.
            return v && v->isString() ? std::optional<std::string>(v->asString()) : std::nullopt;
        };
        response->userID = text("uid");
        response->accessToken = text("access_token");
        // The value counts seconds from now: "3600" gives a date one hour ahead. The date is
        // therefore fixed when the response is built, not when it is read.
        if (auto expires = text("expires_in"))
            response->expirationDate =
                NSDate::dateWithTimeIntervalSinceNow(NSString::doubleValue(*expires));
        response->refreshToken = text("refresh_token");
    }
    // Carries the request's id so that the receiver can match the answer to what it asked.
    if (authorizeRequest_) response->requestID = authorizeRequest_->objectID();
    VozovAVA::directlySendResponseToCurrentApp(response);
    // Detaching the delegate stops later callbacks of the transfer from reaching this object once
    // it has let go of itself.
    if (realRequest_) realRequest_->setDelegate(std::weak_ptr<VZHttpRequestDelegate>());
    retainedSelf_.reset();
}
