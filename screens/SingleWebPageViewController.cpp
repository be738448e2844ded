/*
 * Shows a web page in a QVWebView under a bar with a close and a share button, and can save a
 * picture from the page. viewDidLoad builds the views and reads the page script, viewWillAppear
 * starts the load, and the web view's callbacks then drive the busy overlay, the script and the
 * error panel. A long press works only after webViewDidFinishLoad has run the script in the page.
 * The script's answer becomes the address that onSaveWebImage hands to an ImageLoad, whose
 * finished body comes back through didLoadImage. The script text is shared by the whole process.
 */
#include "screens/SingleWebPageViewController.h"

#include <cmath>

#include "app/WebAddress.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageWriteToSavedPhotosAlbum.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLError.h"
#include "screens/QVWebView.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVTextNotificationView.h"
#include "ui/UIViewController+RightTextButton.h"

namespace {

std::shared_ptr<UIColor> webPageGrey() {
    return UIColor::colorWithRed(74 / 255.0, 74 / 255.0, 74 / 255.0, 1);
}

// The page script, read from the main bundle on the first screen that finds it; a missing
// resource is looked for again by the next screen.
std::string& webPageScript() {
    // Never deleted, so the reference handed out stays valid even while other statics are
    // destroyed at exit.
    static auto* script = new std::string();  // lives for the process
    return *script;
}

void webPageLoadScript() {
    if (!webPageScript().empty()) return;
    const auto path = NSBundle::mainBundle()->pathForResource(
        SingleWebPageViewController::kScriptResource, SingleWebPageViewController::kScriptType);
    if (!path) return;
    const std::optional<Data> bytes = dataWithContentsOfFile(*path);
    if (!bytes) return;
    // Empty doubles as the mark for "not read yet", so a file whose bytes are not UTF-8 is tried
    // again by the next screen too, just like a missing one.
    webPageScript() = NSString::initWithData(*bytes, NSUTF8StringEncoding).value_or("");
}

}  // namespace

// The download of a long-pressed picture: the body is gathered up to the cap; a reply that
// is no success, announces or brings more than the cap, fails or times out ends the load
// without a word. Keeps the screen until it is done.
class SingleWebPageViewController::ImageLoad : public NSURLConnectionDelegate {
public:
    explicit ImageLoad(std::shared_ptr<SingleWebPageViewController> screen)
        : screen_(std::move(screen)) {}

    void connectionDidReceiveResponse(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<const NSURLResponse>& response) override {
        // The cast gives null for a reply that is not HTTP; such a reply has no status to check
        // and is held to the length limit alone.
        const auto* http = dynamic_cast<const NSHTTPURLResponse*>(response.get());
        if ((http && (http->statusCode() < 200 || http->statusCode() > 299)) ||
            response->expectedContentLength() > kMaxImageBytes)
            stop(connection);
    }
    // Counts the real bytes, because the length announced in the response can be unknown (-1 in
    // Foundation), and that passes the check there.
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const Data& data) override {
        if (!screen_) return;
        // Tested before appending, so body_ never grows past the cap: with 10485000 bytes
        // gathered, 760 more are taken, but 761 would end the load.
        if (body_.length() + data.length() > static_cast<size_t>(kMaxImageBytes))
            return stop(connection);
        body_.appendData(data);
    }
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) override {
        // The member is emptied before the call, so a second finish would find nothing to do, and
        // the load's hold on the screen ends when the local goes out of scope.
        if (auto screen = std::exchange(screen_, nullptr)) screen->didLoadImage(body_);
    }
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                    const NSError&) override {
        screen_.reset();
    }

private:
    // A cancelled connection sends its delegate no further messages, so neither the finish nor the
    // failure callback would let go of the screen; it has to be released here.
    void stop(const std::shared_ptr<NSURLConnection>& connection) {
        connection->cancel();
        screen_.reset();
    }

    // Set while the load is live, and null once it has finished, failed or been stopped. Each
    // ending must clear it, or the screen would live as long as this delegate does.
    std::shared_ptr<SingleWebPageViewController> screen_;
    Data body_;
};

SingleWebPageViewController::SingleWebPageViewController() {
    // The page starts below the navigation bar rather than under it, so its first line shows.
    setEdgesForExtendedLayout(UIRectEdgeNone);
}

SingleWebPageViewController::~SingleWebPageViewController() = default;

const std::string& SingleWebPageViewController::injectedScript() { return webPageScript(); }

