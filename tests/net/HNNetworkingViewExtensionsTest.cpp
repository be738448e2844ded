// Groups (the activity indicator, refresh control and alert extensions): following a
// session task through resume, suspend and completion, and an operation through start
// and finish; what each does with a suspended, completed or absent request; observers
// dropped on every new call; the alert's title and message rule, shown only on error
// and observing once.
#include <gtest/gtest.h>

#include "net/HNURLConnectionOperation.h"
#include "net/HNURLSessionManager.h"
#include "net/UIActivityIndicatorView+HNNetworking.h"
#include "net/UIAlertView+HNNetworking.h"
#include "net/UIRefreshControl+HNNetworking.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIRefreshControl.h"
#include "platform/uikit/UIWindow.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Fixture for the view extensions. Tests create tasks through manager_ against the local server,
// hand them to an extension function and then let clock_ deliver the notifications, so a change
// made on a task reaches a view only after settle() or runUntil().
class HNNetworkingViewExtensionsTest : public VirtualTimeTest {
protected:
    // The base comes up first. The shared application is reset before the window is made, so that
    // no window or alert of an earlier test is left when this one becomes key.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        UIApplication::resetSharedApplication();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 480));
        window_->makeKeyAndVisible();
        // Holding back the head keeps a resumed task on "/held" running for as long as a test
        // needs: it ends only when the test cancels it or TearDown releases the reply.
        TestHTTPServer::Reply held = TestHTTPServer::Reply::json("{}");
        held.holdHead = true;
        server_.setReply("/held", held);
        // Status 500 makes a task of manager_ complete with an error, which the alert test relies
        // on; the body itself is valid JSON.
        server_.setReply("/bad", TestHTTPServer::Reply::json("{}", 500));
        manager_ = HNURLSessionManager::initWithSessionConfiguration();
    }
    // Undoes SetUp from the inside out. Held replies are released and the session cancelled first,
    // then settle() lets the resulting callbacks run while manager_ and window_ still exist. The
    // base goes last because clock_ is still needed until then.
    void TearDown() override {
        server_.releaseHeldReplies();
        manager_->session()->invalidateAndCancel();
        clock_.settle();
        manager_.reset();
        window_.reset();
        UIApplication::resetSharedApplication();
        VirtualTimeTest::TearDown();
    }
    // Returns a task that has not been resumed. The completion handler keeps the raw pointer, so a
    // flag passed as done must live until the task has completed; with the default null the
    // completion goes unrecorded.
    std::shared_ptr<NSURLSessionTask> task(const std::string& path, bool* done = nullptr) {
        return manager_->dataTaskWithRequest(NSURLRequest(NSURL::URLWithString(server_.url(path))),
                                             [done](const auto&, const auto&, const auto&) {
                                                 if (done) *done = true;
                                             });
    }
    // A task that has completed, its notifications delivered.
    std::shared_ptr<NSURLSessionTask> completedTask() {
        bool done = false;
        auto t = task("/bad", &done);
        t->resume();
        // EXPECT rather than ASSERT, because the fatal gtest macros can only be used in functions
        // returning void.
        EXPECT_TRUE(clock_.runUntil([&] { return done; }));
        // The flag is set in the completion handler, while the notifications for that completion
        // may still be queued. Settling here keeps them from arriving in the middle of the
        // caller's test.
        clock_.settle();
        return t;
    }
    // Posts a task notification by hand, with the task as its object. The task's own state does
    // not change, so whatever the view does afterwards comes from an observer matching both name
    // and object.
    void postFor(const char* name, const std::shared_ptr<NSURLSessionTask>& t) {
        NSNotificationCenter::defaultCenter()->postNotificationName(name, NotificationObject(t));
        clock_.settle();
    }

    // Members are destroyed in reverse order, so the device outlasts the window, the server and
    // the manager.
    TemporaryDevice device_;
    std::shared_ptr<UIWindow> window_;
    TestHTTPServer server_;
    std::shared_ptr<HNURLSessionManager> manager_;
};

}  // namespace

