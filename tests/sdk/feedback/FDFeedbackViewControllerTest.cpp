// Groups: the screen's frames (offsets by orientation and system, modal and pushed, the
// page-switch header, row heights, the composer's growth, contact editing, the keyboard);
// the questions page; a scenario on the fake service (typing and sending, a failure and
// re-sending, a photo from the album, the contact line red while its upload failed); voice
// (too short, cancelled, sent at 60 s, played); a picture of the thread, and of a message of
// several lines shown whole; the keyboard goes down after a message is sent.
#include "platform/device/DeviceFacts.h"
#include "platform/device/WaveFile.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSTimer.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIImageWriteToSavedPhotosAlbum.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIWebView.h"
#include "platform/uikit/UIWindow.h"
#include "platform/urlloading/NSURLError.h"
#include "sdk/feedback/FDChatToolBar.h"
#include "sdk/feedback/FDFeedbackItem.h"
#include "sdk/feedback/FDFeedbackSettings.h"
#include "sdk/feedback/FDFeedbackViewController.h"
#include "sdk/feedback/FDFullScreenPhotoView.h"
#include "sdk/feedback/FDPostTableViewCell.h"
#include "sdk/feedback/FDRadialView.h"
#include "sdk/feedback/FDTextView.h"
#include "tests/sdk/feedback/FeedbackServiceTesting.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// The tests set the server's answers and the thread first and call showScreen after that, so the
// screen starts from known contents. From then on the thread is read and changed through
// feedback_, while service_ tells which requests went out and clock_ moves the time on.
class FDFeedbackViewControllerTest : public FeedbackServiceTest {
protected:
    void SetUp() override {
        FeedbackServiceTest::SetUp();
        // The answer for the user id is in place before the facade is fetched, so a request for it
        // at any later moment finds its reply.
        service_.replyJSON(
            "/api/v2/user/getuid",
            Value::dictionary({{"status", 200}, {"data", Value::dictionary({{"uid", "u1"}})}}));
        FDFeedback::setAppkey("0123456789abcdef01234567");
        feedback_ = FDFeedback::sharedInstance();
        // The same id as the "feedback_id" in the replies the tests register, so posts and answers
        // belong to one conversation.
        feedback_->setFeedbackId("C1");
    }
    // The screen, the window and the facade are let go before the base class tears down the
    // fixture parts they worked with.
    void TearDown() override {
        screen_.reset();
        window_.reset();
        feedback_.reset();
        FeedbackServiceTest::TearDown();
    }
    // Changes device facts through a static call, not through the fixture, which is why the tests
    // that use it set 8.1 at their end. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    static void setSystem(const std::string& version) {
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& facts) { facts.systemVersion = version; }));
    }
    // A key window whose root presents (modal) or pushes the screen.
    void showScreen(bool modal) {
        // The widths in the tests come from this 375 by 667 window: full-width bars are 375 wide,
        // and half of it, 187.5, is where the selection line goes for the second button.
        window_ = std::make_shared<UIWindow>(CGRect{{0, 0}, {375, 667}});
        root_ = std::make_shared<UIViewController>();
        if (modal) {
            window_->setRootViewController(root_);
        } else {
            // The plain root goes in first, so the screen is the second controller on the stack
            // and can be popped back to root_.
            nav_ = std::make_shared<UINavigationController>(root_);
            window_->setRootViewController(nav_);
        }
        // The window is key and settled before anything is presented, so the screen appears in a
        // window already on show.
        window_->makeKeyAndVisible();
        settle();
        // The facade makes the screen in both cases; only the modal one brings its own navigation
        // bar.
        screen_ = modal ? feedback_->modalViewController() : feedback_->viewController();
        if (modal)
            root_->presentViewController(screen_, false);
        else
            nav_->pushViewController(screen_, false);
        // Even without animation the screen gets a second of clock time to finish appearing. The
        // back swipe test relies on it, since the screen takes over the gesture only once it has
        // appeared.
        clock_.advanceBy(1);
    }
    // Waits until the service has answered the posts under way (the item's time or its failure).
    bool waitForPosts(size_t count) {
        // Both halves are needed: the request count rises when a post reaches the service, the
        // item changes only when the answer is back. The empty check protects back(). Only the
        // last item is looked at, and count is a total of requests, not an increase since the
        // call.
        return waitFor([&] {
            return service_.requestsTo("/api/v2/feedback/reply/new").size() >= count &&
                   !feedback_->topicAndReplies().empty() &&
                   (feedback_->topicAndReplies().back().find("created_at") != nullptr);
        });
    }
    // An opaque test picture, w by h pixels of four bytes each, with strong colour changes that
    // are easy to recognise in a rendered screen.
    static std::shared_ptr<UIImage> stripes(size_t w, size_t h) {
        std::vector<uint8_t> px(w * h * 4);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) {
                // Rows follow each other without padding: in a picture 320 wide, pixel (2, 1)
                // starts at byte (320 + 2) * 4 = 1288.
                uint8_t* p = &px[(y * w + x) * 4];
                // Integer division makes tiles of 20 by 20 pixels, so the pattern is a
                // checkerboard: (0, 0) gives 0, (20, 0) gives 1, and (20, 20) gives 2, which is 0
                // again.
                const bool band = (x / 20 + y / 20) % 2;
                p[0] = band ? 40 : 230;  // blue
                // Runs from 80 to 199 and starts over every 120 rows, so it stays within a byte:
                // row 239 gives 80 + 119 = 199.
                p[1] = uint8_t(80 + y % 120);
                p[2] = band ? 200 : 90;  // red
                p[3] = 255;
            }
        // The picture has no alpha channel; the fourth byte of each pixel is filler.
        return UIImage::imageWithCGImage(
            CGImage::createWithPixels(w, h, px, kCGImageAlphaNoneSkipFirst));
    }

    std::shared_ptr<FDFeedback> feedback_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<UINavigationController> nav_;
    // Set by showScreen. The two layout tests leave it empty and build their own controllers
    // without a window.
    std::shared_ptr<FDFeedbackViewController> screen_;
};

}  // namespace