void SingleWebPageViewController::viewDidLoad() {
    UIViewController::viewDidLoad();

    auto close = std::make_shared<UIButton>(CGRect::make(0, 0, 17, 17));
    close->setImage(UIImage::imageNamed("cross-60-gray"), UIControlStateNormal);
    close->addTarget(this, &SingleWebPageViewController::onTapClose, UIControlEventTouchUpInside);
    close->setAccessibilityLabel(kCloseLabel);
    auto closeItem = std::make_shared<UIBarButtonItem>(close);
    closeItem->setTintColor(webPageGrey());
    navigationItem()->setLeftBarButtonItem(closeItem);

    // The main screen's size to begin with; then the screen's view, wherever its container
    // puts it, so no part of the page lies under the bar or off screen.
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    webView_ = std::make_shared<QVWebView>(CGRect::make(0, 0, screen.width, screen.height));
    webView_->setFrame(view()->bounds());
    // Flexible width and height keep the page filling the view when the view is resized after this
    // point.
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleHeight);
    webView_->setDelegate(this);
    webView_->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(webView_);

    addRightTextButton(*this, kShareTitle, UIFont::fontWithName("FZZXHJW--GB1-0", 15),
                       webPageGrey());
    // Has to follow addRightTextButton, because the item that gets the target is read back from
    // the navigation item.
    navigationItem()->rightBarButtonItem()->setTarget(this,
                                                      &SingleWebPageViewController::onTapShare);

    // Done before viewWillAppear starts the first load, so the text is at hand when
    // webViewDidFinishLoad wants to run it.
    webPageLoadScript();

    auto press = std::make_shared<UILongPressGestureRecognizer>();
    press->addTarget(this, &SingleWebPageViewController::onLongPress);
    // Being the delegate is what brings the question about simultaneous recognition, answered
    // further down, to this screen.
    press->setDelegate(this);
    webView_->addGestureRecognizer(press);
}

void SingleWebPageViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    loadUrl();
}

// Leaves the overlay and the error panel alone: both wait for webViewDidStartLoad. An address that
// webAddressFromText turns down therefore leaves the screen just as it was, an error panel
// included.
void SingleWebPageViewController::loadUrl() {
    if (url_.empty() || !webView_) return;
    if (std::optional<NSURL> address = webAddressFromText(url_))
        webView_->loadRequest(NSURLRequest(*address));
}

void SingleWebPageViewController::onTapReload() { loadUrl(); }

void SingleWebPageViewController::didReceiveMemoryWarning() {
    UIViewController::didReceiveMemoryWarning();
}