// Walks one indicator through the states of a task on a held reply, then checks the two calls that
// leave its animation as it was: one with a completed task and one with none.
TEST_F(HNNetworkingViewExtensionsTest, IndicatorFollowsATaskThroughSuspendAndResume) {
    auto view = std::make_shared<UIActivityIndicatorView>();
    auto running = task("/held");
    running->resume();
    // The task is already running, so the indicator must start inside this call; the check below
    // runs before the clock has moved.
    setAnimatingWithStateOfTask(view, running);
    EXPECT_TRUE(view->isAnimating());
    running->suspend();
    clock_.settle();
    EXPECT_FALSE(view->isAnimating());
    running->resume();  // still listening after a suspend
    clock_.settle();
    EXPECT_TRUE(view->isAnimating());
    running->cancel();
    // Cancelling completes the task asynchronously, so the test waits for the indicator to stop
    // instead of checking at once.
    ASSERT_TRUE(clock_.runUntil([&] { return !view->isAnimating(); }));

    // A completed task changes nothing; none only removes the observers.
    view->startAnimating();
    setAnimatingWithStateOfTask(view, completedTask());
    EXPECT_TRUE(view->isAnimating());
    auto other = task("/held");
    other->resume();
    // Lets the task's own resume notification pass first, so that the one posted below is the only
    // one left that could start the indicator.
    clock_.settle();
    setAnimatingWithStateOfTask(view, other);
    setAnimatingWithStateOfTask(view, nullptr);
    // The call with no task leaves the animation alone, so the view is stopped by hand. If an
    // observer for the task had survived, the resume notification posted next would start it
    // again.
    view->stopAnimating();
    postFor(HNNetworkingTaskDidResumeNotification, other);
    EXPECT_FALSE(view->isAnimating());
}

// Neither the tasks nor the operations are ever started here. Notifications are posted by hand, so
// the test controls exactly which object each one names.
TEST_F(HNNetworkingViewExtensionsTest, IndicatorFollowsOnlyItsLatestRequest) {
    auto view = std::make_shared<UIActivityIndicatorView>();
    auto first = task("/held");
    auto second = task("/held");
    setAnimatingWithStateOfTask(view, first);  // suspended: stops
    EXPECT_FALSE(view->isAnimating());
    setAnimatingWithStateOfTask(view, second);
    // The first task's observers were dropped by the call for the second, so its resume
    // notification must leave the indicator still.
    postFor(HNNetworkingTaskDidResumeNotification, first);
    EXPECT_FALSE(view->isAnimating());
    postFor(HNNetworkingTaskDidResumeNotification, second);
    EXPECT_TRUE(view->isAnimating());

    // Operations: start and finish notifications of that operation only.
    auto operation = HNURLConnectionOperation::initWithRequest(
        NSURLRequest(NSURL::URLWithString(server_.url("/held"))));
    // Same URL as the other operation, so only the identity of the object can tell the two apart.
    auto elsewhere = HNURLConnectionOperation::initWithRequest(
        NSURLRequest(NSURL::URLWithString(server_.url("/held"))));
    // The indicator is still animating from the notification above, so the check that follows
    // shows that this call itself stops it.
    setAnimatingWithStateOfOperation(view, operation);  // ready, not executing: stops
    EXPECT_FALSE(view->isAnimating());
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(HNNetworkingOperationDidStartNotification,
                                 NotificationObject(elsewhere));
    clock_.settle();
    EXPECT_FALSE(view->isAnimating());
    center->postNotificationName(HNNetworkingOperationDidStartNotification,
                                 NotificationObject(operation));
    clock_.settle();
    EXPECT_TRUE(view->isAnimating());
    center->postNotificationName(HNNetworkingOperationDidFinishNotification,
                                 NotificationObject(operation));
    clock_.settle();
    EXPECT_FALSE(view->isAnimating());
}

// Unlike the indicator, the refresh control listens only if the task is running at the time of the
// call. Once listening, it follows later suspends and resumes in the same way.
TEST_F(HNNetworkingViewExtensionsTest, RefreshControlEndsAndStopsListeningUnlessRunning) {
    auto control = std::make_shared<UIRefreshControl>();
    auto running = task("/held");
    running->resume();
    setRefreshingWithStateOfTask(control, running);
    EXPECT_TRUE(control->isRefreshing());
    running->suspend();
    clock_.settle();
    EXPECT_FALSE(control->isRefreshing());
    running->resume();
    clock_.settle();
    EXPECT_TRUE(control->isRefreshing());

    // Suspended: ends refreshing and does not listen.
    running->suspend();
    clock_.settle();
    // Refreshing is started by hand in this and the next two steps, so the state after the call
    // shows what the call did and not what was there before.
    control->beginRefreshing();
    setRefreshingWithStateOfTask(control, running);
    EXPECT_FALSE(control->isRefreshing());
    // This resume would start the control again if the observers from the first call were still in
    // place or the second call had added new ones.
    running->resume();
    clock_.settle();
    EXPECT_FALSE(control->isRefreshing());

    // Completed: ends refreshing (where the indicator would change nothing).
    control->beginRefreshing();
    setRefreshingWithStateOfTask(control, completedTask());
    EXPECT_FALSE(control->isRefreshing());

    // None: nothing but dropping observers.
    control->beginRefreshing();
    setRefreshingWithStateOfTask(control, nullptr);
    EXPECT_TRUE(control->isRefreshing());
}

