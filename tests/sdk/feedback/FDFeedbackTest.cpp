// Groups: posting (first and later messages, photos in two stages, re-sending, refusals),
// contact details, reply checks and their notification, bringing the screen up, feedback
// pushes, keyword tags, voice availability.
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDFeedback.h"
#include "sdk/feedback/FDFeedbackItem.h"
#include "sdk/feedback/FDFeedbackViewController.h"
#include "sdk/feedback/FDRecorder.h"
#include "tests/sdk/feedback/FeedbackServiceTesting.h"

namespace {

// Keeps the results of fetches and posts apart, in order of arrival. An entry without a value is a
// success, so tests can check both how often the delegate was called and with what.
class RecordingFeedbackDelegate : public FDFeedbackDataDelegate {
public:
    void getFinishedWithError(const std::optional<NSError>& error) override {
        gets.push_back(error);
    }
    void postFinishedWithError(const std::optional<NSError>& error) override {
        posts.push_back(error);
    }
    void stopRecordAndPlayback() override { ++stops; }
    std::vector<std::optional<NSError>> gets, posts;
    int stops = 0;
};

// The multipart body's text fields (file parts left out).
std::map<std::string, std::string> formFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    const std::string marker = "Content-Disposition: form-data; name=\"";
    size_t at = 0;
    while ((at = body.find(marker, at)) != std::string::npos) {
        at += marker.size();
        const size_t quote = body.find('"', at);
        const std::string name = body.substr(at, quote - at);
        // A text field's header line ends right after the name, while a file part goes on with a
        // filename. Since at already stands past the marker, the next search moves on to the
        // following part.
        if (body.compare(quote, 3, "\"\r\n") != 0) continue;  // a file part
        // The value begins after the blank line, four characters on, and ends before the line
        // break that precedes the next boundary. A part with name="uid", a blank line and then u1
        // gives fields["uid"] = "u1".
        const size_t start = body.find("\r\n\r\n", quote) + 4;
        const size_t end = body.find("\r\n--", start);
        fields[name] = body.substr(start, end - start);
        at = end;
    }
    return fields;
}

// The feedback screen's place: a controller class of its own.
class StandInFeedbackScreen : public UIViewController {};

// Adds the shared FDFeedback object and a recording delegate to the base fixture, whose scripted
// service, clock, device and data manager the tests use directly.
class FDFeedbackTest : public FeedbackServiceTest {
protected:
    void SetUp() override {
        FeedbackServiceTest::SetUp();
        // Scripted before the shared instance is fetched, so that a request for a user id is
        // answered with "u1" from the start. The tests look for that id in the fields sent.
        service_.replyJSON(
            "/api/v2/user/getuid",
            Value::dictionary({{"status", 200}, {"data", Value::dictionary({{"uid", "u1"}})}}));
        feedback_ = FDFeedback::sharedInstance();
        feedback_->setDelegate(delegate_);
    }
    void TearDown() override {
        // The reverse of SetUp: the window and this test's hold on the feedback object go before
        // the base class takes down its part.
        window_.reset();
        feedback_.reset();
        FeedbackServiceTest::TearDown();
    }
    // A key window of the launched application; its root view controller.
    std::shared_ptr<UIViewController> showKeyWindow() {
        window_ = std::make_shared<UIWindow>(CGRect{{0, 0}, {375, 667}});
        auto root = std::make_shared<UIViewController>();
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        // The window is key and visible before the application launches, and settle lets the
        // launch finish before a test presents anything on the root.
        UIApplication::sharedApplication()->launch(Value());
        settle();
        return root;
    }
    // Posts and waits for the result.
    std::optional<NSError> postAndWait(const Value& payload) {
        // The outer optional tells whether the block has run, the inner one carries its error. A
        // single optional could not tell a success from a block still awaited.
        std::optional<std::optional<NSError>> result;
        feedback_->post(payload, [&](const std::optional<NSError>& e) { result = e; });
        // This check is what reports a block that never came. The return value alone would then be
        // empty, which reads as success.
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(std::nullopt);
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<FDFeedback> feedback_;
    std::shared_ptr<RecordingFeedbackDelegate> delegate_ =
        std::make_shared<RecordingFeedbackDelegate>();
};

}  // namespace

