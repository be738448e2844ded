/*
 * Runs one web login at a time as a small state machine around running_. beginWapAuth fills the
 * login's fields, presents the screen and schedules the first page; handleWapOAuthOpenUrl moves
 * the same screen on to the second page; endWapAuth or cancelWapOAuth closes it. The two page
 * addresses are built from the stored app id, uid and request, so those must be set before a page
 * is loaded. The screen calls back through the delegate methods to show or hide the cancel button.
 */
#include "sdk/lumechat/WapAuthHandler.h"

#include <array>
#include <utility>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/security/SecRandom.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "sdk/lumechat/LMApi.h"
#include "sdk/lumechat/LMApiSettings.h"
#include "sdk/lumechat/NSString+LMApiNSStringURLArgumentsAdditions.h"

namespace {

// Keys of the SMS page's own query, which the continue URL's query may not set again.
constexpr std::array<std::string_view, 6> kWapOwnKeys = {"appid", "redirect_uri", "response_type",
                                                         "scope", "state",        "uid"};

uint64_t wapRandomUid() {
    uint64_t value = 0;
    SecRandom::copyBytes(sizeof value, &value);
    return value;
}

// A key or value of the continue URL's query as the page wrote it, escaped afresh: what the
// page escaped is read back first, so it is not escaped twice.
std::string wapReescaped(std::string_view text) {
    // "a%20b" is read back as "a b" and escaped to "a%20b" again. Text that cannot be read back,
    // such as "%zz", is escaped as it stands and becomes "%25zz".
    const auto plain = lmApi_stringByUnescapingFromURLArgument(text);
    return lmApi_stringByEscapingForURLArgument(plain ? *plain : std::string(text));
}

}  // namespace

std::shared_ptr<WapAuthHandler> WapAuthHandler::shareWapAuthHandlerInstance() {
    static auto* shared = new PerDeviceInstance<WapAuthHandler>();  // lives for the process
    return shared->get([] { return std::make_shared<WapAuthHandler>(); });
}

bool WapAuthHandler::beginWapAuth(const std::shared_ptr<SendAuthReq>& req,
                                  const std::shared_ptr<UIViewController>& currentVC,
                                  std::string_view appId,
                                  const std::shared_ptr<LMApiDelegate>& delegate) {
    // Ending first also forgets the old screen, so getWebViewController below makes a new one
    // instead of handing back the one of the earlier login.
    endWapAuth();
    delegate_ = delegate;
    running_ = true;
    timeStamp_ = wapRandomUid();
    sendAuthReq_ = req;
    // Has to be set before getWebViewController, which copies it into the screen as the scheme let
    // through.
    appId_ = std::string(appId);
    const uint64_t login = ++login_;

    auto screen = getWebViewController();
    auto navigation = std::make_shared<UINavigationController>(screen);
    // Without a screen to present over, the login still runs and the page still loads, but nothing
    // is shown from here.
    if (currentVC) currentVC->presentViewController(navigation, true);

    std::weak_ptr<WapAuthHandler> weak = weak_from_this();
    DispatchQueue::main()->after(kFirstPageDelay, [weak, login] {
        auto self = weak.lock();
        // running_ alone is not enough: a login cancelled and begun again within the delay leaves
        // it true, and the old block would load the page a second time. The block's login number,
        // say 1 against a current 2, tells them apart.
        if (!self || !self->running_ || self->login_ != login || !self->webViewController_) return;
        self->webViewController_->refresh(self->getMobileCheckUrl());
    });
    return true;
}

bool WapAuthHandler::handleWapOAuthOpenUrl(const NSURL& url) {
    if (!running_ || appId_.empty()) return false;
    const std::string prefix = appId_ + "://wapoauth?";
    const std::string text = url.absoluteString();
    if (!text.starts_with(prefix) || text.size() == prefix.size()) return false;
    getWebViewController()->refresh(smsAuthorizeUrl(std::string_view(text).substr(prefix.size())));
    return true;
}

bool WapAuthHandler::endWapAuth() {
    if (!running_) return false;
    // The flag drops and the screen leaves its member before loading stops and the screen is
    // dismissed, so an endWapAuth called from within those steps returns false at once.
    running_ = false;
    auto screen = std::exchange(webViewController_, nullptr);
    cancelItem_.reset();
    if (screen) {
        if (const auto& web = screen->webView()) web->stopLoading();
        if (screen->presentingViewController()) screen->dismissViewControllerAnimated(true);
    }
    return true;
}

