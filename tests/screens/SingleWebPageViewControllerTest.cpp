// The in-app web page with real pages from a loopback server in the browser engine. Groups:
// loading (on every appearance, only web addresses, the overlay, the page script after
// each load); the long press (the point scaled to the page's pixels, text shows no sheet);
// a failed load (the error panel, its reload, nothing for a cancel; an HTTP error status);
// sharing (the sheet covers the window); saving a picture
// (into the album with its message; nothing for other addresses,
// non-images, pictures over the cap and a server that never answers); the picture of the
// page with its bar, and of a page whose first line shows below the bar.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "screens/QVWebView.h"
#include "screens/SingleWebPageViewController.h"
#include "tests/platform/uikit/WebPageTesting.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVTextNotificationView.h"

namespace {

// A page of text with a picture 100 points down, 160 x 120, and the page's own record of
// the last point the page script asked about.
constexpr const char* kWebPageWithPicture =
    "<html><head><title>山水之间</title><style>body{margin:0;font:16px sans-serif}</style>"
    "<script>var webPageAskedAt='';var webPageFind=document.elementFromPoint.bind(document);"
    "document.elementFromPoint=function(x,y){webPageAskedAt=x+','+y;return webPageFind(x,y);};"
    "</script></head><body>"
    "<p style='margin:0;height:100px;padding:70px 20px 0'>行到水穷处，坐看云起时。</p>"
    "<img src='/red.png' width=160 height=120 style='display:block;margin-left:20px'>"
    "<p style='margin:20px'>偶然值林叟，谈笑无还期。</p></body></html>";

class SingleWebPageViewControllerTest : public WebPageTest {
protected:
    void SetUp() override {
        WebPageTest::SetUp();
        pages_.setReply("/page", webPageHTML(kWebPageWithPicture));
        pages_.setReply("/red.png", webPagePNG(160, 120, 0xFFE02020));
    }
    void TearDown() override {
        pages_.releaseHeldReplies();
        closeScreens(20);  // toasts, sheets and picture loads run out
        QVCircleLoadFullScreenView::hide();
        screen_.reset();
        WebPageTest::TearDown();
    }

    // The screen as its openers present it, for the address.
    void open(const std::string& url) {
        screen_ = std::make_shared<SingleWebPageViewController>();
        screen_->setUrl(url);
        root_->presentViewController(std::make_shared<UINavigationController>(screen_), true);
        clock_.advanceBy(1);
        ASSERT_TRUE(screen_->isVisible());
    }
    // Waits until the page at path is shown and its load has ended.
    ::testing::AssertionResult waitForPage(const std::string& path) {
        auto web = screen_->webView();
        if (runEngineUntil([&] {
                return !web->isLoading() && web->pageURL() &&
                       web->pageURL()->absoluteString() == pages_.url(path);
            }))
            return ::testing::AssertionSuccess();
        std::string seen;
        for (const auto& r : pages_.requests()) seen += " " + r.path;
        return ::testing::AssertionFailure()
               << "the page " << path << " did not load; loading " << web->isLoading() << ", shown "
               << (web->pageURL() ? web->pageURL()->absoluteString() : "-") << ", requests" << seen;
    }
    std::string page(const std::string& script) {
        return screen_->webView()->stringByEvaluatingJavaScriptFromString(script);
    }
    bool overlayShown() const {
        auto overlay = QVCircleLoadFullScreenView::sharedView();
        return overlay && overlay->superview() == screen_->view();
    }
    // The sheet on screen: sheets cover the window.
    std::shared_ptr<QVActionSheet> sheet() const {
        for (const auto& view : window_->subviews())
            if (auto found = std::dynamic_pointer_cast<QVActionSheet>(view)) return found;
        return nullptr;
    }
    // The sheet's cancel row (its panel's last row), in window coordinates.
    static std::optional<CGRect> cancelRowInWindow(const QVActionSheet& shown) {
        std::shared_ptr<QVActioinSheetItem> cancel;
        for (const auto& view : shown.panelView->subviews())
            if (auto row = std::dynamic_pointer_cast<QVActioinSheetItem>(view)) cancel = row;
        if (!cancel || cancel->currentTitle() != "取消") return std::nullopt;
        return cancel->convertRectToView(cancel->bounds(), nullptr);
    }
    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& view : window_->subviews())
            if (auto toast = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = toast->messageLabel.lock()) texts.push_back(label->text());
        return texts;
    }
    // The point of the page's picture centre in the window.
    CGPoint pictureInWindow() {
        auto web = screen_->webView();
        const double zoom = web->bounds().size.width / web->windowSize().width;
        const CGPoint inView{100 * zoom, 230 * zoom};  // the picture's centre in the page
        return web->convertPointToView(inView, nullptr);
    }

    std::shared_ptr<SingleWebPageViewController> screen_;
};

}  // namespace