TEST_F(FDFeedbackTest, FirstPostProposesTheThreadAndLaterOnesReplyInIt) {
    FDFeedback::setAppkey("0123456789abcdef01234567");
    // Status 200 with empty data accepts the message but names no thread, so the next post goes to
    // the same address again.
    service_.replyJSON("/api/v2/feedback/new",
                       Value::dictionary({{"status", 200}, {"data", Value::dictionary({})}}));
    EXPECT_FALSE(postAndWait(Value::dictionary({{"content", "first"}})));
    auto first = service_.requestsTo("/api/v2/feedback/new");
    ASSERT_EQ(first.size(), 1u);
    auto fields = formFields(first[0].body);
    EXPECT_TRUE(fields["reply_id"].starts_with("C"));
    // The letter "C" and a 36-character identifier make 37.
    EXPECT_EQ(fields["reply_id"].size(), 37u);
    // The first message's own id doubles as the proposed thread id.
    EXPECT_EQ(fields["feedback_id"], fields["reply_id"]);
    EXPECT_EQ(fields["os_version"], "8.1");
    EXPECT_EQ(fields["language"], "zh-Hans");
    EXPECT_EQ(fields["resolution"], "1334 x 750");
    EXPECT_EQ(fields["carrier"], "中国移动");
    EXPECT_EQ(fields["access"], "WiFi");
    EXPECT_EQ(fields["device_uuid"], feedback_->uuid());
    EXPECT_EQ(fields["type"], "user_reply");
    EXPECT_EQ(fields["is_failed"], "0");
    EXPECT_EQ(fields["uid"], "u1");
    EXPECT_EQ(fields["content"], "first");
    EXPECT_TRUE(first[0].contentType ==
                "multipart/form-data; charset=utf-8; boundary=0xKhTmLbOuNdArY");

    // The service takes the proposed id: the item gets its time.
    const std::string proposed = fields["reply_id"];
    service_.replyJSON(
        "/api/v2/feedback/new",
        Value::dictionary(
            {{"status", 200},
             {"data", Value::dictionary({{"feedback_id", proposed}, {"created_at", 1500}})}}));
    // Emptying the list leaves the next post's item as the one that back() finds below.
    feedback_->setTopicAndReplies({});
    EXPECT_FALSE(postAndWait(Value::dictionary({{"content", "again"}})));
    const std::string accepted = proposed;
    // The thread id is the feedback_id from the service's reply, and the item's time is the
    // created_at beside it.
    EXPECT_EQ(feedback_->dataManager()->feedbackId(), accepted);
    EXPECT_EQ(feedback_->topicAndReplies().back()["created_at"], Value(1500));

    EXPECT_FALSE(postAndWait(Value::dictionary({{"content", "later"}})));
    // Once a thread is known, a post goes to the reply address under an id starting with "R" and
    // names the thread in feedback_id. The device facts are not sent again.
    auto later = service_.requestsTo("/api/v2/feedback/reply/new");
    ASSERT_EQ(later.size(), 1u);
    fields = formFields(later[0].body);
    EXPECT_TRUE(fields["reply_id"].starts_with("R"));
    EXPECT_EQ(fields["feedback_id"], accepted);
    EXPECT_EQ(fields.count("os_version"), 0u);
    EXPECT_TRUE(delegate_->posts.empty());  // the blocks had them
}