// Lays the screen out directly for each case, with no window and no real rotation: the orientation
// is simply passed in, 1 for portrait and 3 for landscape.
TEST_F(FDFeedbackViewControllerTest, OffsetsByOrientationAndSystem) {
    const struct {
        const char* system;
        bool modal;
        int64_t orientation;
        // What the screen reports as its offset. It equals contentTop in each row but the
        // landscape one on 7.1, so the two need separate columns.
        double topViewOffset;
        // In the modal rows with an orientation this is the bottom edge of the bar that the next
        // test expects: 20 + 44 = 64 in portrait on 8.1, 0 + 32 = 32 in landscape, 20 + 32 = 52 in
        // landscape on 7.1, and 0 + 44 = 44 on 6.1.
        double contentTop;
    } cases[] = {
        {"8.1", true, 1, 64, 64}, {"8.1", true, 3, 32, 32}, {"8.1", false, 1, 64, 64},
        {"7.1", true, 1, 64, 64}, {"7.1", true, 3, 32, 52},  // 7.x landscape: 20 lower than 8.0
        {"6.1", true, 1, 44, 44}, {"6.1", false, 1, 0, 0},  {"8.1", true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The system is set before the controller exists, so its creation, the loading of its view
        // and the layout all see the same version.
        setSystem(c.system);
        auto screen = std::make_shared<FDFeedbackViewController>();
        // The style has to be chosen before the view loads, because it decides whether there is a
        // navigation bar at all.
        screen->setModalStyle(c.modal);
        // Called for its effect: a controller loads its view on first access, and the layout call
        // below needs the subviews to be there.
        screen->view();
        screen->updateLayoutWithOrientation(c.orientation);
        // Names the case in each failure reported from here to the end of this pass.
        SCOPED_TRACE(std::string(c.system) + " " + std::to_string(c.orientation) +
                     (c.modal ? " modal" : " pushed"));
        EXPECT_EQ(screen->topViewOffset(), c.topViewOffset);
        EXPECT_EQ(screen->feedbackView()->frame().origin.y, c.contentTop);
        // The page-switch header is 0 high: the thread is what shows.
        EXPECT_EQ(screen->feedbackButton()->frame().size.height, 0);
        EXPECT_EQ(screen->lineView()->frame().size.height, 0);  // and it has no selection line
        EXPECT_FALSE(screen->feedbackView()->isHidden());
        EXPECT_TRUE(screen->faqView()->isHidden());
        // Compares two truths, so it checks both directions: a modal screen must have a bar and a
        // pushed one must not.
        EXPECT_EQ(screen->navBar() != nullptr, c.modal);
    }
    setSystem("8.1");
}

TEST_F(FDFeedbackViewControllerTest, BarsInPortraitAndLandscape) {
    const struct {
        const char* system;
        int64_t orientation;
        // On 7.1 in landscape the bar is 667 wide and starts 20 down, whereas on 8.1 it stays 375
        // wide and starts at 0. This is the 20 points by which the content top differs between the
        // two systems.
        CGRect bar;
    } cases[] = {
        {"8.1", 1, {{0, 20}, {375, 44}}},
        {"8.1", 3, {{0, 0}, {375, 32}}},
        {"7.1", 3, {{0, 20}, {667, 32}}},
        {"6.1", 1, {{0, 0}, {375, 44}}},
    };
    for (const auto& c : cases) {
        setSystem(c.system);
        auto screen = std::make_shared<FDFeedbackViewController>();
        screen->setModalStyle(true);
        screen->view();
        screen->updateLayoutWithOrientation(c.orientation);
        EXPECT_EQ(screen->navBar()->frame(), c.bar) << c.system << " " << c.orientation;
        // The tool bar sits at the bottom of the content, the table above it.
        const CGRect area = screen->feedbackView()->frame();
        // Both are measured inside the content view, so the top offset does not come in. In an
        // area 600 high the tool bar starts at 556 and the table is 556 high, which leaves no gap
        // and no overlap.
        EXPECT_EQ(screen->inputToolBar()->frame().origin.y, area.size.height - 44);
        EXPECT_EQ(screen->mTableView()->bounds().size.height, area.size.height - 44);
    }
    setSystem("8.1");
}

TEST_F(FDFeedbackViewControllerTest, RowHeightsGrowthAndContactEditing) {
    // One row of each kind, in this order: text, picture, voice, empty text. The heights below are
    // asked for by row number, so the order matters.
    feedback_->setTopicAndReplies(
        {Value::dictionary({{"content", "short"}}), Value::dictionary({{"pic_id", "P"}}),
         Value::dictionary({{"audio", "/a.wav"}}), Value::dictionary({{"content", ""}})});
    showScreen(true);
    auto& table = *screen_->mTableView();
    const double oneLine =
        screen_->tableViewHeightForRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0));
    // One line of text rounded up to a whole point, plus 28 around it: a line height of 16.7 would
    // give 17 + 28 = 45. It is computed from the font because the font's metrics are not fixed by
    // the test.
    EXPECT_EQ(oneLine, std::ceil(UIFont::systemFontOfSize(14)->lineHeight()) + 28);
    EXPECT_EQ(screen_->tableViewHeightForRowAtIndexPath(table, NSIndexPath::indexPathForRow(1, 0)),
              77);
    EXPECT_EQ(screen_->tableViewHeightForRowAtIndexPath(table, NSIndexPath::indexPathForRow(2, 0)),
              60);
    // An empty text does not shrink the row to its margins; it gets the same 60 as the voice row.
    EXPECT_EQ(screen_->tableViewHeightForRowAtIndexPath(table, NSIndexPath::indexPathForRow(3, 0)),
              60);

    // Growth: never above topViewOffset, never below 44.
    auto& bar = *screen_->inputToolBar();
    // Growth goes upwards: the bottom edge is remembered here and must stay put while the top
    // moves.
    const double bottom = bar.frame().origin.y + bar.frame().size.height;
    // The argument is a change in height, not a height: 44 + 40 = 84.
    screen_->adjustInputToolbarForComposerTextViewContentSizeChange(40);
    EXPECT_EQ(bar.frame().size.height, 84);
    EXPECT_EQ(bar.frame().origin.y + bar.frame().size.height, bottom);
    // Far more than there is room for, so the top edge stops at the offset and the rest of the
    // change is dropped.
    screen_->adjustInputToolbarForComposerTextViewContentSizeChange(5000);
    EXPECT_EQ(bar.frame().origin.y, screen_->topViewOffset());
    // More than the bar can give back, whatever height the limit left it with, so this reaches the
    // lower bound and not just the earlier height.
    screen_->adjustInputToolbarForComposerTextViewContentSizeChange(-8000);
    EXPECT_EQ(bar.frame().size.height, 44);

    // Contact editing: on makes the bar 82 high, cancel drops the edits.
    screen_->sectionTapped();
    EXPECT_TRUE(bar.isEditMode());
    EXPECT_EQ(bar.frame().size.height, 82);
    // The edits are written straight into the bar's details, in place of typing into the four
    // fields.
    bar.contactInfo().set(
        "contact",
        Value::dictionary({{"im", "x"}, {"phone", ""}, {"email", "e@x.cn"}, {"plain", ""}}));
    // While contacts are edited, the left button means cancel: it ends the mode, restores the
    // height and throws away what was set above.
    screen_->leftButtonPressed();
    EXPECT_FALSE(bar.isEditMode());
    EXPECT_EQ(bar.frame().size.height, 44);
    // Asks only that the typed address is gone, and leaves open what the details were before.
    EXPECT_NE(bar.contactInfo()["contact"]["email"], Value("e@x.cn"));

    // Saved with Send: the header line shows it, and the facade keeps it.
    screen_->sectionTapped();
    bar.contactInfo().set(
        "contact",
        Value::dictionary(
            {{"im", "im-lin-07"}, {"phone", "138"}, {"email", "e@x.cn"}, {"plain", "-"}}));
    // In edit mode sending saves the contact details; it does not post a message to the thread.
    screen_->sendButtonPressed();
    // The match is exact, with full-width colons, a space before the line break and two fields on
    // each line.
    EXPECT_EQ(screen_->infoLabel()->text(), "IM：im-lin-07 电话：138 \n邮箱：e@x.cn 其他：-");
    EXPECT_EQ(feedback_->getUserInfo()["contact"]["email"], Value("e@x.cn"));
}