TEST_F(SingleWebPageViewControllerTest, LoadsTheAddressOnEveryAppearanceAndRunsThePageScript) {
    TestHTTPServer::Reply held = webPageHTML(kWebPageWithPicture);
    held.holdHead = true;
    pages_.setReply("/page", held);
    open(pages_.url("/page"));
    ASSERT_TRUE(runEngineUntil([&] { return pages_.requestCount() > 0; }));
    // Loading: the spinner covers the screen, without a veil.
    EXPECT_TRUE(screen_->webView()->isLoading());
    EXPECT_TRUE(overlayShown());
    CGFloat red, green, blue, veil = 1;
    ASSERT_TRUE(QVCircleLoadFullScreenView::sharedView()->backgroundColor()->getRed(&red, &green,
                                                                                    &blue, &veil));
    EXPECT_EQ(veil, 0);
    pages_.releaseHeldReplies();
    ASSERT_TRUE(waitForPage("/page"));
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(page("typeof QVGetHTMLElementsAtPoint"), "function");
    EXPECT_EQ(screen_->webView()->getTitle(), "山水之间");
    EXPECT_TRUE(screen_->navigationItem()->title().empty());

    // A link followed inside the page: the overlay again, and the script runs in the new page.
    pages_.setReply("/second", webPageHTML("<html><body><p>第二页</p></body></html>"));
    ASSERT_TRUE(screen_->webView()->followLink("/second"));
    EXPECT_TRUE(overlayShown() || !screen_->webView()->isLoading());
    ASSERT_TRUE(waitForPage("/second"));
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(page("typeof QVGetHTMLElementsAtPoint"), "function");

    // Shown again after a screen over it went: the address is loaded again.
    pages_.setReply("/page", webPageHTML(kWebPageWithPicture));
    screen_->navigationController()->presentViewController(std::make_shared<UIViewController>(),
                                                           false);
    clock_.advanceBy(1);
    screen_->navigationController()->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitForPage("/page"));
    EXPECT_EQ(requestsFor("/page"), 2u);
}

TEST_F(SingleWebPageViewControllerTest, LoadsNothingButWebAddresses) {
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/x",
                                "vesk://card/1", "not an address"}) {
        SCOPED_TRACE(address);
        open(address);
        EXPECT_FALSE(screen_->webView()->request());
        EXPECT_FALSE(screen_->webView()->isLoading());
        EXPECT_FALSE(overlayShown());
        root_->dismissViewControllerAnimated(false);
        clock_.advanceBy(1);
    }
    EXPECT_EQ(pages_.requestCount(), 0u);
}

TEST_F(SingleWebPageViewControllerTest, ALongPressAsksAboutThePointInThePagesPixels) {
    open(pages_.url("/page"));
    ASSERT_TRUE(waitForPage("/page"));
    auto web = screen_->webView();
    // A page zoomed out to fit: its viewport is wider than the view.
    pages_.setReply("/wide", webPageHTML("<html><head><style>body{margin:0}</style><script>"
                                         "var webPageAskedAt='';var webPageFind="
                                         "document.elementFromPoint.bind(document);"
                                         "document.elementFromPoint=function(x,y){"
                                         "webPageAskedAt=x+','+y;return webPageFind(x,y);};"
                                         "</script></head><body><div style='width:980px;"
                                         "height:4000px'>宽</div></body></html>"));
    web->setScalesPageToFit(true);
    web->loadRequest(NSURLRequest(NSURL::URLWithString(pages_.url("/wide"))));
    ASSERT_TRUE(waitForPage("/wide"));
    ASSERT_TRUE(runEngineUntil([&] { return web->windowSize().width == 980; }))
        << "viewport " << web->windowSize().width;
    const CGPoint inView{100, 150};
    touches_.longPress(web->convertPointToView(inView, nullptr), 0.8);
    // 980 over 375 points: (261.33, 392) truncated.
    EXPECT_EQ(page("webPageAskedAt"), "261,392");
    EXPECT_FALSE(sheet());

    // The page's other readings: its viewport is as much taller, and it scrolls.
    EXPECT_NEAR(web->windowSize().height,
                web->bounds().size.height * 980 / web->bounds().size.width, 2);
    EXPECT_EQ(web->scrollOffset(), (CGPoint{0, 0}));
    page("window.scrollTo(0, 300)");
    EXPECT_EQ(web->scrollOffset().x, 0);
    EXPECT_NEAR(web->scrollOffset().y, 300, 3);  // the zoomed page scrolls by whole pixels

    // Asked directly, coordinates are truncated toward zero.
    screen_->handleWebviewLongPress({12.9, 40.99});
    EXPECT_EQ(page("webPageAskedAt"), "12,40");
}

