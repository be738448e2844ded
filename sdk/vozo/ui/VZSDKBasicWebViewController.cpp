/*
 * Runs the web screens' shared behaviour: building the title bar and page view, starting the first
 * load, checking where a page comes from, and leaving with at most one answer. viewDidLoad sets up
 * the bar and then calls startOver, which picks the fixed address or the subclass's request page.
 * Navigations pass through the delegate methods, where subclasses combine the link tests, the host
 * test and loadWithUserAgent. Whatever ends the screen goes through dismissThen, whose leaving_
 * flag lets the first caller win. The static helpers turn a page's link into a dictionary, a login
 * and a status code.
 */
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"

#include "platform/device/UIDevice.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreen.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"

// Reads the live device and screen, so it belongs on the main thread; the formatting is left to
// the function below, which needs neither.
std::string VZSDKUserAgentString() {
    auto device = UIDevice::currentDevice();
    auto screen = UIScreen::mainScreen();
    return VZSDKUserAgentStringFor(device->model(), device->systemVersion(),
                                   screen ? std::optional<double>(screen->scale()) : std::nullopt);
}

// For model "iPhone", system "9.3" and scale 2 the part in brackets reads "(iPhone; iOS 9.3;
// Scale/2.00)". An empty model becomes the word null, while an empty system version simply leaves
// nothing after "iOS ". The temporary strings behind the c_str() calls last until the format call
// has returned.
std::string VZSDKUserAgentStringFor(std::string_view model, std::string_view systemVersion,
                                    std::optional<double> scale) {
    return NSString::format("%s/%s (%s; iOS %s; Scale/%0.2f)", "VozovAVA",
                            VozovAVA::getSDKVersion().c_str(),
                            model.empty() ? "null" : std::string(model).c_str(),
                            std::string(systemVersion).c_str(), scale && *scale > 0 ? *scale : 1.0);
}

namespace {

// atoi stops at the first character that is not a digit, so "9.3.5" gives 9 and an empty version
// gives 0.
int basicWebSystemMajor() { return std::atoi(UIDevice::currentDevice()->systemVersion().c_str()); }

// Two nulls count as the same colour and a null never equals a real one, so isEqual is reached
// only with both present. The colour setters use this to skip work when nothing changes.
bool basicWebSameColor(const std::shared_ptr<UIColor>& a, const std::shared_ptr<UIColor>& b) {
    if (!a || !b) return a == b;
    return a->isEqual(*b);
}

// Scheme, host and port of an address, for telling hosts apart; the port by the scheme's
// default when it has none.
struct BasicWebOrigin {
    std::string scheme, host;
    int port = 0;
    bool operator==(const BasicWebOrigin&) const = default;
};

std::optional<BasicWebOrigin> basicWebOriginOf(const NSURL& url) {
    BasicWebOrigin origin{NSString::lowercaseString(url.scheme()),
                          NSString::lowercaseString(url.host()), 0};
    if (origin.host.empty()) return std::nullopt;
    if (url.port())
        origin.port = *url.port();
    else if (origin.scheme == "https")
        origin.port = 443;
    else if (origin.scheme == "http")
        origin.port = 80;
    else
        return std::nullopt;
    return origin;
}

}  // namespace

// needResponse_ is still false here and turns true when startOver runs for the request, so a close
// before the view has loaded dismisses without an answer.
VZSDKBasicWebViewController::VZSDKBasicWebViewController(std::shared_ptr<VZBaseRequest> request)
    : vozovavaRequest_(std::move(request)) {}

// Having loadUrl_ set is what makes startOver take the fixed-address branch; vozovavaRequest_
// stays null.
VZSDKBasicWebViewController::VZSDKBasicWebViewController(NSURL url, std::string title)
    : loadUrl_(std::move(url)), needResponse_(false), navigationBarTitle_(std::move(title)) {}

VZSDKBasicWebViewController::~VZSDKBasicWebViewController() = default;

// sharedFromThis needs the screen to be owned by a shared_ptr already, so this must not be called
// from a constructor.
const std::shared_ptr<VZSDKWebView>& VZSDKBasicWebViewController::webView() {
    if (!webView_) {
        webView_ = std::make_shared<VZSDKWebView>(view()->bounds());
        webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                      UIViewAutoresizingFlexibleHeight);
        webView_->setAutoresizesSubviews(true);
        webView_->setDelegate(sharedFromThis<VZSDKBasicWebViewController>());
    }
    return webView_;
}