TEST_F(FDFeedbackViewControllerTest, KeyboardMovesTheBarAndTheTableInsets) {
    feedback_->setTopicAndReplies({Value::dictionary({{"content", "one"}}),
                                   Value::dictionary({{"content", "two"}}),
                                   Value::dictionary({{"content", "three"}})});
    showScreen(true);
    auto& bar = *screen_->inputToolBar();
    auto& table = *screen_->mTableView();
    // The height of the content area is the base for the positions below, as the tool bar's frame
    // is relative to that area.
    const double H = screen_->feedbackView()->frame().size.height;
    ASSERT_EQ(bar.frame().origin.y, H - 44);

    ASSERT_TRUE(bar.inputTextView()->becomeFirstResponder());
    EXPECT_FALSE(screen_->isKeyboardShow());  // on its way up
    clock_.advanceBy(1);
    // The keyboard's height is read, not assumed, so the sums hold for whichever keyboard is
    // shown.
    const double k = UIKeyboard::frame().size.height;
    ASSERT_GT(k, 0);
    EXPECT_TRUE(screen_->isKeyboardShow());
    // The bar keeps its size and moves up by the keyboard's height: with H = 600 and k = 250 its
    // top is at 306.
    EXPECT_EQ(bar.frame(), (CGRect{{0, H - k - 44}, {375, 44}}));
    // The table already ends 44 above the bottom, so 44 is taken off again; what remains is the
    // keyboard, a gap of 10, and whatever the bar has beyond its resting height. With k = 250 that
    // is 260.
    EXPECT_EQ(table.contentInset().bottom, k + 10 + 44 - 44);

    // Dragging the thread while the keyboard is up closes it: the bar goes back down.
    screen_->scrollViewWillBeginDragging(table);
    clock_.advanceBy(1);
    EXPECT_FALSE(bar.inputTextView()->isFirstResponder());
    EXPECT_FALSE(screen_->isKeyboardShow());
    EXPECT_EQ(bar.frame(), (CGRect{{0, H - 44}, {375, 44}}));
    // With the keyboard down and the bar at its resting height, only the gap of 10 is left.
    EXPECT_EQ(table.contentInset().bottom, 44 + 10 - 44);

    // A taller bar (contact editing) rides on the keyboard with its own height.
    screen_->sectionTapped();
    clock_.advanceBy(1);
    // Starting the contact editing has also brought the keyboard up, as k in the position shows.
    EXPECT_EQ(bar.frame(), (CGRect{{0, H - k - 82}, {375, 82}}));
    // Here the bar is 38 higher than at rest, and the inset has to grow with it: with k = 250 it
    // is 250 + 10 + 38 = 298. Otherwise the last row could not be scrolled clear of the bar.
    EXPECT_EQ(table.contentInset().bottom, k + 10 + 82 - 44);
    // Cancelling undoes both things at once: the keyboard goes down and the bar returns to 44.
    screen_->leftButtonPressed();
    clock_.advanceBy(1);
    EXPECT_EQ(bar.frame(), (CGRect{{0, H - 44}, {375, 44}}));
}