TEST_F(SingleWebPageViewControllerTest, APressedPictureIsSavedToTheAlbum) {
    open(pages_.url("/page"));
    ASSERT_TRUE(waitForPage("/page"));
    // Text under the finger: no sheet.
    touches_.longPress(screen_->webView()->convertPointToView({60, 100}, nullptr), 0.8);
    EXPECT_FALSE(sheet());

    touches_.longPress(pictureInWindow(), 0.8);
    EXPECT_EQ(screen_->tmpLongPressImageUrl(), pages_.url("/red.png"));
    auto shown = sheet();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->items.size(), 1u);
    clock_.advanceBy(1);
    EXPECT_EQ(shown->frame(), window_->bounds());
    const std::optional<CGRect> cancel = cancelRowInWindow(*shown);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->maxY(), window_->bounds().maxY()) << "the 取消 row ends at the window's foot";
    auto row = std::dynamic_pointer_cast<QVActioinSheetItem>(shown->items[0]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->currentTitle(), "存入相册");
    const CGRect rowFrame = row->convertRectToView(row->bounds(), nullptr);
    touches_.tap({rowFrame.midX(), rowFrame.midY()});
    ASSERT_TRUE(runEngineUntil([] { return !ALAssetsLibrary::savedPhotoPaths().empty(); }));
    ASSERT_TRUE(runEngineUntil([&] { return !toasts().empty(); }));
    EXPECT_EQ(toasts(), std::vector<std::string>{"已存入相册"});
    EXPECT_EQ(ALAssetsLibrary::savedPhotoPaths().size(), 1u);
    clock_.advanceBy(1.4);
    EXPECT_FALSE(toasts().empty()) << "shown for 1.5 s";
    clock_.advanceBy(0.5);  // its time and the fade
    EXPECT_TRUE(toasts().empty());
}