void WapAuthHandler::cancelWapOAuth() {
    // The answer goes out while the login still counts as running. A delegate that is gone gets
    // none, and the login ends all the same.
    if (auto delegate = delegate_.lock()) {
        auto resp = std::make_shared<SendAuthResp>();
        resp->errCode = LMErrCodeUserCancel;
        delegate->onResp(resp);
    }
    endWapAuth();
}

std::string WapAuthHandler::getMobileCheckUrl() const {
    return LMApiSettings::openPlatformWebHost() +
           "/connect/mobilecheck?appid=" + lmApi_stringByEscapingForURLArgument(appId_) +
           "&uid=" + std::to_string(timeStamp_);
}

std::string WapAuthHandler::smsAuthorizeUrl(std::string_view continueQuery) const {
    const auto escaped = [](const std::optional<std::string>& text) {
        // A missing request, scope or state gives an empty value, so the parameter itself stays in
        // the address.
        return lmApi_stringByEscapingForURLArgument(text.value_or(""));
    };
    std::string url = LMApiSettings::openPlatformWebHost() + "/connect/smsauthorize?appid=" +
                      lmApi_stringByEscapingForURLArgument(appId_) +
                      "&redirect_uri=" + lmApi_stringByEscapingForURLArgument(appId_) +
                      "%3A%2F%2Foauth&response_type=code&scope=" +
                      escaped(sendAuthReq_ ? sendAuthReq_->scope : std::nullopt) +
                      "&state=" + escaped(sendAuthReq_ ? sendAuthReq_->state : std::nullopt) +
                      "&uid=" + std::to_string(timeStamp_);
    // The continue URL's pairs in their order, those that would set one of the page's own
    // keys left out.
    size_t start = 0;
    // With "code=12&appid=x&flag" this adds "&code=12": appid is one of the page's own keys, and
    // flag has no "=" and is skipped.
    while (start < continueQuery.size()) {
        size_t end = continueQuery.find('&', start);
        if (end == std::string_view::npos) end = continueQuery.size();
        const std::string_view piece = continueQuery.substr(start, end - start);
        start = end + 1;
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        // Compared after unescaping and escaping afresh, so "%61ppid" is recognised as "appid" and
        // cannot slip past the list in another spelling.
        const std::string key = wapReescaped(piece.substr(0, equals));
        bool own = false;
        for (std::string_view ownKey : kWapOwnKeys) own = own || key == ownKey;
        if (own || key.empty()) continue;
        // The first "=" divides the pair; later ones belong to the value and go out as "%3D".
        url += "&" + key + "=" + wapReescaped(piece.substr(equals + 1));
    }
    return url;
}

std::shared_ptr<LMUIWebViewControll> WapAuthHandler::getWebViewController() {
    if (!webViewController_) {
        webViewController_ = std::make_shared<LMUIWebViewControll>(
            std::static_pointer_cast<LMUIWebViewControllDelegate>(shared_from_this()));
        webViewController_->setAppScheme(appId_);
        cancelItem_ = std::make_shared<UIBarButtonItem>(kCancelTitle, UIBarButtonItemStyleBordered);
        // shared_from_this needs the handler to be owned by a shared_ptr, as
        // shareWapAuthHandlerInstance makes it.
        cancelItem_->setTarget(shared_from_this(), &WapAuthHandler::cancelWapOAuth);
        webViewController_->navigationItem()->setLeftBarButtonItem(cancelItem_);
        webViewController_->navigationItem()->setTitle(kTitle);
    }
    return webViewController_;
}

std::map<std::string, std::string> WapAuthHandler::parseURLParams(std::string_view query) {
    return LMApi::parseURLParams(query);
}

void WapAuthHandler::onShowLeftBar() {
    if (webViewController_ && cancelItem_)
        webViewController_->navigationItem()->setLeftBarButtonItem(cancelItem_);
}

void WapAuthHandler::onHiddenLeftBar() {
    // Takes the button off the bar but keeps cancelItem_, so onShowLeftBar can put the same button
    // back with its target.
    if (webViewController_) webViewController_->navigationItem()->setLeftBarButtonItem(nullptr);
}