// Pushed, the screen becomes the back swipe's delegate once it has appeared, and lets it
// begin; a controller the navigation controller shows gets its back swipe enabled again.
TEST_F(FDFeedbackViewControllerTest, BackSwipeIsTheScreensAndIsEnabledAgainOnShow) {
    showScreen(false);
    // A reference to the navigation controller's own gesture recognizer, so changes made through
    // pop below act on the real swipe.
    const auto& pop = nav_->interactivePopGestureRecognizer();
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->delegate(), static_cast<UIGestureRecognizerDelegate*>(screen_.get()));
    // Asked twice, once of the navigation controller and once of the delegate, because either one
    // could refuse the swipe.
    EXPECT_TRUE(nav_->canBeginInteractivePop());
    EXPECT_TRUE(pop->delegate()->gestureRecognizerShouldBegin(*pop));

    // Switched off first, so that only the call below can be what switches it on.
    pop->setEnabled(false);
    screen_->navigationControllerDidShowViewController(*nav_, root_, false);
    EXPECT_TRUE(pop->isEnabled());
    // As the navigation controller's delegate it hears each controller shown.
    nav_->setDelegate(screen_.get());
    // Off once more: this time the notice has to come from a real pop and not from the test's own
    // call.
    pop->setEnabled(false);
    nav_->popViewControllerAnimated(false);
    clock_.advanceBy(1);
    EXPECT_EQ(nav_->topViewController(), root_);
    EXPECT_TRUE(pop->isEnabled());
    // The delegate was given as a raw pointer, so it is taken back before TearDown lets go of the
    // screen.
    nav_->clearDelegate();
}

// updateTextField (through updateData) changes nothing on the screen.
TEST_F(FDFeedbackViewControllerTest, UpdateTextFieldChangesNothing) {
    showScreen(true);
    // A draft gives the composer something to lose; with an empty one, a call that cleared it
    // would go unnoticed.
    screen_->inputToolBar()->inputTextView()->setText("draft");
    const Value contact = screen_->inputToolBar()->contactInfo();
    const std::string label = screen_->infoLabel()->text();
    screen_->updateTextField();
    EXPECT_EQ(screen_->inputToolBar()->inputTextView()->text(), "draft");
    EXPECT_EQ(screen_->inputToolBar()->contactInfo(), contact);
    EXPECT_EQ(screen_->infoLabel()->text(), label);
}

TEST_F(FDFeedbackViewControllerTest, QuestionButtonLoadsTheQuestionsPage) {
    const auto previousHost = FDFeedbackSettings::setOverride(
        FDFeedbackSettings::kQuestionsHost,
        service_.server().url("").substr(std::string("http://").size()));
    showScreen(true);
    // Editing is started on purpose, so that the check further down that switching pages ends it
    // has something to prove.
    ASSERT_TRUE(screen_->inputToolBar()->inputTextView()->becomeFirstResponder());
    clock_.advanceBy(1);

    screen_->touchFaqView();
    EXPECT_TRUE(screen_->faqButton()->isSelected());
    EXPECT_FALSE(screen_->feedbackButton()->isSelected());
    EXPECT_TRUE(screen_->feedbackView()->isHidden());
    EXPECT_FALSE(screen_->faqView()->isHidden());
    // The line moves under the second of two equal buttons, to 187.5. The divisor is 2.0 because
    // 375 / 2 in integers would give 187.
    EXPECT_EQ(screen_->lineView()->frame().origin.x, 375 / 2.0);
    EXPECT_FALSE(screen_->inputToolBar()->inputTextView()->isFirstResponder());  // editing ended
    auto spinner = screen_->faqViewIndicator();
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->superview(), std::static_pointer_cast<UIView>(screen_->faqView()));
    EXPECT_TRUE(spinner->isAnimating());

    // The page asked for carries the app key; once it has loaded the spinner stops.
    ASSERT_TRUE(clock_.runUntil(
        [&] { return !service_.requestsTo("/feedback_sdk_webview/questions.html").empty(); }, 90));
    const auto seen = service_.requestsTo("/feedback_sdk_webview/questions.html").front();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(FakeFeedbackService::queryFields(seen.query)["appkey"], "0123456789abcdef01234567");
    // The request reaching the server does not mean the page is loaded, so a second wait comes
    // before the spinner is checked.
    ASSERT_TRUE(clock_.runUntil([&] { return !screen_->faqView()->isLoading(); }, 90));
    EXPECT_FALSE(spinner->isAnimating());

    // Back to the thread: the line returns under the first button.
    screen_->touchFaqView();
    // Whatever the second visit to the questions has started, going back must leave the spinner
    // still and the thread on top.
    screen_->touchFeedbackView();
    EXPECT_TRUE(screen_->feedbackButton()->isSelected());
    EXPECT_FALSE(screen_->feedbackView()->isHidden());
    EXPECT_TRUE(screen_->faqView()->isHidden());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_EQ(screen_->lineView()->frame().origin.x, 0);
    // A load that might still be under way is ended before the host is set back.
    screen_->faqView()->stopLoading();
    FDFeedbackSettings::setOverride(FDFeedbackSettings::kQuestionsHost, previousHost);
}