void SingleWebPageViewController::onTapClose() {
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

// ---- Sharing

void SingleWebPageViewController::onTapShare() {
    // Kept after the first use, so the next tap can ask the same sheet whether it still has a
    // superview, and do nothing if it has.
    if (!shareCenter_)
        shareCenter_ = VeskShareCenter::initWithShareType(VeskShareCenter::kShareTypeWebPage);
    if (shareCenter_->actionSheet()->superview()) return;
    shareCenter_->showInViwe(sheetHost(), sharedFromThis<SingleWebPageViewController>());
}

// The screen's view starts below the bar, so a sheet as tall as the screen put there would
// reach below the window's bottom edge and lose its last rows; the window holds it whole.
std::shared_ptr<UIView> SingleWebPageViewController::sheetHost() {
    if (std::shared_ptr<UIWindow> window = view()->window()) return window;
    return view();
}

std::optional<std::string> SingleWebPageViewController::sharedUrl() { return url_; }

std::optional<std::string> SingleWebPageViewController::sharedLinkTitle() {
    if (!webView_) return std::nullopt;
    return webView_->getTitle();
}

// ---- Loading

void SingleWebPageViewController::webViewDidStartLoad(UIWebView&) {
    // Covers reloads and followed links alike. The panel is only hidden, and showLoadError uses it
    // again for the next failure.
    if (errorView_) errorView_->setHidden(true);
    QVCircleLoadFullScreenView::showInView(view(), 0);
}

void SingleWebPageViewController::webViewDidFinishLoad(UIWebView& webView) {
    // Run after each load, since a new page starts with a fresh script context and knows nothing
    // of functions defined in the page before it. Without this the long press would have no
    // QVGetHTMLElementsAtPoint to call.
    if (!webPageScript().empty()) webView.stringByEvaluatingJavaScriptFromString(webPageScript());
    QVCircleLoadFullScreenView::hide();
    // The server's page about an error is not the page asked for.
    if (const int64_t status = webView.pageStatusCode(); status >= 400)
        showLoadError(httpErrorText(status));
}

void SingleWebPageViewController::webViewDidFailLoadWithError(UIWebView&, const NSError& error) {
    QVCircleLoadFullScreenView::hide();
    // A load ended by the next one, or a link handed to the app, is no failure to show.
    const bool cancelled = error.domain == NSURLErrorDomain && error.code == NSURLErrorCancelled;
    // Domain and code are compared together, because an error code has a meaning only within its
    // own domain.
    const bool handedOver = error.domain == WebKitErrorDomain &&
                            error.code == WebKitErrorFrameLoadInterruptedByPolicyChange;
    if (!cancelled && !handedOver) showLoadError(loadErrorText(error));
}

// Codes not listed here, and errors from any other domain, fall through to the last line, which
// shows the bare number: code -1200 gives "网页没能加载（错误 -1200）".
std::string SingleWebPageViewController::loadErrorText(const NSError& error) {
    if (error.domain == NSURLErrorDomain) {
        switch (error.code) {
            case NSURLErrorNotConnectedToInternet:
                return "手机没有连上网络";
            case NSURLErrorCannotFindHost:
                return "找不到网页所在的服务器";
            case NSURLErrorCannotConnectToHost:
                return "连不上网页所在的服务器";
            case NSURLErrorTimedOut:
                return "服务器太久没有回应";
            case NSURLErrorNetworkConnectionLost:
                return "网络连接中断了";
            case NSURLErrorUnsupportedURL:
                return "这个地址不能在应用里打开";
            default:
                break;
        }
    }
    return NSString::format("网页没能加载（错误 %lld）", static_cast<long long>(error.code));
}

// The specific statuses are tested before the ranges. A 404 names the missing page, a 503 blames
// the server, and what is left, such as 400 or 429, reads as a refused request. The caller passes
// only 400 and above.
std::string SingleWebPageViewController::httpErrorText(int64_t statusCode) {
    // Widened to long long so that the argument matches %lld whatever type int64_t is on the
    // platform.
    const auto code = static_cast<long long>(statusCode);
    if (statusCode == 404 || statusCode == 410)
        return NSString::format("服务器上没有这个网页（%lld）", code);
    if (statusCode == 401 || statusCode == 403)
        return NSString::format("没有权限打开这个网页（%lld）", code);
    if (statusCode >= 500) return NSString::format("网页所在的服务器出了问题（%lld）", code);
    return NSString::format("服务器拒绝了这个网页的请求（%lld）", code);
}

// The panel covers the page with the title, the words about the error and the reload
// button, a little above the middle.
void SingleWebPageViewController::showLoadError(const std::string& text) {
    // Asking for view() would load the view if it did not exist yet, so this test must come first.
    if (!isViewLoaded()) return;
    // Panel and text label are made together in this branch, so errorText_ is set whenever
    // errorView_ is; the code after the branch relies on that.
    if (!errorView_) {
        const CGRect bounds = view()->bounds();
        const CGFloat width = bounds.size.width;
        // Rounded down to a whole point. A height of 504 gives 181.44, so 181: the title then
        // spans 181 to 207, the text 215 to 255 and the button 265 to 305.
        const CGFloat top = std::floor(bounds.size.height * 0.36);
        errorView_ = std::make_shared<UIView>(bounds);
        errorView_->setBackgroundColor(UIColor::whiteColor());
        errorView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                        UIViewAutoresizingFlexibleHeight);
        auto title = std::make_shared<UILabel>(CGRect::make(20, top, width - 40, 26));
        title->setText(kLoadErrorTitle);
        title->setFont(UIFont::boldSystemFontOfSize(18));
        title->setTextColor(webPageGrey());
        title->setTextAlignment(NSTextAlignment::Center);
        title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        errorView_->addSubview(title);
        errorText_ = std::make_shared<UILabel>(CGRect::make(30, top + 34, width - 60, 40));
        errorText_->setFont(UIFont::systemFontOfSize(14));
        errorText_->setTextColor(UIColor::colorWithWhite(0.6, 1));
        errorText_->setTextAlignment(NSTextAlignment::Center);
        errorText_->setNumberOfLines(2);
        errorText_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        errorView_->addSubview(errorText_);
        auto reload = UIButton::buttonWithType(UIButtonTypeSystem);
        reload->setFrame(CGRect::make((width - 120) / 2, top + 84, 120, 40));
        reload->setTitle(kReloadTitle, UIControlStateNormal);
        reload->setTitleColor(UIColor::colorWithRed(0, 145 / 255.0, 201 / 255.0, 1),
                              UIControlStateNormal);
        reload->titleLabel()->setFont(UIFont::systemFontOfSize(16));
        reload->addTarget(this, &SingleWebPageViewController::onTapReload,
                          UIControlEventTouchUpInside);
        // Both margins flex while the width stays at 120, so the button remains centred: at x 100
        // in a 320 wide view, and further right in a wider one.
        reload->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                    UIViewAutoresizingFlexibleRightMargin);
        errorView_->addSubview(reload);
    }
    // Outside the branch above, so that a later failure replaces the words of an earlier one in
    // the reused panel.
    errorText_->setText(text);
    errorView_->setHidden(false);
    // Placed directly above the web view, not on top of everything, so other views stacked higher
    // in the screen's view stay in front of it.
    if (webView_) view()->insertSubviewAboveSubview(errorView_, webView_.get());
}