TEST_F(SingleWebPageViewControllerTest, SavesNothingButAWebPictureWithinTheCap) {
    const std::string overCap(size_t(SingleWebPageViewController::kMaxImageBytes) + 1, 'x');
    TestHTTPServer::Reply announced = webPagePNG(10, 10, 0xFF00FF00);
    announced.body += overCap;  // a picture whose reply is longer than the cap
    TestHTTPServer::Reply streamed = announced;
    streamed.chunked = true;  // the same without a length: stopped once the cap is passed
    pages_.setReply("/big.png", announced);
    pages_.setReply("/streamed.png", streamed);
    pages_.setReply("/text.png", TestHTTPServer::Reply::text("no picture here"));
    // The page's own load of the picture is answered; the save's load is held.
    pages_.setHandler("/hang.png", [asked = std::make_shared<std::atomic<int>>(0)](
                                       const TestHTTPServer::Request&) {
        TestHTTPServer::Reply reply = webPagePNG(10, 10, 0xFF00FF00);
        reply.holdHead = (*asked)++ > 0;
        return reply;
    });
    pages_.setReply("/missing.png", [] {
        TestHTTPServer::Reply r = webPagePNG(10, 10, 0xFF00FF00);
        r.status = 404;
        return r;
    }());
    const struct {
        const char* name;
        std::string src;
        bool timesOut = false;
    } cases[] = {
        {"a data address",
         "data:image/"
         "png;base64,"
         "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5Er"
         "kJggg=="},
        {"a picture over the cap", pages_.url("/big.png")},
        {"a picture over the cap without a length", pages_.url("/streamed.png")},
        {"no picture", pages_.url("/text.png")},
        {"a picture with status 404", pages_.url("/missing.png")},
        {"a server that never answers", pages_.url("/hang.png"), true},
    };
    std::string body =
        "<html><head><style>body{margin:0}img{display:block;width:40px;"
        "height:40px}</style></head><body>";
    for (const auto& c : cases) body += "<img src='" + c.src + "'>";
    pages_.setReply("/pictures", webPageHTML(body + "</body></html>"));
    open(pages_.url("/pictures"));
    ASSERT_TRUE(waitForPage("/pictures"));

    CGFloat y = 20;
    const long baseline = screen_.use_count();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen_->handleWebviewLongPress({20, y});
        y += 40;
        ASSERT_EQ(screen_->tmpLongPressImageUrl(), c.src);
        ASSERT_TRUE(sheet());
        sheet()->onTapCancel();
        clock_.advanceBy(1);
        const size_t asked = pages_.requestCount();
        screen_->onSaveWebImage();
        // A load keeps the screen until it has ended: at once for a refused address, when
        // the reply shows it is no picture within the cap, or at the time-out.
        if (c.timesOut) {
            ASSERT_TRUE(runEngineUntil([&] { return pages_.requestCount() > asked; }));
            clock_.advanceBy(SingleWebPageViewController::kImageTimeout - 1);
            EXPECT_GT(screen_.use_count(), baseline);
            clock_.advanceBy(2);
        }
        ASSERT_TRUE(runEngineUntil([&] { return screen_.use_count() == baseline; }));
        pages_.releaseHeldReplies();
        clock_.advanceBy(1);
        EXPECT_TRUE(ALAssetsLibrary::savedPhotoPaths().empty());
        EXPECT_TRUE(toasts().empty());
    }
}

// The share sheet covers the window, bar included, as on every other screen, so its last
// row, 取消, lies whole on screen (the screen's view starts below the bar: a sheet as tall as
// the screen put there reached past the window's foot). A tap where the share button lies
// falls on the sheet's mask and closes it; the next tap shows one sheet again, for the
// page's address and title.
TEST_F(SingleWebPageViewControllerTest, ShareSheetCoversTheWindowWithItsCancelRowOnScreen) {
    open(pages_.url("/page"));
    ASSERT_TRUE(waitForPage("/page"));
    auto share = screen_->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(share);
    EXPECT_EQ(share->title(), "分享");
    auto button = share->viewIfLoaded();
    ASSERT_TRUE(button && button->window());
    const CGRect frame = button->convertRectToView(button->bounds(), nullptr);
    touches_.tap({frame.midX(), frame.midY()});
    clock_.advanceBy(1);
    ASSERT_TRUE(screen_->shareCenter());
    auto first = screen_->shareCenter()->actionSheet();
    ASSERT_EQ(first->superview(), std::shared_ptr<UIView>(window_));
    EXPECT_EQ(first->frame(), window_->bounds());
    const std::optional<CGRect> cancel = cancelRowInWindow(*first);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->maxY(), window_->bounds().maxY()) << "the 取消 row ends at the window's foot";
    EXPECT_EQ(cancel->height(), QVActionSheet::kRowHeight);
    std::shared_ptr<UIImage> image = window_->renderImage();
    writePicture(*image, "web_page_share.png");
    // The cancel row's white, with its title's ink in the middle of it.
    EXPECT_EQ(pixelAt(*image, 20, cancel->midY()), 0xFFFFFFFFu);
    bool ink = false;
    for (CGFloat x = cancel->midX() - 20; x < cancel->midX() + 20 && !ink; x += 1)
        ink = !colorsNear(pixelAt(*image, x, cancel->midY()), 0xFFFFFFFF, 60);
    EXPECT_TRUE(ink) << "no 取消 drawn in its row";

    touches_.tap({frame.midX(), frame.midY()});  // on the mask over the bar
    EXPECT_TRUE(first->isDismissing());
    clock_.advanceBy(1);
    EXPECT_FALSE(first->superview());
    touches_.tap({frame.midX(), frame.midY()});
    clock_.advanceBy(1);
    size_t sheets = 0;
    for (const auto& view : window_->subviews())
        sheets += std::dynamic_pointer_cast<QVActionSheet>(view) != nullptr;
    EXPECT_EQ(sheets, 1u);
    auto center = screen_->shareCenter();
    ASSERT_TRUE(center);
    EXPECT_EQ(center->shareType(), VeskShareCenter::kShareTypeWebPage);
    EXPECT_EQ(center->actionSheet()->superview(), std::shared_ptr<UIView>(window_));
    auto source = center->dataSource();
    ASSERT_EQ(source.get(), static_cast<ShareViewDataSource*>(screen_.get()));
    EXPECT_EQ(source->sharedUrl(), pages_.url("/page"));
    EXPECT_EQ(source->sharedLinkTitle(), "山水之间");
}