TEST_F(FDFeedbackViewControllerTest, ContactLineIsRedWhileItsUploadFailed) {
    showScreen(true);
    auto& bar = *screen_->inputToolBar();
    auto label = screen_->infoLabel();
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->textColor()->isEqual(*UIColor::blackColor()));
    // Goes through one whole edit and save, and returns once its upload has reached the server. It
    // does not wait for the answer, so the callers wait for the colour themselves. The reply to be
    // given must be registered before it is called.
    const auto save = [&](const char* email) {
        screen_->sectionTapped();
        bar.contactInfo().set(
            "contact",
            Value::dictionary({{"im", ""}, {"phone", ""}, {"email", email}, {"plain", ""}}));
        // Counted before the press, so the wait is for one new request and a second save is not
        // satisfied by the first one's upload.
        const size_t before = service_.requestsTo("/api/v2/user/update").size();
        screen_->sendButtonPressed();
        ASSERT_TRUE(waitFor(
            [&] { return service_.requestsTo("/api/v2/user/update").size() == before + 1; }));
    };
    // The upload fails: the line turns red (the facade marks its contact details failed).
    service_.replyJSON("/api/v2/user/update",
                       Value::dictionary({{"status", 500}, {"error_msg", "busy"}}));
    save("a@b.cn");
    ASSERT_TRUE(waitFor([&] { return label->textColor()->isEqual(*UIColor::redColor()); }));
    // The line shows the new address although the server refused it, and keeps the names of the
    // empty fields.
    EXPECT_EQ(label->text(), "IM： 电话： \n邮箱：a@b.cn 其他：");
    EXPECT_FALSE(UIAlertView::visibleAlertView());  // only a missing connection is an alert
    // Saved again, and it goes through: black again.
    service_.replyJSON("/api/v2/user/update", Value::dictionary({{"status", 200}}));
    save("c@d.cn");
    ASSERT_TRUE(waitFor([&] { return label->textColor()->isEqual(*UIColor::blackColor()); }));
    EXPECT_EQ(feedback_->getUserInfo()["contact"]["email"], Value("c@d.cn"));
}

TEST_F(FDFeedbackViewControllerTest, TypeSendFailResendAndPhoto) {
    // The time in this answer serves as a mark: once the sent item carries exactly this value, the
    // answer has been taken into the thread.
    service_.replyJSON(
        "/api/v2/feedback/reply/new",
        Value::dictionary(
            {{"status", 200},
             {"data", Value::dictionary({{"feedback_id", "C1"}, {"created_at", 1420070400500}})}}));
    showScreen(true);
    EXPECT_EQ(root_->presentedViewController(),
              std::static_pointer_cast<UIViewController>(screen_));
    auto& bar = *screen_->inputToolBar();
    ASSERT_TRUE(bar.inputTextView()->becomeFirstResponder());
    // The driver types into whichever view is first responder, so the composer has to be focused
    // before this.
    ASSERT_TRUE(KeyboardDriver::typeText("Hello there"));
    ASSERT_TRUE(bar.textValid());
    bar.rightButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The composer is emptied on the press itself, before the wait for the server below.
    EXPECT_EQ(bar.inputTextView()->text(), "");
    ASSERT_TRUE(
        waitFor([&] { return !service_.requestsTo("/api/v2/feedback/reply/new").empty(); }));
    // A second wait, because a request that has arrived may not have been answered yet.
    ASSERT_TRUE(waitFor([&] {
        return feedback_->topicAndReplies().back()["created_at"].doubleValue() == 1420070400500.0;
    })) << feedback_->topicAndReplies().back().description();
    const Value sent = feedback_->topicAndReplies().back();
    EXPECT_EQ(sent["content"], Value("Hello there"));
    EXPECT_FALSE(FDFeedbackItem::isFailed(sent));
    EXPECT_EQ(screen_->currentIndexPath()->row(), 0);

    // A failed post: a red item; no connection shows the alert with the description.
    service_.replyJSON("/api/v2/feedback/reply/new", Value::dictionary({{"status", 503}}));
    // Posted through the facade, not the composer: what counts here is how a refused item is
    // marked.
    feedback_->post(Value::dictionary({{"content", "lost"}}));
    ASSERT_TRUE(
        waitFor([&] { return FDFeedbackItem::isFailed(feedback_->topicAndReplies().back()); }));
    // The 503 above marks the item but is not a missing connection, so the offline error is handed
    // to the screen directly to bring up the alert.
    const NSError offline = NSURLErrorMake(NSURLErrorNotConnectedToInternet, std::nullopt);
    screen_->postFinishedWithError(offline);
    auto alert = UIAlertView::visibleAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), offline.localizedDescription());
    alert->tapButtonAtIndex(0);
    // Gives the alert time to go, or the check below that none is visible would find this one.
    clock_.advanceBy(1);

    // Selecting a row that did not fail shows nothing; the failed one offers "重发".
    auto& table = *screen_->mTableView();
    // The rows are rebuilt and laid out at once, so the table matches the two items before its
    // rows are selected.
    table.reloadData();
    table.layoutIfNeeded();
    screen_->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0));
    EXPECT_FALSE(UIAlertView::visibleAlertView());
    // Kept from before the re-sending, so that its id can be compared afterwards.
    const Value failed = feedback_->topicAndReplies().back();
    const size_t count = feedback_->topicAndReplies().size();
    // Selecting a row in code does not tell the table's delegate, so the delegate method is called
    // separately below. The row is selected first, as it would be after a real tap.
    table.selectRowAtIndexPath(NSIndexPath::indexPathForRow(NSInteger(count - 1), 0), false,
                               UITableViewScrollPositionNone);
    screen_->tableViewDidSelectRowAtIndexPath(
        table, NSIndexPath::indexPathForRow(NSInteger(count - 1), 0));
    alert = UIAlertView::visibleAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "重新发送这条消息？");
    service_.replyJSON(
        "/api/v2/feedback/reply/new",
        Value::dictionary(
            {{"status", 200},
             {"data", Value::dictionary({{"feedback_id", "C1"}, {"created_at", 1420070400600}})}}));
    const size_t before = service_.requestsTo("/api/v2/feedback/reply/new").size();
    // Button 1 is the one that sends again, while button 0 closed the earlier alert.
    alert->tapButtonAtIndex(1);
    clock_.advanceBy(1);
    ASSERT_TRUE(waitFor([&] {
        return service_.requestsTo("/api/v2/feedback/reply/new").size() == before + 1 &&
               !FDFeedbackItem::isFailed(feedback_->topicAndReplies().back());
    })) << service_.requestsTo("/api/v2/feedback/reply/new").size() - before
        << " " << feedback_->topicAndReplies().back().description();
    // Re-sending must reuse the failed item: the same number of items and the same reply id, with
    // only the failure gone. A new item would leave the user with the message twice.
    EXPECT_EQ(feedback_->topicAndReplies().size(), count);
    EXPECT_EQ(feedback_->topicAndReplies().back()["reply_id"], failed["reply_id"]);

    // A photo from the album: one picture row, no text.
    bool saved = false;
    // Saving to the album reports back through a callback, so the picker is opened only after
    // saved has turned true; before that there might be no photo to choose.
    UIImageWriteToSavedPhotosAlbum(stripes(320, 240),
                                   [&](const auto&, const auto&) { saved = true; });
    ASSERT_TRUE(waitFor([&] { return saved; }));
    bar.plusButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    clock_.advanceBy(1);
    // The cast gives null if anything other than the photo picker is on show, and the assertion
    // below then stops the test.
    auto picker =
        std::dynamic_pointer_cast<UIImagePickerController>(screen_->presentedViewController());
    ASSERT_TRUE(picker);
    picker->selectPhotoAtIndex(0);
    ASSERT_TRUE(waitFor([&] {
        return feedback_->topicAndReplies().size() == count + 1 &&
               feedback_->topicAndReplies().back().find("pic_id");
    }));
    EXPECT_FALSE(feedback_->topicAndReplies().back().find("content"));
    clock_.advanceBy(1);
    // Choosing a photo must also close the picker, without a further tap.
    EXPECT_FALSE(screen_->presentedViewController());
}

