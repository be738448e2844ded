// Groups: counting (operation and task notifications, never below 0, objects without a
// request); the indicator on the virtual clock (shown on the next turn, hidden 0.17 s
// after the last request, no flicker between back-to-back requests, untouched while
// disabled); a real session task's resume, suspend and completion.
#include <gtest/gtest.h>

#include "net/HNNetworkActivityIndicatorManager.h"
#include "net/HNURLConnectionOperation.h"
#include "net/HNURLSessionManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/NSURLSession.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// The manager under test hears the requests through the default notification center, and the tests
// see its effect on the shared application object. Both are made anew for each test, so no count
// or indicator state carries over.
class HNNetworkActivityIndicatorManagerTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        UIApplication::resetSharedApplication();
        manager_ = HNNetworkActivityIndicatorManager::create();
        // The operation is never started, so nothing connects to this address. It serves as the
        // object of the notifications, and its request URL is what makes them count.
        operation_ = HNURLConnectionOperation::initWithRequest(
            NSURLRequest(NSURL::URLWithString("http://127.0.0.1:1/x")));
    }
    void TearDown() override {
        // Taken down in reverse order: the manager goes before the application object whose
        // indicator it sets, and the clock's fixture goes last.
        manager_.reset();
        UIApplication::resetSharedApplication();
        VirtualTimeTest::TearDown();
    }
    // The counting tests look at activityCount() right after posting, without turning the main
    // loop, so the count has to change before this call returns.
    void post(const char* name, NotificationObject object) {
        NSNotificationCenter::defaultCenter()->postNotificationName(name, std::move(object));
    }
    void start() {
        post(HNNetworkingOperationDidStartNotification, NotificationObject(operation_));
    }
    void finish() {
        post(HNNetworkingOperationDidFinishNotification, NotificationObject(operation_));
    }
    bool visible() const {
        return UIApplication::sharedApplication()->isNetworkActivityIndicatorVisible();
    }

    std::shared_ptr<HNNetworkActivityIndicatorManager> manager_;
    std::shared_ptr<HNURLConnectionOperation> operation_;
};

}  // namespace

TEST_F(HNNetworkActivityIndicatorManagerTest, CountsRequestsAndNeverGoesBelowZero) {
    std::vector<int64_t> seen;
    manager_->addActivityCountObserver([&](int64_t count) { seen.push_back(count); });
    finish();
    finish();
    EXPECT_EQ(manager_->activityCount(), 0);
    // The same operation is posted twice and counts twice: the manager counts notifications, not
    // distinct operations.
    start();
    start();
    EXPECT_EQ(manager_->activityCount(), 2);
    EXPECT_TRUE(manager_->isNetworkActivityIndicatorVisible());
    finish();
    finish();
    finish();
    EXPECT_EQ(manager_->activityCount(), 0);
    // The observer hears of each notification, even when the count stays the same. The two early
    // finishes give 0, 0, the starts 1, 2, and the three finishes 1, 0, 0.
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 0, 1, 2, 1, 0, 0}));

    // Setting the count directly has the same lower limit as the notifications.
    manager_->setActivityCount(-5);
    EXPECT_EQ(manager_->activityCount(), 0);
}

// Three objects must be ignored without failing: an operation whose request has no URL, a value
// that is no operation at all, and an empty object.
TEST_F(HNNetworkActivityIndicatorManagerTest, NotificationsWithoutARequestURLCountForNothing) {
    auto noURL = HNURLConnectionOperation::initWithRequest(NSURLRequest());
    post(HNNetworkingOperationDidStartNotification, NotificationObject(noURL));
    post(HNNetworkingOperationDidStartNotification, NotificationObject::fromValue(Value("x")));
    post(HNNetworkingOperationDidStartNotification, NotificationObject());
    EXPECT_EQ(manager_->activityCount(), 0);
}

