#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/VeskShareCenter.h"
#include "platform/foundation/NSDate.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWebView.h"

class QVWebView;
class UILabel;

// One web page inside the app: the privacy article, the settings screen's pages, the page a
// push names. Every opener makes a new screen, sets its url and presents it modally inside a
// new navigation controller; the cross at the left of the bar closes it. The page lies
// below the bar, so its first line is never covered.
//
// Loading: each time the screen is about to appear it loads url, when that is an http or
// https address (anything else loads nothing). The shared busy overlay (spinner, no veil)
// covers the screen from the start of every load of the web view, links followed in the page
// included, until it finishes or fails. After every finished load the app's page script
// (the resource "qvwebview.js", read once per process) runs in the page.
// A load that fails (not one that was cancelled or handed to the app), or that brings the
// server's page about an HTTP error (status 400 and above) instead of the page asked for,
// shows the error panel over the page: kLoadErrorTitle, what went wrong in a few words, and
// kReloadTitle, which loads url again. The next load hides it.
//
// Sharing: "分享" at the right of the bar shows the share sheet for links, with the screen
// as its data source: the page's address (url) and its title as the page has it now.
// Sheets (this one and the picture's below) cover the screen's window, bar included, as on
// every other screen; a screen not in a window shows them in its view.
//
// Saving a picture: a long press asks the page script what lies under the finger (the point
// scaled to the page's own pixels); for a picture a sheet offers "存入相册". Saving loads the
// picture's address (http or https only) through URL loading, with a kImageTimeout time-out
// and at most kMaxImageBytes, decodes it and writes it to the photo album; only when the album
// has it does "已存入相册" show for kSavedMessageDuration. Anything else saves and shows nothing.
//
// Lifetime: a picture being saved keeps the screen until it is done.
// Thread: main thread only (the picture is decoded on a global queue).
class SingleWebPageViewController : public UIViewController,
                                    public UIWebViewDelegate,
                                    public UIGestureRecognizerDelegate,
                                    public ShareViewDataSource {
public:
    static constexpr NSTimeInterval kImageTimeout = 15;
    static constexpr int64_t kMaxImageBytes = 10485760;
    static constexpr NSTimeInterval kSavedMessageDuration = 1.5;
    static constexpr const char* kSaveImageTitle = "存入相册";
    static constexpr const char* kSavedMessage = "已存入相册";
    static constexpr const char* kShareTitle = "分享";
    static constexpr const char* kCloseLabel = "关闭";  // the close button's accessibility label
    static constexpr const char* kLoadErrorTitle = "网页打不开";
    static constexpr const char* kReloadTitle = "重新加载";
    // The page script's resource (name and type) and the one call the screen makes of it.
    static constexpr const char* kScriptResource = "qvwebview";
    static constexpr const char* kScriptType = "js";

    SingleWebPageViewController();
    ~SingleWebPageViewController() override;

    // The address to load; set by the opener before the screen shows.
    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    // The page (made when the view loads).
    const std::shared_ptr<QVWebView>& webView() const { return webView_; }
    // The error panel, made at the first failed load; shown while its failure stands.
    const std::shared_ptr<UIView>& errorView() const { return errorView_; }
    bool isShowingLoadError() const { return errorView_ && !errorView_->isHidden(); }
    // What the error panel says about the error, under its title; and about a page that
    // came with an HTTP error status.
    static std::string loadErrorText(const NSError& error);
    static std::string httpErrorText(int64_t statusCode);
    // Loads url again (the error panel's button).
    void onTapReload();
    // The address of the picture last long-pressed.
    const std::string& tmpLongPressImageUrl() const { return tmpLongPressImageUrl_; }

    // The share sheet, made on the first share.
    const std::shared_ptr<VeskShareCenter>& shareCenter() const { return shareCenter_; }

    // Dismisses the screen's navigation controller, animated.
    void onTapClose();
    // Shows the share sheet unless it is on screen already.
    void onTapShare();
    // ShareViewDataSource: the address loaded, and the page's title.
    std::optional<std::string> sharedUrl() override;
    std::optional<std::string> sharedLinkTitle() override;
    // The long press, when it begins: its point in the web view times the page's viewport
    // width over the screen view's width, to handleWebviewLongPress.
    void onLongPress(UIGestureRecognizer& recognizer);
    // Asks the page script about the point (each coordinate truncated toward zero); for a
    // picture keeps its address and shows the sheet with "存入相册".
    void handleWebviewLongPress(CGPoint point);
    // Saves the picture of tmpLongPressImageUrl to the album (see above).
    void onSaveWebImage();

    // The page script's text, once it has been read (empty until then or when missing).
    static const std::string& injectedScript();

    // UIWebViewDelegate: every navigation is allowed.
    void webViewDidStartLoad(UIWebView& webView) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void webViewDidFailLoadWithError(UIWebView& webView, const NSError& error) override;
    // UIGestureRecognizerDelegate: the long press works alongside the web view's gestures.
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        UIGestureRecognizer& recognizer, UIGestureRecognizer& other) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

private:
    class ImageLoad;
    void didLoadImage(const std::optional<Data>& data);
    void loadUrl();
    void showLoadError(const std::string& text);
    std::shared_ptr<UIView> sheetHost();

    std::string url_;
    std::string tmpLongPressImageUrl_;
    std::shared_ptr<QVWebView> webView_;
    std::shared_ptr<UIView> errorView_;
    std::shared_ptr<UILabel> errorText_;
    std::shared_ptr<VeskShareCenter> shareCenter_;
};