TEST_F(FDFeedbackViewControllerTest, PictureOfTheThread) {
    // Stored under the name that the fourth item refers to as its pic_id, and before the screen is
    // shown, so the thumbnail has a picture to draw.
    ASSERT_TRUE(data_->saveImage(stripes(320, 240), "PICT1", false));
    // Milliseconds, as in created_at. The items are then placed two hours, one hour, ten minutes,
    // two minutes and ten seconds back, oldest first, so rows 0 to 4 follow the order of time.
    const int64_t now = int64_t(NSDate::date().timeIntervalSince1970 * 1000);
    feedback_->setTopicAndReplies({
        Value::dictionary({{"type", "user_reply"},
                           {"content", "The card editor loses my text when I switch apps."},
                           {"created_at", now - 7200000}}),
        Value::dictionary({{"type", "dev_reply"},
                           {"content", "Thanks! Fixed in the next version, out this week."},
                           {"created_at", now - 3600000}}),
        Value::dictionary({{"type", "user_reply"},
                           {"content", "This one did not go out."},
                           {"is_failed", true},
                           {"created_at", now - 600000}}),
        Value::dictionary(
            {{"type", "user_reply"}, {"pic_id", "PICT1"}, {"created_at", now - 120000}}),
        Value::dictionary({{"type", "user_reply"},
                           {"audio", "/a.wav"},
                           {"audio_length", 7},
                           {"created_at", now - 10000}}),
    });
    feedback_->setUserInformation(Value::dictionary(
        {{"contact",
          Value::dictionary(
              {{"im", "im-lin-07"}, {"phone", "138"}, {"email", "a@b.cn"}, {"plain", ""}})}}));
    showScreen(true);
    screen_->mTableView()->reloadData();
    settle();
    auto image = window_->renderImage();
    ASSERT_TRUE(image);
    writePicture(*image, "FDFeedbackViewController.png");
    // The modal bar at the top, white content below the header row.
    EXPECT_EQ(screen_->navBar()->frame().origin.y, 20);
    // No teal selection line shows through the bar's bottom edge: its left half (under
    // which the line would lie) looks like its right half.
    for (double y : {62.25, 62.75, 63.25, 63.75})
        EXPECT_TRUE(colorsNear(pixelAt(*image, 90, y), pixelAt(*image, 290, y), 2)) << y;
    // The header row is 40 high and starts at the bar's lower edge, 64, so 20 further down is its
    // middle.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 200, 64 + 20), 0xFFEEEEEE, 2));  // header row grey 238
    // The stripes: the user's grey 219, the developers' teal; the failed text red.
    auto& table = *screen_->mTableView();
    // Turns a row's place in the table into a place in the picture. The two 40s cancel out,
    // leaving 64 plus the row's own y: a row at 40 in the table is at 104 in the picture.
    // Scrolling is not accounted for, so this holds only while the table is at its top.
    auto rowTop = [&](NSInteger row) {
        return 64 + 40 +
               table.rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)).origin.y - 40;
    };
    // One point in from the left edge hits the stripe, clear of the text, which is searched from
    // 15 on.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 1, rowTop(0) + 20), 0xFFDBDBDB, 2));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 1, rowTop(1) + 20), 0xFF0FB0AA, 2));
    bool red = false;
    // Where the strokes of the letters fall depends on the font, so the start of the failed row is
    // searched in half-point steps until one clearly red point turns up.
    for (double x = 15; x < 150 && !red; x += 0.5)
        for (double y = rowTop(2) + 5; y < rowTop(2) + 25 && !red; y += 0.5) {
            const uint32_t p = pixelAt(*image, x, y);
            // The pixel is ARGB, so red is in bits 16 to 23. Pure red, 0xFFFF0000, passes; the
            // stripe's grey, 0xFFDBDBDB, does not, because its green and blue are 219.
            red = ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
        }
    EXPECT_TRUE(red);

    // The picture's thumbnail opens the photo viewer over the window.
    auto cell = std::dynamic_pointer_cast<FDPostTableViewCell>(
        table.cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0)));
    ASSERT_TRUE(cell && cell->hasThumbImageButton());
    cell->thumbImageButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(screen_->fullScreenView());
    // The viewer exists straight after the tap; the second is for it to finish opening before the
    // picture is taken.
    clock_.advanceBy(1);
    writePicture(*window_->renderImage(), "FDFeedbackViewControllerPhoto.png");
    screen_->fullScreenView()->dismissView();
    // The screen lets go of the viewer only some time after it is dismissed, so the clock moves
    // before the last check.
    clock_.advanceBy(1);
    EXPECT_FALSE(screen_->fullScreenView());
}

