// The phone's browser as a screen of the kit's. Groups: opening (a web address handed to the
// application shows in a browser over the app's frontmost screen, after the call returns;
// a browser running as an app, or no screen to show it over, gets the address instead);
// the screen (the page below a bar with 完成 and the page's title, covering the window;
// 完成 closes it; a page that cannot load says why). Pages come from a server on
// 127.0.0.1 and run in the browser engine, in real time.
#include <gtest/gtest.h>

#include "platform/device/SpringBoard.h"
#include "platform/uikit/SFSafariViewController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIWebView.h"
#include "tests/platform/uikit/WebPageTesting.h"

namespace {

constexpr const char* kStorePage =
    "<html><head><title>商店里的 Vesk</title><style>body{margin:0;font:17px sans-serif}"
    "</style></head><body><div style='height:30px;background:#2050e0'></div>"
    "<p style='margin:20px'>收集字句的字卡</p></body></html>";

class SFSafariViewControllerTest : public WebPageTest {
protected:
    void SetUp() override {
        WebPageTest::SetUp();
        pages_.setReply("/store", webPageHTML(kStorePage));
    }
    // The frontmost screen presented over the root.
    std::shared_ptr<UIViewController> front() const {
        std::shared_ptr<UIViewController> shown = root_;
        while (auto presented = shown->presentedViewController()) shown = presented;
        return shown;
    }
    NSURL address(const std::string& path) const { return *NSURL::URLWithString(pages_.url(path)); }
};

}  // namespace

// The settings screen's 给「Vesk」好评 hands the store's address to the application, which
// opened nothing: the phone's browser does not run here. It opens in the kit's browser, over
// the screen that was in front (here a screen presented over the root), once the call has
// returned; the page shows below the bar, whose title is the page's, and 完成 closes it.
TEST_F(SFSafariViewControllerTest, AWebAddressOpensInTheBrowserOverTheFrontScreen) {
    auto shown = std::make_shared<UIViewController>();
    root_->presentViewController(shown, false);
    clock_.advanceBy(0.5);
    auto app = UIApplication::sharedApplication();
    EXPECT_TRUE(app->canOpenURL(address("/store")));
    EXPECT_TRUE(app->openURL(address("/store")));
    EXPECT_EQ(front(), shown) << "the browser comes after the call has returned";
    clock_.advanceBy(1);
    auto browser = std::dynamic_pointer_cast<SFSafariViewController>(front());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->presentingViewController(), shown);
    EXPECT_EQ(browser->URL().absoluteString(), pages_.url("/store"));
    EXPECT_EQ(browser->view()->frame(), window_->bounds());
    auto web = browser->webView();
    ASSERT_TRUE(web);
    ASSERT_TRUE(runEngineUntil([&] { return web->pageURL() && !web->isLoading(); }));
    EXPECT_EQ(browser->topViewController()->title(), "商店里的 Vesk");
    auto bar = browser->navigationBar();
    const CGFloat barBottom = bar->convertRectToView(bar->bounds(), nullptr).maxY();
    const CGRect page = web->convertRectToView(web->bounds(), nullptr);
    EXPECT_EQ(page.minY(), barBottom);
    EXPECT_EQ(page.maxY(), window_->bounds().maxY());
    std::shared_ptr<UIImage> image;
    EXPECT_TRUE(runEngineUntil([&] {
        image = window_->renderImage();
        return colorsNear(pixelAt(*image, 187, barBottom + 15), 0xFF2050E0, 6);
    })) << "the page's band below the bar";
    writePicture(*image, "SFSafariViewController.png");

    auto done = browser->topViewController()->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->title(), "完成");
    auto button = done->viewIfLoaded();
    ASSERT_TRUE(button && button->window());
    const CGRect frame = button->convertRectToView(button->bounds(), nullptr);
    touches_.tap({frame.midX(), frame.midY()});
    clock_.advanceBy(1);
    EXPECT_EQ(front(), shown);
}

// A browser that runs as an app on the phone (a test's stand-in for it) gets web addresses
// as before; so does the browser when the app has no screen to show one over. Other
// schemes go to the apps that own them, as ever.
TEST_F(SFSafariViewControllerTest, ABrowserAppOrNoScreenGetsTheAddressInstead) {
    auto app = UIApplication::sharedApplication();
    std::vector<std::string> opened;
    SpringBoard::ApplicationHooks hooks;
    hooks.openURL = [&](const NSURL& url, const std::string&) {
        opened.push_back(url.absoluteString());
    };
    {
        auto safari = SpringBoard::launchApplication(SpringBoard::kSafariBundleIdentifier, hooks);
        ASSERT_TRUE(safari);
        EXPECT_TRUE(app->openURL(address("/store")));
        clock_.advanceBy(1);
        EXPECT_EQ(opened, std::vector<std::string>{pages_.url("/store")});
        EXPECT_EQ(front(), root_);
    }
    EXPECT_FALSE(app->openURL(*NSURL::URLWithString("vozo://x")));
    window_->setHidden(true);
    EXPECT_TRUE(app->openURL(address("/later")));
    clock_.advanceBy(1);
    EXPECT_EQ(front(), root_);
    // The address waits for the browser, which gets it when it starts.
    auto safari = SpringBoard::launchApplication(SpringBoard::kSafariBundleIdentifier, hooks);
    clock_.advanceBy(1);
    EXPECT_EQ(opened, (std::vector<std::string>{pages_.url("/store"), pages_.url("/later")}));
}

// A page that cannot load says so over the page, in the phone's language.
TEST_F(SFSafariViewControllerTest, APageThatCannotLoadSaysWhy) {
    std::string gone;
    {
        TestHTTPServer down;  // nothing listens at its address once it is gone
        gone = down.url("/page");
    }
    ASSERT_TRUE(SFSafariViewController::presentOverApplication(*NSURL::URLWithString(gone)));
    clock_.advanceBy(1);
    auto browser = std::dynamic_pointer_cast<SFSafariViewController>(front());
    ASSERT_TRUE(browser);
    ASSERT_TRUE(runEngineUntil([&] { return browser->isShowingLoadError(); }));
    EXPECT_EQ(browser->loadErrorText(), "连不上服务器。");
    EXPECT_EQ(browser->topViewController()->title(), "127.0.0.1");
    clock_.advanceBy(1);
    writePicture(*window_->renderImage(), "SFSafariViewController-error.png");
}
