// Groups: finding views by text (visible, hidden, faded, scrolled away, partial text,
// covered by a view in front, a bar's buttons and title, a web page's elements);
// gestures and typing; wait-for on virtual time, and time standing while a request runs;
// a script's run: a failed line's report and screenshot, quit, and the screenshot's picture.
#include <filesystem>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSTimer.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIWebView.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLRequest.h"
#include "shell/HeadlessRunner.h"
#include "shell/ScreenQuery.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/shell/ShellTestApp.h"
#include "tests/support/TestHTTPServer.h"

class HeadlessRunnerTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        folder_ = pictureFolder() / "headless";
        screen_ = std::make_unique<ShellTestScreen>();
        runner_ = std::make_unique<HeadlessRunner>(
            clock_, folder_.string(), [this](const std::string& text) { reports_ += text; });
        settle();
    }
    void TearDown() override {
        runner_.reset();
        screen_.reset();
        UIKitTest::TearDown();
    }

    // Runs the line and expects it to hold.
    void perform(std::string_view line) {
        std::string failure;
        EXPECT_TRUE(runner_->perform(line, &failure)) << line << ": " << failure;
    }
    // Runs the line and answers what failed (empty when it held).
    std::string failureOf(std::string_view line) {
        std::string failure;
        return runner_->perform(line, &failure) ? std::string() : failure;
    }

    std::filesystem::path folder_;
    std::unique_ptr<ShellTestScreen> screen_;
    std::unique_ptr<HeadlessRunner> runner_;
    std::string reports_;
};

TEST_F(HeadlessRunnerTest, FindsOnlyWhatAPersonSees) {
    struct Case {
        const char* text;
        bool shows;
    };
    const Case cases[] = {
        {"Hello Vesk", true},  // exactly
        {"Vesk", true},        // a part of a label's text
        {"Press", true},       // a button's title
        {"Name", true},        // an empty field's placeholder
        {"Settings", true},    // a picture named by its accessibility label
        {"Row 3", true},       // inside the list's visible part
        {"Row 12", false},     // in the list, scrolled out of its bounds
        {"Secret", false},     // hidden
        {"Faded", false},      // alpha 0
        {"Nowhere", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScreenQuery::isShowing(c.text), c.shows);
        EXPECT_EQ(failureOf(std::string("expect \"") + c.text + "\"").empty(), c.shows);
        EXPECT_EQ(failureOf(std::string("expect-not \"") + c.text + "\"").empty(), !c.shows);
    }
    // "Row 1" is a part of "Row 10" to "Row 19" too; the exact one comes first.
    auto found = ScreenQuery::viewsShowing("Row 1");
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(found.front().exact);
    EXPECT_EQ(ScreenQuery::textOf(*found.front().view), "Row 1");
    EXPECT_EQ(found.front().visible, CGRect::make(20, 250, 300, 40));
}