// A message of several lines: its row is as tall as its text, and the text label in it
// shows every line above the time (none cut off at the bottom).
TEST_F(FDFeedbackViewControllerTest, PictureOfAMessageOfSeveralLinesShownWhole) {
    const int64_t now = int64_t(NSDate::date().timeIntervalSince1970 * 1000);
    feedback_->setTopicAndReplies({
        Value::dictionary(
            {{"type", "user_reply"},
             {"content",
              "希望能换字体颜色。卡片上的字现在只有黑色一种，深色的图片上看不清；"
              "如果能选白色或者浅灰色，夜里的照片也能用了。另外，竖排的时候标点的位置有点偏。"},
             {"created_at", now - 7200000}}),
        Value::dictionary(
            {{"type", "dev_reply"}, {"content", "收到，谢谢！"}, {"created_at", now - 3600000}}),
    });
    showScreen(true);
    auto& table = *screen_->mTableView();
    table.reloadData();
    settle();
    auto image = window_->renderImage();
    ASSERT_TRUE(image);
    writePicture(*image, "FDFeedbackViewControllerSeveralLines.png");

    const NSIndexPath first = NSIndexPath::indexPathForRow(0, 0);
    auto cell = table.cellForRowAtIndexPath(first);
    ASSERT_TRUE(cell);
    auto text = cell->textLabel();
    auto time = cell->detailTextLabel();
    const CGFloat width = text->bounds().size.width;
    // The height the whole text wants at the width the label really has, to be compared with the
    // height it was given.
    const CGFloat needed = text->sizeThatFits({width, 0}).height;
    // Guards the test itself: if the text fitted on one or two lines, the checks below would prove
    // nothing about long messages.
    EXPECT_GT(needed, 2 * UIFont::systemFontOfSize(14)->lineHeight()) << "several lines";
    EXPECT_GE(text->bounds().size.height, needed) << "every line of the text has room";
    // Each label's bounds are in its own coordinates; both are converted to the cell's so that
    // their edges can be compared.
    const CGRect textBox = text->convertRectToView(text->bounds(), cell.get());
    const CGRect timeBox = time->convertRectToView(time->bounds(), cell.get());
    // Together with the next checks this fixes the order from top to bottom: cell top, text, time,
    // cell bottom, with no overlap between them.
    EXPECT_GE(textBox.minY(), 0);
    EXPECT_LE(textBox.maxY(), timeBox.minY()) << "the time comes below the last line";
    EXPECT_LE(timeBox.maxY(), cell->bounds().size.height);
    EXPECT_GE(time->bounds().size.height, time->sizeThatFits({width, 0}).height);
    // The height the screen announces for the row must be the one the cell really has, or the
    // measurements above would not hold for the table's layout.
    EXPECT_EQ(cell->bounds().size.height, screen_->tableViewHeightForRowAtIndexPath(table, first));
}

// Sending a typed message puts the keyboard away, with the composer emptied and no longer
// first responder; the tool bar goes back down to the bottom.
TEST_F(FDFeedbackViewControllerTest, SendingPutsTheKeyboardAway) {
    service_.replyJSON(
        "/api/v2/feedback/reply/new",
        Value::dictionary(
            {{"status", 200},
             {"data", Value::dictionary({{"feedback_id", "C1"}, {"created_at", 1420070400500}})}}));
    // Both ways of showing the screen run in one fixture, so each pass has to clear up after
    // itself at the bottom of the loop.
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal ? "modal" : "pushed");
        showScreen(modal);
        auto& bar = *screen_->inputToolBar();
        // Measured, not calculated, so the same check serves the modal and the pushed layout.
        const CGFloat restingY = bar.frame().origin.y;
        TouchDriver touches(window_);
        auto composer = bar.inputTextView();
        // Real touches at window coordinates, which is what converting to a null view gives.
        // Unlike a call to becomeFirstResponder, a tap fails if something covers the composer.
        touches.tap(composer->convertPointToView(
            CGPoint{composer->bounds().midX(), composer->bounds().midY()}, nullptr));
        clock_.advanceBy(1);
        // These two assertions make sure the keyboard really was up; without them its absence at
        // the end would mean nothing.
        ASSERT_TRUE(UIKeyboard::isVisible());
        ASSERT_LT(bar.frame().origin.y, restingY) << "the bar rides on the keyboard";
        ASSERT_TRUE(KeyboardDriver::typeText("希望能换字体颜色"));
        clock_.advanceBy(1);
        auto send = bar.rightButton();
        ASSERT_FALSE(send->isHidden());
        // The position is worked out now, not earlier, because the bar has moved up with the
        // keyboard.
        touches.tap(send->convertPointToView(CGPoint{send->bounds().midX(), send->bounds().midY()},
                                             nullptr));
        clock_.advanceBy(1);
        EXPECT_EQ(composer->text(), "");
        EXPECT_FALSE(composer->isFirstResponder());
        EXPECT_FALSE(UIKeyboard::isVisible());
        EXPECT_EQ(bar.frame().origin.y, restingY);
        // The answer changes the item in the thread, and that update must not give the composer
        // its focus back. This is why the keyboard is checked again after it.
        ASSERT_TRUE(waitForPosts(1));
        clock_.advanceBy(1);
        EXPECT_FALSE(UIKeyboard::isVisible()) << "the answer brings it back up";
        // An empty thread and a window without a root, so the next pass starts with no earlier
        // message and no screen still on show.
        feedback_->setTopicAndReplies({});
        window_->setRootViewController(nullptr);
        settle();
    }
}