// Null while the screen is not inside a navigation controller. The setters then just store their
// colour, and viewDidLoad applies it later.
UINavigationBar* VZSDKBasicWebViewController::navigationBar() const {
    auto navigation = navigationController();
    return navigation ? navigation->navigationBar().get() : nullptr;
}

// ---- Appearance

const std::string& VZSDKBasicWebViewController::navigationBarTitle() {
    // The default is stored on the first read, so a later setNavigationBarTitle with the same text
    // returns early.
    if (!navigationBarTitle_) navigationBarTitle_ = "Vozo登录";
    return *navigationBarTitle_;
}

void VZSDKBasicWebViewController::setNavigationBarTitle(const std::string& title) {
    if (navigationBarTitle_ == title) return;
    navigationBarTitle_ = title;
    navigationItem()->setTitle(title);
}

const std::shared_ptr<UIColor>& VZSDKBasicWebViewController::navigationBarTintColor() {
    if (!navigationBarTintColor_) navigationBarTintColor_ = UIColor::colorWithRed(1, 1, 1, 1);
    return navigationBarTintColor_;
}

// Storing null makes the next read of the getter put the default back; the title and button
// colours behave the same way.
void VZSDKBasicWebViewController::setNavigationBarTintColor(std::shared_ptr<UIColor> color) {
    if (basicWebSameColor(navigationBarTintColor_, color)) return;
    navigationBarTintColor_ = std::move(color);
    if (auto* bar = navigationBar()) bar->setBarTintColor(navigationBarTintColor_);
}

const std::shared_ptr<UIColor>& VZSDKBasicWebViewController::navigationBarTitleColor() {
    if (!navigationBarTitleColor_)
        navigationBarTitleColor_ = UIColor::colorWithRed(82 / 255.0, 82 / 255.0, 82 / 255.0, 1);
    return navigationBarTitleColor_;
}

void VZSDKBasicWebViewController::setNavigationBarTitleColor(std::shared_ptr<UIColor> color) {
    if (basicWebSameColor(navigationBarTitleColor_, color)) return;
    navigationBarTitleColor_ = std::move(color);
    // The title is drawn by the bar: its attributes carry the colour.
    if (auto* bar = navigationBar())
        bar->setTitleTextAttributes({{NSForegroundColorAttributeName, navigationBarTitleColor_}});
}

const std::shared_ptr<UIColor>& VZSDKBasicWebViewController::navigationBarButtonColor() {
    if (!navigationBarButtonColor_)
        navigationBarButtonColor_ = UIColor::colorWithRed(250 / 255.0, 130 / 255.0, 0, 1);
    return navigationBarButtonColor_;
}

void VZSDKBasicWebViewController::setNavigationBarButtonColor(std::shared_ptr<UIColor> color) {
    if (basicWebSameColor(navigationBarButtonColor_, color)) return;
    navigationBarButtonColor_ = std::move(color);
    // The close button exists from viewDidLoad on. Before that the colour is only stored, and
    // viewDidLoad reads it when it makes the button.
    if (auto item = navigationItem()->leftBarButtonItem())
        item->setTintColor(navigationBarButtonColor_);
}

// ---- Life

void VZSDKBasicWebViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto* bar = navigationBar()) {
        // From iOS 7 on, barTintColor paints the bar's background and tintColor colours its items;
        // on earlier systems tintColor paints the bar itself.
        if (basicWebSystemMajor() >= 7)
            bar->setBarTintColor(navigationBarTintColor());
        else
            bar->setTintColor(navigationBarTintColor());
    }
    auto close = std::make_shared<UIBarButtonItem>("关闭", UIBarButtonItemStyleDone);
    // The screen's navigation item holds the button and the button holds this action, so a strong
    // reference here would form a cycle and keep the screen alive for good.
    std::weak_ptr<VZSDKBasicWebViewController> weak = sharedFromThis<VZSDKBasicWebViewController>();
    close->setAction([weak](UIBarButtonItem&) {
        if (auto self = weak.lock()) self->closeBtnClicked();
    });
    navigationItem()->setLeftBarButtonItem(close);
    close->setTintColor(navigationBarButtonColor());
    navigationItem()->setTitle(navigationBarTitle());
    if (auto* bar = navigationBar())
        bar->setTitleTextAttributes({{NSForegroundColorAttributeName, navigationBarTitleColor()}});
    view()->addSubview(webView());
    // Comes last because it calls the virtual startWebViewRequest: the subclass's loading begins
    // once the bar and the web view are in place, but before the rest of the subclass's own
    // viewDidLoad has run.
    startOver();
}

