// Groups: the payload table (what opens, and what is ignored and logged without the
// address); the card after its delay and not before; the page at once in a navigation
// controller, also over modal screens the main controller shows.
#include <gtest/gtest.h>

#include "app/AppScreens.h"
#include "app/MainViewController.h"
#include "app/QVNotificationHandler.h"
#include "platform/foundation/NSLog.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "tests/app/AppLogOn.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// What the screens would make: a plain controller that says what it was made for.
class StandInScreen : public UIViewController {
public:
    // The parameters have other names than the fields, so the moves cannot be misread as moving a
    // field into itself.
    StandInScreen(std::string madeFor, std::string about)
        : kind(std::move(madeFor)), subject(std::move(about)) {}
    const std::string kind, subject;
};

// The app's window as start-up builds it: the main controller at the bottom of a root
// navigation stack with its bar hidden; the stand-in makers installed.
class QVNotificationHandlerTest : public UIKitTest {
protected:
    // The base fixture goes first, and the makers are in place before the main controller is
    // shown. Each setter returns the maker it replaces; both are kept because the makers are
    // shared by the whole process and would otherwise leak into later tests.
    void SetUp() override {
        UIKitTest::SetUp();
        previousCard_ = AppScreens::setCardDetailMaker(
            [](const std::string& id) { return std::make_shared<StandInScreen>("card", id); });
        previousPage_ = AppScreens::setWebPageMaker(
            [](const std::string& url) { return std::make_shared<StandInScreen>("page", url); });
        showMainController();
    }
    void TearDown() override {
        AppScreens::setCardDetailMaker(std::move(previousCard_));
        AppScreens::setWebPageMaker(std::move(previousPage_));
        // The window goes before the base fixture is torn down, the reverse of the order in SetUp.
        window_.reset();
        UIKitTest::TearDown();
    }
    void showMainController() {
        // Kept in main_ because the tests look for presented screens from this controller, not
        // from the navigation controller around it.
        main_ = MainViewController::mainController();
        auto root = std::make_shared<UINavigationController>(main_);
        root->setNavigationBarHidden(true);
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        // Lets the work queued by showing the window finish, so that a test starts with nothing
        // pending.
        settle();
    }
    // The last controller of the presentation chain that starts at the main controller.
    std::shared_ptr<UIViewController> topPresented() const {
        // Stays null when nothing is presented, since the walk starts one step above the main
        // controller. If main shows A and A shows B, the result is B.
        std::shared_ptr<UIViewController> top;
        for (auto c = main_->presentedViewController(); c; c = c->presentedViewController())
            top = c;
        return top;
    }
    // What the top presented controller shows: "card 42", "page <url>", or "" for nothing.
    std::string shown() const {
        auto top = topPresented();
        if (!top) return "";
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(top)) {
            // A page must be the only controller in its stack; any other count gives a text that
            // no expected value matches.
            if (navigation->viewControllers().size() != 1) return "navigation of several";
            auto page = std::dynamic_pointer_cast<StandInScreen>(navigation->topViewController());
            // The word "wrapped" tells a page inside a navigation controller from one presented
            // bare, which would read "page" and the address. Tests can so check the wrapping and
            // the address in one comparison.
            return page ? "wrapped " + page->kind + " " + page->subject : "navigation of other";
        }
        auto screen = std::dynamic_pointer_cast<StandInScreen>(top);
        return screen ? screen->kind + " " + screen->subject : "other";
    }

    std::shared_ptr<MainViewController> main_;
    std::shared_ptr<UIWindow> window_;
    AppScreens::CardDetailMaker previousCard_;
    AppScreens::WebPageMaker previousPage_;
};

}  // namespace