TEST_F(FDFeedbackTest, PhotoPostsInTwoStagesAndFailedItemsAreSentAgain) {
    FDFeedback::setAppkey("k");
    // With a thread id in place the posts below go out as replies, so their ids start with "R".
    feedback_->setFeedbackId("C0");
    // 8 by 8 pixels of four bytes each, 256 bytes in all.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xC0);
    auto image = UIImage::imageWithCGImage(
        CGImage::createWithPixels(8, 8, pixels, kCGImageAlphaNoneSkipFirst));
    std::optional<std::optional<NSError>> result;
    // postAndWait takes no image, so the test keeps the result and waits for it itself.
    feedback_->post(
        Value::dictionary({{"content", "dropped"}}),
        [&](const std::optional<NSError>& e) { result = e; }, image);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    const Value item = feedback_->topicAndReplies().back();
    const std::string picId = item["pic_id"].stringValue();
    EXPECT_EQ(picId.size(), 36u);
    // The reply id is derived from the picture's: "R" before the same 36 characters.
    EXPECT_EQ(item["reply_id"], Value("R" + picId));
    // Text given along with a photo is left out, both from the item and from the request checked
    // below.
    EXPECT_FALSE(item.find("content"));
    const auto sent = service_.requestsTo("/api/v2/feedback/reply/new").back();
    // Searched for in the raw body, because formFields skips file parts.
    EXPECT_NE(sent.body.find("name=\"pic\"; filename=\"temp.jpeg\""), std::string::npos);
    EXPECT_EQ(formFields(sent.body).count("pic_id"), 0u);
    EXPECT_EQ(formFields(sent.body).count("content"), 0u);

    // A post that fails leaves a red item; handed back, it goes again with its ids.
    service_.replyJSON("/api/v2/feedback/reply/new", Value::dictionary({{"status", 503}}));
    EXPECT_EQ(postAndWait(Value::dictionary({{"content", "lost"}}))->code, 503);
    // The failed message stays in the list, marked is_failed. This very item is what the user's
    // second attempt hands back to post.
    const Value failed = feedback_->topicAndReplies().back();
    EXPECT_TRUE(failed["is_failed"].boolValue());
    const size_t count = feedback_->topicAndReplies().size();
    service_.replyJSON("/api/v2/feedback/reply/new", Value::dictionary({{"status", 200}}));
    // Time moves on so that the created_at check below means something: an item stamped afresh
    // would carry a later time.
    clock_.advanceBy(30);
    EXPECT_FALSE(postAndWait(failed));
    // The count is unchanged because the item handed back takes the place of the failed one
    // instead of being added beside it.
    EXPECT_EQ(feedback_->topicAndReplies().size(), count);
    const Value again = feedback_->topicAndReplies().back();
    EXPECT_EQ(again["reply_id"], failed["reply_id"]);
    EXPECT_EQ(again["created_at"], failed["created_at"]);
    const auto fields = formFields(service_.requestsTo("/api/v2/feedback/reply/new").back().body);
    EXPECT_EQ(fields.at("reply_id"), failed["reply_id"].stringValue());
}

TEST_F(FDFeedbackTest, FacadeRefusals) {
    LogCapture log;
    FDFeedback::setLogEnabled(true);
    std::optional<NSError> error;
    // The refusals reach this block before post returns, so nothing is waited for. Each call
    // expects a different code, so an error left over from the call before cannot pass for the new
    // one.
    auto keep = [&](const std::optional<NSError>& e) { error = e; };
    feedback_->post(std::nullopt, keep);
    EXPECT_EQ(error->code, 20001);
    // The picture must be an image object. A string under media_image is refused with a code of
    // its own.
    feedback_->post(Value::dictionary({{"media_image", "not an image"}}), keep);
    EXPECT_EQ(error->code, 20002);
    EXPECT_EQ(error->stringForKey("description"),
              "Error: image in post content is not A instance of UIImage.");
    feedback_->post(Value::emptyDictionary(), keep);
    EXPECT_EQ(error->code, 20003);
    feedback_->updateUserInfo(std::nullopt, keep);
    EXPECT_EQ(error->code, 30001);
    EXPECT_EQ(error->domain, "FedoFeedback");
    // Without a block the delegate hears of an empty message too; nothing is added.
    feedback_->post(Value::emptyDictionary());
    // Exactly one entry: the refusals before it had a block and went there alone.
    ASSERT_EQ(delegate_->posts.size(), 1u);
    EXPECT_EQ(delegate_->posts[0]->code, 20003);
    EXPECT_TRUE(feedback_->topicAndReplies().empty());
    EXPECT_TRUE(log.contains("FedoFeedback: Feedback Error: content is not exists or too short"));
    // The switch is static and would stay on for the tests that follow.
    FDFeedback::setLogEnabled(false);
    // All these refusals come before anything is sent. No app key is set in this test, since
    // setting one starts a fetch.
    EXPECT_TRUE(service_.requests().empty());
}