// Also the way back after a failed first load, by way of reload. It settles needResponse_, which
// decides whether the close button owes the application an answer.
void VZSDKBasicWebViewController::startOver() {
    if (loadUrl_) {
        loadWebViewUrl();
        needResponse_ = false;
    } else {
        startWebViewRequest();
        needResponse_ = true;
    }
}

void VZSDKBasicWebViewController::loadWebViewUrl() {
    if (loadUrl_) webView()->loadRequest(NSURLRequest(*loadUrl_));
}

// With the base's urlRequestFromVozovAVARequest this loads nothing. A subclass either overrides
// that builder or, when it has work to do before the page, this method.
void VZSDKBasicWebViewController::startWebViewRequest() {
    if (auto request = urlRequestFromVozovAVARequest(vozovavaRequest_, nullptr))
        webView()->loadRequest(*request);
}

std::optional<NSURLRequest> VZSDKBasicWebViewController::urlRequestFromVozovAVARequest(
    const std::shared_ptr<VZBaseRequest>&, const Value::Dictionary*) {
    return std::nullopt;
}

// The web view has no address to repeat when the first load never began, for example because a
// subclass was still preparing its page; the whole start is then run again, preparation included.
void VZSDKBasicWebViewController::reload() {
    auto current = webView()->request();
    if (current && current->URL() && !current->URL()->absoluteString().empty())
        webView()->reload();
    else
        startOver();
}

void VZSDKBasicWebViewController::closeBtnClicked() {
    // A fixed-address screen has no request to answer, so it leaves with an empty deliver.
    if (!needResponse_) {
        dismissThen({});
        return;
    }
    auto response = VZAuthorizeResponse::response();
    response->statusCode = VZResponseStatusCodeUserCancel;
    dismissAndSend(response);
}

// leaving_ is set before the dismissal starts and is not cleared again, so a second close or a
// late answer during the animation returns false and its deliver is dropped. A screen object
// therefore serves one presentation.
bool VZSDKBasicWebViewController::dismissThen(std::function<void()> deliver) {
    if (leaving_) return false;
    leaving_ = true;
    // The dismissal's completion runs after the screen is gone; it keeps what it hands on.
    dismissViewControllerAnimated(true, [deliver = std::move(deliver)] {
        if (deliver) deliver();
    });
    return true;
}

// The closure owns the response until the dismissal completes, so the caller need not keep it.
bool VZSDKBasicWebViewController::dismissAndSend(std::shared_ptr<VZBaseResponse> response) {
    return dismissThen(
        [response = std::move(response)] { VozovAVA::directlySendResponseToCurrentApp(response); });
}

// ---- The page's navigations

bool VZSDKBasicWebViewController::vzsdk_webViewShouldStartLoadWithRequest(VZSDKWebView&,
                                                                          const NSURLRequest&,
                                                                          UIWebViewNavigationType) {
    return true;
}

void VZSDKBasicWebViewController::vzsdk_webViewDidPressErrorViewReloadButton(VZSDKWebView&,
                                                                             UIButton&) {
    reload();
}

bool VZSDKBasicWebViewController::isCloseLink(std::string_view urlString) {
    return NSString::lowercaseString(urlString).starts_with(kCloseLink);
}

bool VZSDKBasicWebViewController::isDataTransferLink(std::string_view urlString) {
    return NSString::lowercaseString(urlString).starts_with(kDataTransferLink);
}

Value::Dictionary VZSDKBasicWebViewController::linkQueryDictionary(std::string_view urlString) {
    const size_t question = urlString.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = urlString.substr(question + 1);
    query = query.substr(0, query.find('#'));
    return VozovAVA::queryDictionaryOfURLQuery(query, NSUTF8StringEncoding);
}