// UIKit's default answer is no, which would let one of the web view's own recognizers keep the
// long press from firing.
bool SingleWebPageViewController::
    gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer&,
                                                                        UIGestureRecognizer&) {
    return true;
}

// ---- Saving a picture

void SingleWebPageViewController::onLongPress(UIGestureRecognizer& recognizer) {
    // A long press also reports its movement and its end; reacting to the beginning alone asks the
    // script once and opens one sheet per press.
    if (recognizer.state() != UIGestureRecognizerStateBegan || !webView_) return;
    const CGPoint point = recognizer.locationInView(webView_.get());
    const CGFloat viewWidth = view()->bounds().size.width;
    // Guards the division below against a view that has no width yet.
    if (viewWidth <= 0) return;
    // One factor serves both axes. With a page 980 wide in a 320 wide view it is 3.0625, so a
    // touch at (100, 40) becomes (306.25, 122.5), and the script is asked about (306, 122).
    const CGFloat factor = webView_->windowSize().width / viewWidth;
    handleWebviewLongPress(CGPoint{point.x * factor, point.y * factor});
}

void SingleWebPageViewController::handleWebviewLongPress(CGPoint point) {
    // Converting a NaN or an infinite value to long is undefined in C++, so such points are
    // dropped before the casts.
    if (!webView_ || !std::isfinite(point.x) || !std::isfinite(point.y)) return;
    const std::string result = webView_->stringByEvaluatingJavaScriptFromString(NSString::format(
        "QVGetHTMLElementsAtPoint(%ld,%ld);", static_cast<long>(std::trunc(point.x)),
        static_cast<long>(std::trunc(point.y))));
    if (!result.starts_with("img:")) return;
    // Skips the four characters of "img:" and keeps the rest. It is stored in a member because the
    // sheet's action passes no argument; onSaveWebImage reads it when the user chooses.
    tmpLongPressImageUrl_ = result.substr(4);

    auto sheet = std::make_shared<QVActionSheet>();
    sheet->items.push_back(QVActioinSheetItem::initWithTitle(
        kSaveImageTitle, this, &SingleWebPageViewController::onSaveWebImage, false));
    sheet->showInView(sheetHost());
}

void SingleWebPageViewController::onSaveWebImage() {
    // This text comes from the page, so it goes through the same filter as url_, and an address
    // the filter turns down starts no load.
    const std::optional<NSURL> address = webAddressFromText(tmpLongPressImageUrl_);
    if (!address) return;
    NSURLRequest request(*address, NSURLRequestUseProtocolCachePolicy, kImageTimeout);
    // The screen keeps no reference to the connection. Each save has its own ImageLoad with its
    // own body, so two saves running at once do not mix their bytes.
    NSURLConnection::connectionWithRequest(
        request, std::make_shared<ImageLoad>(sharedFromThis<SingleWebPageViewController>()));
}

void SingleWebPageViewController::didLoadImage(const std::optional<Data>& data) {
    if (!data || data->length() == 0) return;
    auto self = sharedFromThis<SingleWebPageViewController>();
    // The block carries its own Data and a strong reference to the screen, because the ImageLoad
    // that gathered the bytes may be gone before the decoding starts.
    DispatchQueue::global()->async([self, bytes = *data] {
        std::shared_ptr<UIImage> image = UIImage::imageWithData(bytes);
        if (!image) return;
        UIImageWriteToSavedPhotosAlbum(
            image, [self](const std::shared_ptr<UIImage>&, const std::optional<NSError>& error) {
                if (error) return;
                // The screen may have been closed while the picture was saved. isViewLoaded is
                // asked first because view() would otherwise load a view just to find its window.
                auto window = self->isViewLoaded() ? self->view()->window() : nullptr;
                QVTextNotificationView::initWithMessage(kSavedMessage, 0, 1, true)
                    ->showInWindow(window, kSavedMessageDuration);
            });
    });
}