TEST_F(FDFeedbackTest, ContactDetails) {
    EXPECT_EQ(feedback_->getUserInfo(), FDFeedbackItem::emptyUserInfo());
    FDFeedback::setAppkey("k");
    std::optional<std::optional<NSError>> result;
    // The im value is a number on purpose, to show what is kept and what is sent: the stored copy
    // has the text "123", the request the dictionary as it was given.
    const Value info = Value::dictionary(
        {{"contact",
          Value::dictionary({{"im", 123}, {"email", "a@b.c"}, {"phone", ""}, {"plain", ""}})}});
    feedback_->updateUserInfo(info, [&](const std::optional<NSError>& e) { result = e; });
    // Checked before waiting, as the details are stored at once and not only after the service has
    // answered.
    EXPECT_EQ(feedback_->getUserInfo()["contact"]["im"], Value("123"));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    const auto sent = service_.requestsTo("/api/v2/user/update");
    ASSERT_EQ(sent.size(), 1u);
    const auto fields = formFields(sent[0].body);
    EXPECT_EQ(fields.at("uid"), "u1");
    EXPECT_EQ(fields.at("userinfo"), *FDUtil::JSONFragment(info));  // as given
    EXPECT_FALSE(feedback_->getUserInfo()["is_failed"].boolValue());

    service_.replyJSON("/api/v2/user/update",
                       Value::dictionary({{"status", 400}, {"error_msg", "bad"}}));
    // Without a block the result goes to the delegate. The service's status 400 becomes the
    // error's code, and the stored details are marked as failed.
    feedback_->updateUserInfo(info);
    ASSERT_TRUE(waitFor([&] { return delegate_->posts.size() == 1; }));
    EXPECT_EQ(delegate_->posts[0]->code, 400);
    EXPECT_TRUE(feedback_->getUserInfo()["is_failed"].boolValue());
}

TEST_F(FDFeedbackTest, ReplyChecksAndTheirNotification) {
    int notified = 0;
    // The block refers to the local counter, so the observer is removed at the end of the test,
    // before the counter goes.
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [&](const NSNotification&) { ++notified; }, FDFeedback::kCheckFinishedNotification);
    // setAppkey fetches with the notification, even when there is no thread yet.
    FDFeedback::setAppkey("k");
    ASSERT_TRUE(waitFor([&] { return notified == 1; }));
    EXPECT_EQ(delegate_->gets.size(), 1u);
    // With no thread there is nothing to fetch, and the delegate hears of it as error 1000. The
    // notification is posted all the same.
    EXPECT_EQ(delegate_->gets[0]->code, 1000);

    feedback_->setFeedbackId("C5");
    feedback_->get();
    ASSERT_TRUE(waitFor([&] { return delegate_->gets.size() == 2; }));
    EXPECT_FALSE(delegate_->gets[1]);
    // Gives a notification that came late the chance to arrive before the count is checked.
    clock_.settle();
    EXPECT_EQ(notified, 1);  // get() turned it off
    // reloadData fetches and tells the delegate but leaves the notification off, so the count
    // stays at 1 until the key is set again.
    feedback_->reloadData();
    ASSERT_TRUE(waitFor([&] { return delegate_->gets.size() == 3; }));
    EXPECT_EQ(notified, 1);

    // Setting the key again observes resign-active no second time.
    FDFeedback::setAppkey("k");
    ASSERT_TRUE(waitFor([&] { return notified == 2; }));
    UIApplication::sharedApplication()->launch(Value());
    UIApplication::sharedApplication()->sendToBackground();
    settle();
    // The key has been set twice by now. A second observer would make this 2.
    EXPECT_EQ(delegate_->stops, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

TEST_F(FDFeedbackTest, ShowFeedbackAndPushes) {
    auto root = showKeyWindow();
    auto screen = std::make_shared<StandInFeedbackScreen>();
    feedback_->setFeedbackViewController(screen, false);
    FDFeedback::setAppkey("k");
    feedback_->setFeedbackId("C5");

    // A push while active: the alert, and "查看" brings the screen.
    FDFeedback::didReceiveRemoteNotification(Value::dictionary(
        {{"feedback", Value::dictionary({})}, {"aps", Value::dictionary({{"alert", "A reply"}})}}));
    auto alert = UIAlertView::visibleAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "收到新的回复");
    EXPECT_EQ(alert->message(), "A reply");
    alert->tapButtonAtIndex(1);
    // Lets the presentation run to its end before the root is asked what it presents.
    clock_.advanceBy(1);
    EXPECT_EQ(root->presentedViewController(), std::static_pointer_cast<UIViewController>(screen));

    // In front already: only a fetch.
    const size_t before = service_.requestsTo("/api/v2/feedback/reply/show").size();
    FDFeedback::showFeedback();
    // One request more than before shows the fetch. The two checks after it show that the screen
    // was neither replaced nor presented a second time on itself.
    ASSERT_TRUE(waitFor(
        [&] { return service_.requestsTo("/api/v2/feedback/reply/show").size() == before + 1; }));
    EXPECT_EQ(root->presentedViewController(), std::static_pointer_cast<UIViewController>(screen));
    EXPECT_FALSE(screen->presentedViewController());

    // A payload whose "feedback" is no dictionary only logs.
    FDFeedback::setLogEnabled(true);
    LogCapture log;
    FDFeedback::didReceiveRemoteNotification(Value::dictionary({{"feedback", "text"}}));
    FDFeedback::setLogEnabled(false);
    EXPECT_TRUE(log.contains("type error"));
    // The first alert went with its button, and a payload of the wrong type must not bring up
    // another.
    EXPECT_FALSE(UIAlertView::visibleAlertView());
}