// The description becomes the title only if there is something else to use as the message: the
// recovery suggestion first, then the failure reason. With a description alone, the title is the
// fixed "Error" and the description moves to the message.
TEST_F(HNNetworkingViewExtensionsTest, AlertTitleAndMessageFromTheError) {
    struct Case {
        const char* name;
        NSError error;
        std::string title;
        std::string message;
    };
    const Case cases[] = {
        {.name = "description and suggestion",
         .error = NSError("d", 1,
                          {{NSLocalizedDescriptionKey, std::string("Failed")},
                           {NSLocalizedRecoverySuggestionErrorKey, std::string("Retry")},
                           {NSLocalizedFailureReasonErrorKey, std::string("Because")}}),
         .title = "Failed",
         .message = "Retry"},
        {.name = "description and reason",
         .error = NSError("d", 1,
                          {{NSLocalizedDescriptionKey, std::string("Failed")},
                           {NSLocalizedFailureReasonErrorKey, std::string("Because")}}),
         .title = "Failed",
         .message = "Because"},
        {.name = "description alone",
         .error = NSError::withDescription("d", 1, "Failed"),
         .title = "Error",
         .message = "Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HNAlertText text = HNAlertTextForError(c.error);
        EXPECT_EQ(text.title, c.title);
        EXPECT_EQ(text.message, c.message);
    }
}

TEST_F(HNNetworkingViewExtensionsTest, AlertShowsOnlyForAnErrorAndObservesOnce) {
    auto center = NSNotificationCenter::defaultCenter();
    // Other parts of the process may observe the same center, so the counts below are compared
    // with this starting value and not with zero.
    const size_t before = center->observerCount();

    // A task that ends well: no alert, and the observer is gone.
    bool done = false;
    server_.setReply("/ok", TestHTTPServer::Reply::json("{}"));
    auto good = task("/ok", &done);
    // The observer must be registered before the task is resumed, or a quick completion could pass
    // unseen.
    showAlertViewForTaskWithErrorOnCompletion(good, {});
    EXPECT_EQ(center->observerCount(), before + 1);
    good->resume();
    ASSERT_TRUE(clock_.runUntil([&] { return done; }));
    // The handler that sets done may run before the completion notification is delivered; after
    // settling, the missing alert and the dropped observer are final.
    clock_.settle();
    EXPECT_FALSE(UIAlertView::visibleAlertView());
    EXPECT_EQ(center->observerCount(), before);

    // A task that fails: the alert shows with the error's texts and the given buttons.
    done = false;
    auto bad = task("/bad", &done);
    showAlertViewForTaskWithErrorOnCompletion(bad, {}, "Close", {"Retry"});
    EXPECT_FALSE(UIAlertView::visibleAlertView());  // nothing at once
    bad->resume();
    // Waits for the alert itself and not for done, since the alert is raised by the notification
    // and may come after the handler.
    ASSERT_TRUE(clock_.runUntil([&] { return UIAlertView::visibleAlertView() != nullptr; }));
    auto alert = UIAlertView::visibleAlertView();
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "Request failed: internal server error (500)");
    // The cancel title takes index 0 and the other titles follow in the order given, so "Retry" is
    // at 1.
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Close");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Retry");
    // The observer is already gone while the alert is still on screen; it does not wait for the
    // dismissal.
    EXPECT_EQ(center->observerCount(), before);
    alert->dismissWithClickedButtonIndex(0, false);
    // Moves the clock on so that work scheduled by the dismissal is done before TearDown resets
    // the application.
    clock_.advanceBy(1);
}

// Covers an error from the connection itself, with no HTTP reply, and the button title used when
// the caller gives none.
TEST_F(HNNetworkingViewExtensionsTest, AlertForAFailedOperation) {
    TestHTTPServer closed;
    // The URL is taken while the server is up and the server stopped afterwards, which leaves an
    // address where nothing answers.
    const std::string url = closed.url("/gone");
    closed.stop();
    auto operation =
        HNURLConnectionOperation::initWithRequest(NSURLRequest(NSURL::URLWithString(url)));
    showAlertViewForRequestOperationWithErrorOnCompletion(operation, {});
    operation->start();
    ASSERT_TRUE(clock_.runUntil([&] { return UIAlertView::visibleAlertView() != nullptr; }));
    auto alert = UIAlertView::visibleAlertView();
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Dismiss");
    EXPECT_EQ(alert->message(), operation->error()->localizedDescription());
    alert->dismissWithClickedButtonIndex(0, false);
    clock_.advanceBy(1);
}
