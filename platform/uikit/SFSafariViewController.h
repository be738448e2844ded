#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UINavigationController.h"

class UIWebView;

// The phone's browser as a screen over the app (the platform's SFSafariViewController): the
// page in a web view filling the window below a bar with "完成" (Done) at its left and the
// page's title (its host until the page has a title of its own). The application opens the
// http and https addresses handed to it in one (UIApplication::openURL), as a phone shows
// them in its browser.
//
// The page loads when the screen first appears; links followed in the page stay in it, and
// the app's own URL schemes go to the app as from any web view. A load that fails (not one
// that was cancelled) shows "打不开这个网页" and why (in the phone's language) over the page,
// until the next load.
// A server's page about an error is a page like any other, as in a browser.
// "完成" dismisses the screen, animated.
// Thread: main thread only.
class SFSafariViewController : public UINavigationController {
public:
    explicit SFSafariViewController(NSURL URL);
    ~SFSafariViewController() override;

    const NSURL& URL() const { return URL_; }
    // The page's web view; nullptr until the screen's view has loaded.
    std::shared_ptr<UIWebView> webView() const;
    // Whether the failure of the last load shows, and what it says under its title.
    bool isShowingLoadError() const;
    std::string loadErrorText() const;
    // What the screen says about a failed load.
    static std::string loadErrorText(const NSError& error);

    // "完成": dismisses the screen, animated.
    void onTapDone();

    // Presents a browser for the URL, animated, over the frontmost screen of the app's
    // window (the key window, or the first window of the normal level when the key window
    // is above it). nullptr when no window has a screen to present it from.
    static std::shared_ptr<SFSafariViewController> presentOverApplication(const NSURL& URL);

private:
    class Page;
    NSURL URL_;
    std::shared_ptr<Page> page_;
};