// +showFeedback:withAppkey: presents the modal screen from the controller given, or from
// the key window's root without one; a key that is not empty reaches the service client.
TEST_F(FDFeedbackTest, ShowFeedbackWithAnAppKeyPresentsTheModalScreen) {
    // The first call below passes no controller, so it needs a key window with a root to present
    // from.
    auto root = showKeyWindow();
    // Taken once and compared after both calls, since the same modal screen is expected each time.
    const std::shared_ptr<UIViewController> modal = feedback_->modalViewController();

    FDFeedback::showFeedback(nullptr, "0123456789abcdef01234567");
    clock_.advanceBy(1);
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(data_->appKey(), "0123456789abcdef01234567");
    // The one modal screen has to be down again before another controller can present it.
    root->dismissViewControllerAnimated(false);
    clock_.advanceBy(1);

    auto other = std::make_shared<UIViewController>();
    root->presentViewController(other, false);
    clock_.advanceBy(1);
    // The controller given presents the screen, not the key window's root, which is already
    // presenting that controller.
    FDFeedback::showFeedback(other, "", Value::dictionary({{"unused", "yes"}}));
    clock_.advanceBy(1);
    EXPECT_EQ(other->presentedViewController(), modal);
    EXPECT_EQ(data_->appKey(), "0123456789abcdef01234567");  // an empty key changes nothing
    // Dismissing from the root takes down the controller it presents together with the modal
    // screen above it.
    root->dismissViewControllerAnimated(false);
    clock_.advanceBy(1);
}

// The back button goes to the pushable screen, which pops itself with it; the title colour
// reaches the screens that exist from system 7.0 on.
TEST_F(FDFeedbackTest, BackButtonAndTitleColourReachTheScreens) {
    auto root = std::make_shared<UIViewController>();
    auto nav = std::make_shared<UINavigationController>(root);
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {375, 667}});
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    settle();
    auto screen = feedback_->viewController();
    nav->pushViewController(screen, false);
    clock_.advanceBy(1);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // Set while the screen is already on the stack, so the button has to reach a screen that
    // exists, not just one made later.
    feedback_->setBackButton(button);
    ASSERT_TRUE(screen->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->customView(),
              std::static_pointer_cast<UIView>(button));
    // The test attaches no action of its own. That the tap pops the screen shows setBackButton
    // wired the button up.
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    clock_.advanceBy(1);
    EXPECT_EQ(nav->topViewController(), root);

    // The system version changes between two calls on the same objects, so the version in force at
    // the time decides: on 6.1 the comparison must be false, on 8.1 true.
    for (const char* system : {"6.1", "8.1"}) {
        SCOPED_TRACE(system);
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& facts) { facts.systemVersion = system; }));
        auto colour = UIColor::colorWithRed(0.1, 0.5, 0.9, 1);
        feedback_->setTitleColor(colour);
        EXPECT_EQ(screen->titleColor() == colour, std::string(system) == "8.1");
    }
}