// A load that fails shows the error panel with what went wrong instead of a blank page; its
// button loads the address again, and a load that was only cancelled shows nothing.
TEST_F(SingleWebPageViewControllerTest, AFailedLoadSaysSoAndReloads) {
    std::string address;
    {
        TestHTTPServer down;  // nothing listens at its address once it is gone
        address = down.url("/page");
    }
    open(address);
    ASSERT_TRUE(runEngineUntil([&] { return screen_->isShowingLoadError(); }));
    EXPECT_FALSE(screen_->webView()->isLoading());
    EXPECT_FALSE(overlayShown());
    std::vector<std::string> texts;
    for (const auto& view : screen_->errorView()->subviews())
        if (auto label = std::dynamic_pointer_cast<UILabel>(view)) texts.push_back(label->text());
    EXPECT_EQ(texts, (std::vector<std::string>{SingleWebPageViewController::kLoadErrorTitle,
                                               "连不上网页所在的服务器"}));
    EXPECT_EQ(SingleWebPageViewController::loadErrorText(NSError(WebKitErrorDomain, 300)),
              "网页没能加载（错误 300）");
    clock_.advanceBy(1);
    auto image = window_->renderImage();
    writePicture(*image, "web_page_error.png");
    EXPECT_EQ(pixelAt(*image, 187, 500), 0xFFFFFFFFu);  // the panel's white, not the page's

    // The server is back: the button loads the address again.
    screen_->setUrl(pages_.url("/page"));
    std::shared_ptr<UIButton> reload;
    for (const auto& view : screen_->errorView()->subviews())
        if (auto button = std::dynamic_pointer_cast<UIButton>(view)) reload = button;
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload->currentTitle(), SingleWebPageViewController::kReloadTitle);
    touches_.tap(reload->convertPointToView(CGPoint{60, 20}, nullptr));
    ASSERT_TRUE(waitForPage("/page"));
    EXPECT_FALSE(screen_->isShowingLoadError());

    // Ended by the app before it came: nothing to show.
    TestHTTPServer::Reply held = webPageHTML(kWebPageWithPicture);
    held.holdHead = true;
    pages_.setReply("/slow", held);
    ASSERT_TRUE(screen_->webView()->followLink("/slow"));
    ASSERT_TRUE(runEngineUntil([&] { return requestsFor("/slow") > 0; }));
    screen_->webView()->stopLoading();
    clock_.runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(screen_->isShowingLoadError());
}