// A view in front with a solid background over the middle of a text hides it, as a screen
// pushed over another does; one that lets it show through, or misses its middle, does not.
TEST_F(HeadlessRunnerTest, TextUnderASolidViewInFrontDoesNotShow) {
    struct Case {
        const char* name;
        CGRect
            frame;  // window points; the title "Hello Vesk" is 20,30 335x40, "Row 3" 20,370 300x40
        std::shared_ptr<UIColor> color;
        double containerAlpha;  // of a window-sized view holding the cover
        bool titleShows, rowShows;
    };
    const auto solid = UIColor::colorWithWhite(0.9, 1);
    const Case cases[] = {
        {"over both", CGRect::make(0, 0, 375, 667), solid, 1, false, false},
        {"over the list only", CGRect::make(0, 180, 375, 300), solid, 1, true, false},
        {"over the title's left end", CGRect::make(0, 20, 150, 60), solid, 1, true, true},
        {"see-through colour", CGRect::make(0, 0, 375, 667), UIColor::colorWithWhite(0, 0.4), 1,
         true, true},
        {"no colour", CGRect::make(0, 0, 375, 667), nullptr, 1, true, true},
        {"in a half-faded view", CGRect::make(0, 0, 375, 667), solid, 0.5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = std::make_shared<UIView>(screen_->window->bounds());
        container->setAlpha(c.containerAlpha);
        auto cover = std::make_shared<UIView>(c.frame);
        cover->setBackgroundColor(c.color);
        container->addSubview(cover);
        screen_->window->addSubview(container);
        EXPECT_EQ(failureOf("expect \"Hello Vesk\"").empty(), c.titleShows);
        EXPECT_EQ(failureOf("expect-not \"Hello Vesk\"").empty(), !c.titleShows);
        EXPECT_EQ(ScreenQuery::isShowing("Row 3"), c.rowShows);
        container->removeFromSuperview();
    }
    // Views behind a text, and the solid views a text lies in, leave it showing: the list's
    // rows are in its solid grey, and a solid view put behind the title changes nothing.
    auto behind = std::make_shared<UIView>(screen_->window->bounds());
    behind->setBackgroundColor(solid);
    screen_->window->insertSubviewAtIndex(behind, 0);
    perform("expect \"Hello Vesk\"");
    perform("expect \"Row 3\"");

    // wait-for waits, on the virtual clock, until the cover goes.
    auto cover = std::make_shared<UIView>(screen_->window->bounds());
    cover->setBackgroundColor(solid);
    screen_->window->addSubview(cover);
    EXPECT_EQ(failureOf("tap Press"), "\"Press\" does not show");
    EXPECT_EQ(screen_->presses, 0);
    auto timer = NSTimer::scheduledTimerWithTimeInterval(
        3, false, [cover](const auto&) { cover->removeFromSuperview(); });
    const double start = clock_.now();
    perform("wait-for \"Hello Vesk\" 10");
    EXPECT_NEAR(clock_.now() - start, 3, HeadlessRunner::kStep);
}

// The buttons of a navigation bar and its title are found by their text, as a person reads
// them, and a tap on a button sends its action.
TEST_F(HeadlessRunnerTest, FindsABarsButtonsAndTitleByTheirText) {
    auto screen = std::make_shared<UIViewController>();
    screen->navigationItem()->setTitle("编辑资料");
    int done = 0;
    auto doneItem = std::make_shared<UIBarButtonItem>("完成", UIBarButtonItemStyleDone);
    doneItem->setAction([&done](UIBarButtonItem&) { ++done; });
    screen->navigationItem()->setRightBarButtonItem(doneItem);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(std::make_shared<UINavigationController>(screen));
    window->makeKeyAndVisible();
    settle();
    perform("expect 编辑资料");
    perform("tap 完成");
    EXPECT_EQ(done, 1);
    doneItem->setTitle("保存");
    perform("expect-not 完成");
    perform("tap 保存");
    EXPECT_EQ(done, 2);
    window->setHidden(true);
}

// A page in a web view: the app's time stands while it loads, its text is found where its
// element shows, and a tap on a link there leads to the next page in the engine's real time.
TEST_F(HeadlessRunnerTest, WaitsForWebPagesAndFindsTheirText) {
    TestHTTPServer pages;
    TestHTTPServer::Reply first = TestHTTPServer::Reply::text(
        "<html><body style='margin:0;font:20px sans-serif'>"
        "<p style='margin:40px 20px'>行到水穷处，坐看云起时。</p>"
        "<p style='margin:20px'><a href='/second'>下一页</a></p></body></html>");
    first.contentType = "text/html; charset=utf-8";
    TestHTTPServer::Reply second = TestHTTPServer::Reply::text(
        "<html><body><h1>第二页</h1><input placeholder='留言'></body></html>");
    second.contentType = "text/html; charset=utf-8";
    pages.setReply("/first", first);
    pages.setReply("/second", second);
    auto web = std::make_shared<UIWebView>(CGRect::make(0, 200, 375, 400));
    screen_->window->addSubview(web);
    web->loadRequest(NSURLRequest(*NSURL::URLWithString(pages.url("/first"))));

    const double start = clock_.now();
    perform("wait-for 行到水穷处 10");
    EXPECT_LT(clock_.now() - start, 1);  // the load took real time, not the app's
    auto found = ScreenQuery::viewsShowing("行到水穷处，坐看云起时。");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].exact);
    EXPECT_EQ(found[0].view, web);
    EXPECT_NEAR(found[0].visible.origin.y, 240, 2);  // 40 px down the page, at zoom 1
    EXPECT_NEAR(found[0].visible.origin.x, 20, 1);
    perform("expect-not 第二页");

    perform("tap 下一页");
    perform("wait-for 第二页 20");
    perform("expect 留言");
    perform("expect-not 行到水穷处");
    ASSERT_TRUE(web->pageURL());
    EXPECT_EQ(web->pageURL()->absoluteString(), pages.url("/second"));
    // Covered by a solid view in front, the page's text does not show.
    auto cover = std::make_shared<UIView>(screen_->window->bounds());
    cover->setBackgroundColor(UIColor::whiteColor());
    screen_->window->addSubview(cover);
    perform("expect-not 第二页");
    cover->removeFromSuperview();
    web->removeFromSuperview();
}