TEST_F(QVNotificationHandlerTest, OpensWhatThePayloadPointsToAndNothingElse) {
    const std::string page = "https://example.com/events?id=3";
    // The shown text is compared in every case, with "" meaning that nothing may open. A null log
    // leaves the log lines unchecked for that case.
    struct Case {
        const char* name;
        Value payload;
        std::string shown;  // after everything has settled
        const char* log;    // a line that must be logged, or nullptr
    };
    const Case cases[] = {
        {.name = "card id as text",
         .payload = Value::dictionary({{"textcardid", "42"}}),
         .shown = "card 42",
         .log = nullptr},
        {.name = "card id as integer",
         .payload = Value::dictionary({{"textcardid", 9001}}),
         .shown = "card 9001",
         .log = nullptr},
        {.name = "page",
         .payload = Value::dictionary({{"webviewurl", page}}),
         .shown = "wrapped page " + page,
         .log = nullptr},
        {.name = "page, scheme in capitals",
         .payload = Value::dictionary({{"webviewurl", "HTTPS://Example.com/A"}}),
         .shown = "wrapped page HTTPS://Example.com/A",
         .log = nullptr},
        {.name = "plain http page",
         .payload = Value::dictionary({{"webviewurl", "http://example.com/"}}),
         .shown = "wrapped page http://example.com/",
         .log = nullptr},
        {.name = "both: the card wins",
         .payload = Value::dictionary({{"textcardid", "7"}, {"webviewurl", page}}),
         .shown = "card 7",
         .log = nullptr},
        {.name = "empty card id beside a page",
         .payload = Value::dictionary({{"textcardid", ""}, {"webviewurl", page}}),
         .shown = "",
         .log = nullptr},
        {.name = "card id true beside a page",
         .payload = Value::dictionary({{"textcardid", true}, {"webviewurl", page}}),
         .shown = "",
         .log = "Push: a card id that is neither text nor a number was ignored"},
        {.name = "card id a real beside a page",
         .payload = Value::dictionary({{"textcardid", 4.5}, {"webviewurl", page}}),
         .shown = "",
         .log = "Push: a card id that is neither text nor a number was ignored"},
        {.name = "card id a list beside a page",
         .payload = Value::dictionary({{"textcardid", Value::array({"42"})}, {"webviewurl", page}}),
         .shown = "",
         .log = "Push: a card id that is neither text nor a number was ignored"},
        {.name = "card id null beside a page",
         .payload = Value::dictionary({{"textcardid", Value()}, {"webviewurl", page}}),
         .shown = "",
         .log = "Push: a card id that is neither text nor a number was ignored"},
        {.name = "neither",
         .payload = Value::dictionary({{"aps", Value::dictionary({{"alert", "hi"}})}}),
         .shown = "",
         .log = nullptr},
        {.name = "not a dictionary", .payload = Value("textcardid"), .shown = "", .log = nullptr},
        {.name = "javascript:",
         .payload = Value::dictionary({{"webviewurl", "javascript:alert(document.cookie)"}}),
         .shown = "",
         .log = "Push: a web page address that is not http or https was ignored"},
        {.name = "file:",
         .payload = Value::dictionary({{"webviewurl", "file:///etc/passwd"}}),
         .shown = "",
         .log = "Push: a web page address that is not http or https was ignored"},
        {.name = "no scheme",
         .payload = Value::dictionary({{"webviewurl", "example.com/page"}}),
         .shown = "",
         .log = "Push: a web page address that is not http or https was ignored"},
        {.name = "the app's own kind of scheme",
         .payload = Value::dictionary({{"webviewurl", "vesk://card/42"}}),
         .shown = "",
         .log = "Push: a web page address that is not http or https was ignored"},
        {.name = "address not text",
         .payload = Value::dictionary({{"webviewurl", 12}}),
         .shown = "",
         .log = "Push: a web page address that is not text was ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log for each case keeps a line written by an earlier payload from satisfying the
        // check of a later one.
        AppLogOn appLog;
        LogCapture log;
        QVNotificationHandler::sharedInstance()->handleNotification(c.payload);
        // Going past the delay serves cards and pages alike, and in the cases that expect nothing
        // it gives a wrongly scheduled card time to show up.
        clock_.advanceBy(QVNotificationHandler::kCardPresentationDelay + 1);
        EXPECT_EQ(shown(), c.shown);
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log));
        }
        // Nothing from outside reaches the log.
        if (const Value* address = c.payload.find("webviewurl"); address && address->isString()) {
            // Checked for accepted and refused addresses alike. The number 12 is skipped by the
            // condition above, as it has no text to search for.
            EXPECT_FALSE(log.contains(address->stringValue()));
        }
        // Dismissing from the main controller clears whatever the case opened. The assertion below
        // ends the test if something is left, since shown() would report it for the next payload.
        main_->dismissViewControllerAnimated(false);
        settle();
        ASSERT_EQ(main_->presentedViewController(), nullptr);
    }
}