// A page the server answers with an error status (its own page about the error, a JSON
// refusal, anything) is no page the user asked for: the error panel shows, as for a server
// that cannot be reached, saying what the status means; the next good load hides it.
TEST_F(SingleWebPageViewControllerTest, AnHTTPErrorShowsTheErrorPanelToo) {
    const struct {
        int status;
        const char* contentType;
        const char* body;
        const char* text;
    } cases[] = {
        {404, "application/json; charset=utf-8", "{\"errormsg\":\"没有这个地址\"}",
         "服务器上没有这个网页（404）"},
        {410, "text/html; charset=utf-8", "<title>没了</title>", "服务器上没有这个网页（410）"},
        {403, "text/html; charset=utf-8", "<title>不让看</title>", "没有权限打开这个网页（403）"},
        {500, "text/html; charset=utf-8", "<title>坏了</title>", "网页所在的服务器出了问题（500）"},
        {400, "text/html; charset=utf-8", "<title>不对</title>",
         "服务器拒绝了这个网页的请求（400）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        TestHTTPServer::Reply reply = TestHTTPServer::Reply::text(c.body, c.status);
        reply.contentType = c.contentType;
        pages_.setReply("/missing", reply);
        std::vector<std::string> texts;
        // On a busy sanitizer run the engine has once failed a load of the test server's
        // page with an unknown error (-1) instead of bringing its status: a second opening
        // tells that apart from a screen that shows the wrong text.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt > 0) {
                root_->dismissViewControllerAnimated(false);
                clock_.advanceBy(1);
            }
            open(pages_.url("/missing"));
            ASSERT_TRUE(runEngineUntil([&] { return screen_->isShowingLoadError(); }));
            texts.clear();
            for (const auto& view : screen_->errorView()->subviews())
                if (auto label = std::dynamic_pointer_cast<UILabel>(view))
                    texts.push_back(label->text());
            if (texts.size() < 2 || texts[1].find("（错误 -1）") == std::string::npos) break;
        }
        EXPECT_FALSE(overlayShown());
        EXPECT_EQ(texts,
                  (std::vector<std::string>{SingleWebPageViewController::kLoadErrorTitle, c.text}));
        if (c.status == 404) {
            clock_.advanceBy(1);
            writePicture(*window_->renderImage(), "web_page_missing.png");
        }
        root_->dismissViewControllerAnimated(false);
        clock_.advanceBy(1);
    }
    // A link in a good page to a missing one, then back to a good one.
    open(pages_.url("/page"));
    ASSERT_TRUE(waitForPage("/page"));
    EXPECT_FALSE(screen_->isShowingLoadError());
    ASSERT_TRUE(screen_->webView()->followLink("/missing"));
    ASSERT_TRUE(runEngineUntil([&] { return screen_->isShowingLoadError(); }));
    ASSERT_TRUE(screen_->webView()->followLink("/page"));
    ASSERT_TRUE(waitForPage("/page"));
    EXPECT_FALSE(screen_->isShowingLoadError());
}

// Picture (PNG at 2x of 375 x 667 points, real fonts): the page with its bar.
TEST_F(SingleWebPageViewControllerTest, PictureOfThePageWithItsBar) {
    open(pages_.url("/page"));
    ASSERT_TRUE(waitForPage("/page"));
    clock_.advanceBy(1);
    // The engine paints the loaded page in real time, after its load has ended: wait until
    // the window shows the page's picture.
    const CGPoint picture = pictureInWindow();
    std::shared_ptr<UIImage> image;
    EXPECT_TRUE(runEngineUntil([&] {
        image = window_->renderImage();
        return colorsNear(pixelAt(*image, picture.x, picture.y), 0xFFE02020, 6);
    }));
    writePicture(*image, "web_page.png");
}

// A page whose first line is a blue band: the page starts where the bar ends, so the band
// shows whole below it (under a translucent bar it would be covered).
TEST_F(SingleWebPageViewControllerTest, PictureOfThePagesFirstLineBelowTheBar) {
    pages_.setReply("/band", webPageHTML("<html><body style='margin:0;background:#fff'>"
                                         "<div style='height:30px;background:#2050E0'></div>"
                                         "<p style='margin:20px'>行到水穷处，坐看云起时。</p>"
                                         "</body></html>"));
    open(pages_.url("/band"));
    ASSERT_TRUE(waitForPage("/band"));
    auto bar = screen_->navigationController()->navigationBar();
    const CGFloat barBottom = bar->convertRectToView(bar->bounds(), nullptr).maxY();
    auto web = screen_->webView();
    const CGRect page = web->convertRectToView(web->bounds(), nullptr);
    EXPECT_EQ(page.minY(), barBottom);
    EXPECT_EQ(page.maxY(), window_->bounds().maxY());
    std::shared_ptr<UIImage> image;
    EXPECT_TRUE(runEngineUntil([&] {
        image = window_->renderImage();
        return colorsNear(pixelAt(*image, 187, barBottom + 2), 0xFF2050E0, 6);
    })) << "the band's top is not below the bar";
    EXPECT_TRUE(colorsNear(pixelAt(*image, 187, barBottom + 28), 0xFF2050E0, 6));
    EXPECT_FALSE(colorsNear(pixelAt(*image, 187, barBottom + 34), 0xFF2050E0, 60));
    writePicture(*image, "web_page_first_line.png");
}
