#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/Value.h"
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"

class VZAuthorizeRequest;

// Login by Vozo without the Vozo app: the service's OAuth2 authorize page
// ("/oauth2/authorize" on the authorize page host, with "response_type" "code", the
// library version, the app's key and bundle, the request's redirect URI and scope, the key
// hash and the aid) in the base screen titled "Vozo登录".
//
// The answer: a navigation to the request's redirect URI (the URI itself, or it followed
// by "/", "?" or "#") that carries an error pair or a token pair (VZOAuthRedirect) is
// refused and ends the screen: status -3 with every pair as userInfo for an error; status
// 0 with the user, token, refresh token and expiry for a token. Every other navigation,
// including one elsewhere that carries such pairs, loads as usual. Main thread.
class VZSDKAuthorizeWebViewController : public VZSDKBasicWebViewController {
public:
    explicit VZSDKAuthorizeWebViewController(std::shared_ptr<VZAuthorizeRequest> request);

    std::optional<NSURLRequest> urlRequestFromVozovAVARequest(
        const std::shared_ptr<VZBaseRequest>& request, const Value::Dictionary* extraPara) override;
    bool vzsdk_webViewShouldStartLoadWithRequest(VZSDKWebView& webView, const NSURLRequest& request,
                                                 UIWebViewNavigationType type) override;
    // Leaves, then answers the request with the code and the page's pairs.
    void authorizeDidFinishWithResponseCode(int64_t code, const Value::Dictionary& info);

    // Whether the URL text is the redirect URI or lies under it.
    static bool isAtRedirectURI(std::string_view urlString, std::string_view redirectURI);
};