// No button is no custom back button: the screen keeps, or gets back, the navigation bar's
// own back button, which pops it.
TEST_F(FDFeedbackTest, ANullBackButtonLeavesTheBarsOwn) {
    auto root = std::make_shared<UIViewController>();
    root->navigationItem()->setTitle("Settings");
    auto nav = std::make_shared<UINavigationController>(root);
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {375, 667}});
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    settle();
    auto screen = feedback_->viewController();
    nav->pushViewController(screen, false);
    clock_.advanceBy(1);
    // Layout comes first, so that the answer reflects the navigation item as it is now and not as
    // it was at the last layout.
    auto shownBack = [&] {
        nav->navigationBar()->layoutIfNeeded();
        return nav->navigationBar()->backButtonView() != nullptr;
    };
    // Checked before any call to setBackButton, as the state the later steps must keep or bring
    // back.
    ASSERT_TRUE(shownBack());

    feedback_->setBackButton(nullptr);  // none set before
    EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem());
    EXPECT_TRUE(shownBack());

    feedback_->setBackButton(UIButton::buttonWithType(UIButtonTypeCustom));
    ASSERT_TRUE(screen->navigationItem()->leftBarButtonItem());
    // A custom left item takes the place of the bar's back button, so both are checked at each
    // step.
    EXPECT_FALSE(shownBack());
    feedback_->setBackButton(nullptr);  // the custom one taken away again
    EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem());
    // Asserted, because the tap that follows needs the button to be there.
    ASSERT_TRUE(shownBack());
    nav->navigationBar()->tapBackButton();
    clock_.advanceBy(1);
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(FDFeedbackTest, TagsQuestionsPageAndVoice) {
    // Each tag maps to the keywords that stand for it. "crash" has two, so two different matches
    // can lead to the same tag.
    feedback_->setTagsMapping(Value::dictionary(
        {{"crash", Value::array({"crash", "闪退"})}, {"pay", Value::array({"refund"})}}));
    // Matched without case; a tag counts when its keyword equals the matched text.
    EXPECT_EQ(
        feedback_->extractTags("refund please, it CRASHES: crash and 闪退", "refund|crash|闪退"),
        (std::vector<std::string>{"pay", "crash"}));
    // The pattern matches "Refund", but the matched text differs in case from the keyword
    // "refund", so there is no tag.
    EXPECT_EQ(feedback_->extractTags("Refund", "refund"), std::vector<std::string>{});
    // There is no address without an app key, so this is checked before the key is set.
    EXPECT_FALSE(FDFeedback::FAQWebUrl());
    FDFeedback::setAppkey("abc");
    EXPECT_EQ(FDFeedback::FAQWebUrl(),
              "http://127.0.0.1:8080/feedback_sdk_webview/questions.html?appkey=abc");
    // Voice stays off until a codec is registered for Opus, and the answer changes on the same
    // object without a restart.
    EXPECT_FALSE(feedback_->audioEnabled());
    FDVoiceCodecs::registerCodec(FDVoiceCodecs::kOpus, std::make_shared<StandInVoiceCodec>());
    EXPECT_TRUE(feedback_->audioEnabled());
    EXPECT_EQ(FDFeedback::messageType(), "fedo_feedback");
}

TEST_F(FDFeedbackTest, LegacyFacadeArchiveIsTakenOverOnce) {
    const Value old = Value::dictionary(
        {{"topicAndReplies",
          Value::array({Value::dictionary(
              {{"type", "user_reply"}, {"reply_id", "C9"}, {"created_at", 9}})})},
         {"uid", "legacy-uid"},
         {"feedback_id", "C9"},
         {"uuid", "legacy-uuid"},
         {"userInfo", Value::dictionary({{"contact", Value::dictionary({{"email", "a@b"}})}})}});
    auto defaults = NSUserDefaults::standardUserDefaults();
    // The old state is one keyed archive under a single defaults key, holding the messages, both
    // ids, the thread and the contact details together.
    defaults->setObject(*NSKeyedArchiver::archivedDataWithRootObject(old), "FedoFeedbackObject");
    feedback_.reset();
    // Saves still under way are finished before the restart, so that none is cut off or lands
    // after it.
    data_->waitForSaves();
    device_.restart();
    feedback_ = FDFeedback::sharedInstance();
    // The fixture's data_ still points to the manager from before the restart. The checks and the
    // wait for saves below need the new one.
    data_ = feedback_->dataManager();
    ASSERT_EQ(feedback_->topicAndReplies().size(), 1u);
    EXPECT_EQ(feedback_->topicAndReplies()[0]["reply_id"], Value("C9"));
    EXPECT_EQ(data_->uid(), "legacy-uid");
    EXPECT_EQ(feedback_->uuid(), "legacy-uuid");
    EXPECT_EQ(feedback_->getUserInfo()["contact"]["email"], Value("a@b"));
    // The old key is removed once its content is taken over, so a later start cannot import it
    // again.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("FedoFeedbackObject"));

    // Something that is no archive of a dictionary is dropped, and nothing taken over.
    NSUserDefaults::standardUserDefaults()->setObject(Data::fromString("junk"),
                                                      "FedoFeedbackObject");
    data_->waitForSaves();
    device_.restart();
    // The one message left is the one taken over earlier, now read from the library's own storage.
    // The junk adds nothing, and its key is removed as well.
    EXPECT_EQ(FDFeedback::sharedInstance()->topicAndReplies().size(), 1u);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("FedoFeedbackObject"));
}