TEST_F(FDFeedbackViewControllerTest, VoiceRecordingAndPlayback) {
    // Without the codec there is no voice button.
    showScreen(true);
    EXPECT_TRUE(screen_->inputToolBar()->leftButton()->isHidden());
    // The first screen is closed and a second one made after the codec is registered, as the voice
    // button is decided for a screen that finds a codec.
    root_->dismissViewControllerAnimated(false);
    clock_.advanceBy(1);

    TemporaryDirectory micFolder;
    WaveSound sound;
    sound.sampleRate = 8000;
    // A ramp from -15000 to 999 * 30 - 15000 = 14970, which stays within 16 bits. At 8000 samples
    // a second it lasts an eighth of a second.
    for (int i = 0; i < 1000; ++i) sound.samples.push_back(int16_t(i * 30 - 15000));
    const std::string mic = micFolder.file("mic.wav");
    ASSERT_TRUE(writeToFile(sound.encode(), mic, false));
    // The simulated microphone reads from this file, so it is written and announced before the
    // recording starts.
    ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.microphoneFile = mic; }));
    FDVoiceCodecs::registerCodec(FDVoiceCodecs::kOpus, std::make_shared<StandInVoiceCodec>());
    // A local screen, separate from screen_, which still holds the first one; everything below
    // must use this one.
    auto screen = std::make_shared<FDFeedbackViewController>();
    root_->presentViewController(screen, false);
    clock_.advanceBy(1);
    auto& bar = *screen->inputToolBar();
    EXPECT_FALSE(bar.leftButton()->isHidden());
    auto& record = *bar.recordButton();

    // Released at 0.5 s: "说话时间太短" and nothing added.
    record.sendActionsForControlEvents(UIControlEventTouchDown);
    clock_.advanceBy(0.5);
    EXPECT_FALSE(screen->radialView()->isHidden());
    record.sendActionsForControlEvents(UIControlEventTouchUpInside);
    settle();
    EXPECT_EQ(screen->radialView()->infoLabel()->text(), "说话时间太短");
    EXPECT_TRUE(feedback_->topicAndReplies().empty());
    // Lets the notice run out before the next press starts a new recording.
    clock_.advanceBy(1);

    // Dragged off and released outside after 3 s: cancelled, nothing added.
    record.sendActionsForControlEvents(UIControlEventTouchDown);
    clock_.advanceBy(3);
    EXPECT_TRUE(screen->recorder()->isRecording());
    // Leaving the button only changes the hint. The recording is given up at the release outside,
    // which is why the recorder is checked after that.
    record.sendActionsForControlEvents(UIControlEventTouchDragExit);
    EXPECT_EQ(screen->radialView()->infoLabel()->text(), "松开手指，取消发送");
    EXPECT_EQ(record.currentTitle(), "按住 说话");
    record.sendActionsForControlEvents(UIControlEventTouchUpOutside);
    settle();
    EXPECT_FALSE(screen->recorder()->isRecording());
    EXPECT_TRUE(screen->radialView()->isHidden());
    // A cancelled recording leaves no sound behind that a later send could pick up.
    EXPECT_FALSE(screen->recorder()->audioData());
    clock_.advanceBy(1);
    EXPECT_TRUE(feedback_->topicAndReplies().empty());
    EXPECT_TRUE(service_.requestsTo("/api/v2/feedback/reply/new").empty());

    // Held past 60 s: the countdown, then the message goes by itself.
    record.sendActionsForControlEvents(UIControlEventTouchDown);
    clock_.advanceBy(55);
    // The label counts down the seconds left: 60 - 55 = 5.
    EXPECT_EQ(screen->radialView()->countLabel()->text(), "5");
    // Now at 61 s, past the limit, with no release of the button sent: reaching the limit alone
    // must end the recording and post it.
    clock_.advanceBy(6);
    ASSERT_TRUE(waitFor([&] { return !feedback_->topicAndReplies().empty(); }));
    const Value voice = feedback_->topicAndReplies().back();
    EXPECT_TRUE(voice.find("audio"));
    // A little under 60 is accepted, as the measured length need not come out at exactly the
    // limit.
    EXPECT_GE(voice["audio_length"].doubleValue(), 59.9);
    EXPECT_TRUE(screen->radialView()->isHidden());

    // Its play button cycles three frames; a second tap shows the default again.
    screen->mTableView()->reloadData();
    auto cell = std::dynamic_pointer_cast<FDPostTableViewCell>(
        screen->mTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    auto& play = *cell->playRecordButton();
    play.sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(play.imageForState(UIControlStateNormal),
              UIImage::imageNamed("fedo_fb_audio_play_01"));
    // Each step of 0.34 s passes one change of frame: 02 at 0.34, 03 at 0.68, and 01 again at
    // 1.02, which shows that the cycle starts over.
    clock_.advanceBy(0.34);
    EXPECT_EQ(play.imageForState(UIControlStateNormal),
              UIImage::imageNamed("fedo_fb_audio_play_02"));
    clock_.advanceBy(0.34);
    EXPECT_EQ(play.imageForState(UIControlStateNormal),
              UIImage::imageNamed("fedo_fb_audio_play_03"));
    clock_.advanceBy(0.34);
    EXPECT_EQ(play.imageForState(UIControlStateNormal),
              UIImage::imageNamed("fedo_fb_audio_play_01"));
    play.sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(play.imageForState(UIControlStateNormal),
              UIImage::imageNamed("fedo_fb_audio_play_default"));
    // The picture alone would not show that playing has stopped: a timer still running would put a
    // frame back at its next tick.
    EXPECT_FALSE(screen->playRecordButtonAnimationTimer()->isValid());
    // Played to its end: the default again.
    play.sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Longer than the message, which is about 60 s, so the end of the sound, and not a tap, brings
    // the default picture back.
    clock_.advanceBy(61);
    EXPECT_EQ(play.imageForState(UIControlStateNormal),
              UIImage::imageNamed("fedo_fb_audio_play_default"));
    root_->dismissViewControllerAnimated(false);
    clock_.advanceBy(1);
}