bool VZSDKBasicWebViewController::isServiceHostURL(const NSURL& url) {
    const auto origin = basicWebOriginOf(url);
    if (!origin) return false;
    // A local copy, because the loop below holds pointers to its strings.
    const VZSDKSettings settings = VZSDKSettings::current();
    for (const std::string* host : {&settings.authorizePageHost, &settings.widgetHost,
                                    &settings.shareHost, &settings.invitationHost}) {
        auto hostURL = NSURL::URLWithString(*host);
        // A configured host that yields no origin is an empty optional, which cannot equal the
        // origin found above.
        if (hostURL && basicWebOriginOf(*hostURL) == origin) return true;
    }
    return false;
}

bool VZSDKBasicWebViewController::pageIsOnServiceHost() const {
    // Reads the member rather than webView(), which would create a view just to ask about it.
    if (!webView_) return false;
    const auto& page = webView_->internalWebView();
    const auto shown = page->pageURL();
    if (!shown || !isServiceHostURL(*shown)) return false;
    // A redirect the page is following: where it came from counts too.
    if (page->isLoading()) {
        // A load whose address yields no origin does not count against the page. The page's own
        // links are such addresses: they have a host, "browser", but neither a port nor an http
        // scheme.
        const auto loading = page->request();
        if (loading && loading->URL() && basicWebOriginOf(*loading->URL()) &&
            !isServiceHostURL(*loading->URL()))
            return false;
    }
    return true;
}

// Meant to be returned from the should-start delegate method. The first attempt is refused and a
// copy with the header is loaded instead; when that copy comes through the same method, the header
// test lets it pass, and without that test it would be refused and loaded again without end.
bool VZSDKBasicWebViewController::loadWithUserAgent(VZSDKWebView& webView,
                                                    const NSURLRequest& request) {
    if (request.valueForHTTPHeaderField(kUserAgentHeader)) return true;
    std::weak_ptr<VZSDKWebView> weak = webView.sharedFromThis<VZSDKWebView>();
    // The device and screen are read here, on the main thread.
    DispatchQueue::global()->async([weak, request, agent = VZSDKUserAgentString()] {
        NSMutableURLRequest withAgent(request);
        withAgent.setValue(agent, kUserAgentHeader);
        DispatchQueue::main()->async([weak, withAgent] {
            // The view may have gone while the two queues were crossed; the load is then dropped.
            if (auto view = weak.lock()) view->loadRequest(withAgent);
        });
    });
    return false;
}

// ---- Answers

std::shared_ptr<VZAuthorizeResponse> VZSDKBasicWebViewController::authorizeResponseWithInfo(
    const Value::Dictionary& info) {
    // Accepts strings and numbers, so a uid of 7 and one of "7" give the same text; a value of
    // another kind, such as a dictionary, counts as absent.
    auto text = [&info](std::string_view key) -> std::optional<std::string> {
        const Value* v = info.find(key);
        if (!v || !(v->isString() || v->isNumber())) return std::nullopt;
        return v->stringValue();
    };
    auto auth = VZAuthorizeResponse::response();
    auth->userID = text("uid");
    auth->accessToken = text("access_token");
    // "3600" puts the expiry one hour after this call. Without the key the date stays as the new
    // response had it.
    if (auto expires = text("expires_in"))
        auth->expirationDate =
            NSDate::dateWithTimeIntervalSinceNow(NSString::doubleValue(*expires));
    auth->refreshToken = text("refresh_token");
    return auth;
}

// A missing "code" is a failure, not a success. Text and number are both read, so "0" and 0
// succeed while "5" and 5 fail.
int64_t VZSDKBasicWebViewController::statusCodeWithInfo(const Value::Dictionary& info) {
    const Value* code = info.find("code");
    if (!code) return VZResponseStatusCodeWebOperationFailed;
    const int64_t value =
        code->isString() ? NSString::intValue(code->asString()) : code->integerValue(-1);
    return value == 0 ? VZResponseStatusCodeSuccess : VZResponseStatusCodeWebOperationFailed;
}

// A null app merely leaves out "source" and "packagename"; the other entries do not depend on it.
Value::Dictionary VZSDKBasicWebViewController::defaultPageParameters(const VozovAVA3rdApp* app) {
    Value::Dictionary params;
    params.set("version", VozovAVA::getSDKVersion());
    if (app && app->appKey) params.set("source", *app->appKey);
    if (app && app->bundleID) params.set("packagename", *app->bundleID);
    params.set("key_hash", VozovAVA::hashKey());
    if (auto aid = VozovAVA::getVozoAid()) params.set("aid", *aid);
    return params;
}