TEST_F(HNNetworkActivityIndicatorManagerTest, ShowsAtOnceAndHidesAfterTheDelay) {
    // Has to come before the first request: a manager that has not been enabled leaves the
    // indicator alone, as the next test shows.
    manager_->setEnabled(true);
    start();
    EXPECT_FALSE(visible());  // on the next turn of the main loop
    clock_.settle();
    EXPECT_TRUE(visible());

    // One request ends and another starts within 0.17 s: visible throughout.
    finish();
    clock_.advanceBy(0.1);
    EXPECT_TRUE(visible());
    start();
    // The hide set off by finish() was due 0.17 s after it, which is 0.07 s after the new start.
    // This step goes past that moment, to 0.2 s, so an old timer that still fired would show here.
    clock_.advanceBy(0.1);
    EXPECT_TRUE(visible());
    clock_.advanceBy(0.5);
    EXPECT_TRUE(visible());

    finish();
    // The two steps stand on either side of the limit: still visible at 0.16 s, hidden at 0.18 s.
    clock_.advanceBy(0.16);
    EXPECT_TRUE(visible());
    clock_.advanceBy(0.02);
    EXPECT_FALSE(visible());
}

TEST_F(HNNetworkActivityIndicatorManagerTest, DisabledManagerCountsButLeavesTheIndicatorAlone) {
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    start();
    finish();
    clock_.advanceBy(1);
    EXPECT_TRUE(visible());  // not hidden by the manager
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(false);
    // This request is left running, so the count stays at 1 until the finish() further down brings
    // it to 0.
    start();
    clock_.advanceBy(1);
    EXPECT_FALSE(visible());  // not shown either
    EXPECT_EQ(manager_->activityCount(), 1);

    // A hide timer pending when the manager is disabled still fires.
    manager_->setEnabled(true);
    finish();
    // Runs the pending main loop work while the manager is still enabled, so that the hide timer
    // is already set when the next line disables it.
    clock_.settle();
    manager_->setEnabled(false);
    // Switched on by hand so that the hide can be seen. The 0.2 s that follow are longer than the
    // 0.17 s delay.
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    clock_.advanceBy(0.2);
    EXPECT_FALSE(visible());
}

TEST_F(HNNetworkActivityIndicatorManagerTest, SessionTasksCountWhileRunning) {
    TestHTTPServer server;
    TestHTTPServer::Reply held = TestHTTPServer::Reply::json("{}");
    // The server keeps the reply back until releaseHeldReplies(), so the task stays unfinished
    // while the test suspends and resumes it.
    held.holdHead = true;
    server.setReply("/slow", held);
    auto session = HNURLSessionManager::initWithSessionConfiguration();
    bool done = false;
    auto task =
        session->dataTaskWithRequest(NSURLRequest(NSURL::URLWithString(server.url("/slow"))),
                                     [&](const auto&, const auto&, const auto&) { done = true; });
    task->resume();
    clock_.settle();
    EXPECT_EQ(manager_->activityCount(), 1);
    task->suspend();
    clock_.settle();
    EXPECT_EQ(manager_->activityCount(), 0);
    task->resume();
    clock_.settle();
    EXPECT_EQ(manager_->activityCount(), 1);
    // The request must have reached the server before the replies are released, or there might be
    // no held reply to let go.
    ASSERT_TRUE(server.waitForRequestCount(1));
    server.releaseHeldReplies();
    // Waits for both the completion handler and the count, so the test does not depend on which of
    // them comes first.
    ASSERT_TRUE(clock_.runUntil([&] { return done && manager_->activityCount() == 0; }));

    // A task made directly on the session is no manager's: not counted.
    auto foreign = session->session()->dataTaskWithRequest(
        NSURLRequest(NSURL::URLWithString(server.url("/slow"))));
    foreign->resume();
    clock_.settle();
    EXPECT_EQ(manager_->activityCount(), 0);
    // Ends the foreign task, which would otherwise still be waiting for its reply. The final
    // settle() lets the remaining callbacks run while the session and the server still exist.
    session->session()->invalidateAndCancel();
    server.releaseHeldReplies();
    clock_.settle();
}