TEST_F(HeadlessRunnerTest, TapsTypesAndDragsAsAFinger) {
    perform("tap Press");  // the title's label, in the button
    EXPECT_EQ(screen_->presses, 1);
    perform("tap 80 102");
    EXPECT_EQ(screen_->presses, 2);
    perform("expect \"Pressed 2\"");

    EXPECT_EQ(failureOf("type lin"), "the keyboard is not up");
    EXPECT_EQ(failureOf("return"), "the keyboard is not up");
    perform("tap Name");
    perform("type \"lin@vesk.test\"");
    EXPECT_EQ(screen_->field->text(), "lin@vesk.test");
    EXPECT_TRUE(UIKeyboard::isVisible());
    perform("return");

    perform("drag 187 450 187 200 0.3");
    perform("wait-for 2");  // the list slows down and stops
    const double offset = screen_->list->contentOffset().y;
    EXPECT_GE(offset, 250);
    perform("expect-not \"Row 0\"");
    // The first row wholly in view now.
    perform("expect \"Row " + std::to_string(int(offset + 10) / 60 + 1) + "\"");

    EXPECT_EQ(failureOf("tap Secret"), "\"Secret\" does not show");
    EXPECT_EQ(failureOf("pick-photo"), "no photo picker shows");
}

TEST_F(HeadlessRunnerTest, WaitForLetsVirtualTimePassUntilTheTextShows) {
    auto timer = NSTimer::scheduledTimerWithTimeInterval(
        5, false, [this](const auto&) { screen_->count->setText("Done"); });
    const double start = clock_.now();
    perform("wait-for Done 10");
    EXPECT_NEAR(clock_.now() - start, 5, HeadlessRunner::kStep);

    const double before = clock_.now();
    EXPECT_EQ(failureOf("wait-for Never 2"), "\"Never\" did not show within 2 s");
    EXPECT_DOUBLE_EQ(clock_.now(), before + 2);
    perform("wait-for 1.5");
    EXPECT_DOUBLE_EQ(clock_.now(), before + 3.5);
}

// A reply that takes real time arrives while the app's time stands: the request looks
// instant to the app, and the wait still lasts its virtual second afterwards.
TEST_F(HeadlessRunnerTest, TimeStandsWhileARequestIsUnderWay) {
    TestHTTPServer server;
    TestHTTPServer::Reply slow = TestHTTPServer::Reply::text("slowly");
    slow.writeSize = 1;
    slow.pauseBetweenWrites = std::chrono::milliseconds(50);
    server.setReply("/slow", slow);
    // Shared with the handler, which outlives the test when the reply comes late.
    auto arrived = std::make_shared<std::optional<double>>();
    NSURLConnection::sendAsynchronousRequest(
        NSURLRequest::requestWithURL(*NSURL::URLWithString(server.url("/slow"))), nullptr,
        [arrived](auto, std::optional<Data> data, auto) {
            EXPECT_TRUE(data);
            *arrived = Clock::now();
        });
    settle();  // the request has reached the loader
    const double start = clock_.now();
    perform("wait-for 1");
    ASSERT_TRUE(*arrived);
    EXPECT_EQ(**arrived, start);
    EXPECT_DOUBLE_EQ(clock_.now(), start + 1);
}

TEST_F(HeadlessRunnerTest, AFailedLineStopsTheRunWithItsPlaceAndTheScreen) {
    std::string error;
    auto script = ShellScript::parse(
        "tap Press\nscreenshot pressed\n\nexpect \"Pressed 2\"\ntap Press\n", "press.vesk", &error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(runner_->run(*script), 1);
    EXPECT_EQ(screen_->presses, 1);  // the line after the failed one did not run
    const std::string shot = (folder_ / "failed-line-4.png").string();
    EXPECT_EQ(reports_, "press.vesk:4: \"Pressed 2\" does not show (screen: " + shot +
                            ")\n    expect \"Pressed 2\"");
    for (const char* name : {"pressed.png", "failed-line-4.png"}) {
        SCOPED_TRACE(name);
        auto image = UIImage::imageWithContentsOfFile((folder_ / name).string());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->CGImage()->width(), 750u);
        EXPECT_EQ(image->CGImage()->height(), 1334u);
        EXPECT_EQ(pixelAt(*image, 5, 5), 0xFFFFFFFFu);  // the window's white
    }
}

TEST_F(HeadlessRunnerTest, QuitEndsTheRunWell) {
    std::string error;
    auto script = ShellScript::parse("tap Press\nquit\ntap Press\nexpect nothing-at-all\n",
                                     "quit.vesk", &error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(runner_->run(*script), 0);
    EXPECT_TRUE(runner_->quitRequested());
    EXPECT_EQ(screen_->presses, 1);
    EXPECT_TRUE(reports_.empty()) << reports_;
}