TEST_F(QVNotificationHandlerTest, PresentsTheCardAfterItsDelayAndNotBefore) {
    QVNotificationHandler::sharedInstance()->handleNotification(
        Value::dictionary({{"textcardid", "42"}}));
    settle();
    // The two advances add up to exactly the delay, so the card must be absent a millionth before
    // the end and present at the end. A change to the constant needs no change here.
    clock_.advanceBy(QVNotificationHandler::kCardPresentationDelay - 1e-6);
    EXPECT_EQ(main_->presentedViewController(), nullptr);
    clock_.advanceBy(1e-6);
    EXPECT_EQ(shown(), "card 42");  // the card page itself, with no navigation around it
    // The card is already in the presentation chain at this point; it is checked for being visible
    // only after the animation's time has passed.
    clock_.advanceBy(UIViewController::kPresentationDuration);
    EXPECT_TRUE(topPresented()->isVisible());
    EXPECT_TRUE(topPresented()->view()->window() == window_);
}

TEST_F(QVNotificationHandlerTest, PresentsThePageAtOnce) {
    // No clock step comes between this call and the check, so any delay added to the page's path
    // would fail here.
    QVNotificationHandler::sharedInstance()->handleOpenWebView("https://example.com/");
    EXPECT_EQ(shown(), "wrapped page https://example.com/");
    clock_.advanceBy(UIViewController::kPresentationDuration);
    EXPECT_TRUE(topPresented()->isVisible());
}

// A modal screen (one, or one over another) is up when the push is opened: the new screen
// goes over the last of them.
TEST_F(QVNotificationHandlerTest, OpensOverModalScreensTheMainControllerShows) {
    for (int depth : {1, 2}) {
        SCOPED_TRACE(depth);
        // Follows the newest modal screen. At depth 2 the main controller shows modal 0, modal 0
        // shows modal 1, and this ends at modal 1.
        std::shared_ptr<UIViewController> under = main_;
        for (int i = 0; i < depth; ++i) {
            auto modal = std::make_shared<StandInScreen>("modal", std::to_string(i));
            // Presented without animation, so the next screen can go on top without moving the
            // clock.
            under->presentViewController(modal, false);
            under = modal;
        }
        QVNotificationHandler::sharedInstance()->handleNotification(
            Value::dictionary({{"webviewurl", "https://example.com/over"}}));
        EXPECT_EQ(shown(), "wrapped page https://example.com/over");
        // shown() names only the last screen, so the presenter is compared too: the page must hang
        // on the last modal screen.
        EXPECT_EQ(topPresented()->presentingViewController(), under);
        clock_.advanceBy(UIViewController::kPresentationDuration);
        EXPECT_TRUE(topPresented()->isVisible());

        // The page is left up on purpose: the card now has to go over a navigation controller that
        // an earlier push opened.
        QVNotificationHandler::sharedInstance()->handleNotification(
            Value::dictionary({{"textcardid", "5"}}));
        // One step covers both the wait before the card and its animation, as it must be visible
        // right after.
        clock_.advanceBy(QVNotificationHandler::kCardPresentationDelay +
                         UIViewController::kPresentationDuration);
        EXPECT_EQ(shown(), "card 5");
        EXPECT_TRUE(topPresented()->isVisible());

        // Drops the modal screens, page and card together, so the next depth starts from a bare
        // main controller.
        main_->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(QVNotificationHandlerTest, WithoutTheScreensNothingOpens) {
    AppScreens::setCardDetailMaker(nullptr);
    AppScreens::setWebPageMaker(nullptr);
    AppLogOn appLog;
    LogCapture log;
    auto handler = QVNotificationHandler::sharedInstance();
    handler->handleNotification(Value::dictionary({{"textcardid", "42"}}));
    // The page is opened by a direct call, so that the two missing screens are tested apart and
    // each leaves its own line in the log.
    handler->handleOpenWebView("https://example.com/");
    clock_.advanceBy(1);
    EXPECT_EQ(main_->presentedViewController(), nullptr);
    EXPECT_TRUE(log.contains("Push: no card detail screen to open the card with"));
    EXPECT_TRUE(log.contains("Push: no web page screen to open the address with"));
}
