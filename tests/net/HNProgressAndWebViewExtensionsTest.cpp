// Groups (the progress bar and web view extensions): bars following a session task's
// download and upload counters (unknown totals leave them still; gone bars get
// nothing); bars chained onto an operation's progress; web views loading through an
// operation (charsets of the reply, explicit MIME type and encoding, delegate calls,
// failures and a newer load cancelling the older).
#include <gtest/gtest.h>

#include "net/HNHTTPRequestOperation.h"
#include "net/UIProgressView+HNNetworking.h"
#include "net/UIWebView+HNNetworking.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UIWebView.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSURLError.h"
#include "platform/urlloading/NSURLSession.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Reply = TestHTTPServer::Reply;

// Records the delegate calls as words in the order they arrive, so that a test can compare a whole
// sequence at once.
class DelegateLog : public UIWebViewDelegate {
public:
    void webViewDidStartLoad(UIWebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView&, const NSError&) override {
        events.push_back("fail");
    }
    std::vector<std::string> events;
};

// Fixture for progress bars and web views. The task tests use a plain NSURLSession, so a bar has
// only the task's own counters to follow; the operation and web view tests build on request() and
// leave session_ unused.
class HNProgressAndWebViewExtensionsTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        UIApplication::resetSharedApplication();
        session_ = NSURLSession::sessionWithConfiguration(
            NSURLSessionConfiguration::defaultSessionConfiguration());
    }
    // Replies are released and the session cancelled before settling, so that the last callbacks
    // run while the server and session still exist.
    void TearDown() override {
        server_.releaseHeldReplies();
        session_->invalidateAndCancel();
        clock_.settle();
        UIApplication::resetSharedApplication();
        VirtualTimeTest::TearDown();
    }
    NSURLRequest request(const std::string& path) const {
        return NSURLRequest(NSURL::URLWithString(server_.url(path)));
    }
    // Waits for the completed state and then settles, so that counter changes still on their way
    // reach the bars before a test reads them. Returns false if the task did not end in time;
    // callers assert on the result.
    bool runToEnd(const std::shared_ptr<NSURLSessionTask>& task) {
        const bool ended =
            clock_.runUntil([&] { return task->state() == NSURLSessionTaskStateCompleted; });
        clock_.settle();
        return ended;
    }
    // The text of the page the web view shows, once its load has ended (in real time, with
    // a generous bound: the engine's first page of a process starts its web processes).
    std::string pageText(UIWebView& webView) {
        EXPECT_TRUE(clock_.runUntil([&] { return !webView.isLoading(); }, 90));
        // The script gives an empty string if there is no body, so a web view that never received
        // a page reads as "".
        return webView.stringByEvaluatingJavaScriptFromString(
            "document.body ? document.body.textContent : ''");
    }

    TemporaryDevice device_;
    TestHTTPServer server_;
    std::shared_ptr<NSURLSession> session_;
};

}  // namespace

TEST_F(HNProgressAndWebViewExtensionsTest, BarFollowsATaskDownload) {
    Reply big = Reply::text(std::string(200000, 'd'));
    big.contentType = "application/octet-stream";
    // The server sends 50000 bytes and then waits, which stops the bar at a known point: 50000 /
    // 200000 = 0.25.
    big.holdAfterBytes = 50000;
    server_.setReply("/big", big);
    auto bar = std::make_shared<UIProgressView>();
    auto task = session_->dataTaskWithRequest(request("/big"));
    setProgressWithDownloadProgressOfTask(bar, task, true);
    // The animated flag is kept separately for download and upload: setting it for the download
    // leaves the upload flag false.
    EXPECT_TRUE(hn_downloadProgressAnimated(*bar));
    EXPECT_FALSE(hn_uploadProgressAnimated(*bar));
    task->resume();
    // The held part may arrive in several pieces: wait for all of it.
    ASSERT_TRUE(clock_.runUntil([&] { return bar->progress() >= 0.25f; }));
    // Settling gives any further progress the chance to arrive, so the exact comparison below
    // shows that the bar really rests at the held part.
    clock_.settle();
    EXPECT_FLOAT_EQ(bar->progress(), 0.25f);  // 50000 of 200000, held there
    server_.releaseHeldReplies();
    ASSERT_TRUE(runToEnd(task));
    EXPECT_FLOAT_EQ(bar->progress(), 1.0f);
}

// Uploads the same 1000 bytes twice, first as data with a known length and then as a stream
// without one.
TEST_F(HNProgressAndWebViewExtensionsTest, BarFollowsATaskUploadUnlessTheTotalIsUnknown) {
    server_.setReply("/up", Reply::json("{}"));
    const Data body(std::string(1000, 'u').data(), 1000);

    auto known = std::make_shared<UIProgressView>();
    NSMutableURLRequest post(request("/up"));
    post.setHTTPMethod("POST");
    auto task = session_->uploadTaskWithRequest(post, body);
    setProgressWithUploadProgressOfTask(known, task, false);
    task->resume();
    ASSERT_TRUE(runToEnd(task));
    // All 1000 of 1000 expected bytes were sent, so the bar ends at 1.
    EXPECT_FLOAT_EQ(known->progress(), 1.0f);

    // A streamed body without Content-Length: the total is unknown, the bar stays.
    auto unknown = std::make_shared<UIProgressView>();
    // Copies the POST request, so the method carries over and only the source of the body differs.
    NSMutableURLRequest streamed(post);
    streamed.setHTTPBodyStream(NSInputStream::inputStreamWithData(body));
    auto streamedTask = session_->uploadTaskWithStreamedRequest(streamed);
    setProgressWithUploadProgressOfTask(unknown, streamedTask, false);
    streamedTask->resume();
    ASSERT_TRUE(runToEnd(streamedTask));
    // Shows that the whole body did reach the server, so the bar stayed at zero for want of a
    // total and not because nothing was sent.
    EXPECT_EQ(server_.requests().back().body.size(), 1000u);
    EXPECT_EQ(unknown->progress(), 0.0f);
}

// The bar goes away between the setup and the start of the task, so the progress of the whole
// transfer arrives with no bar to receive it; the task must still run to its end.
TEST_F(HNProgressAndWebViewExtensionsTest, GoneBarGetsNothing) {
    server_.setReply("/file", Reply::text(std::string(5000, 'f')));
    auto bar = std::make_shared<UIProgressView>();
    std::weak_ptr<UIProgressView> watch = bar;
    auto task = session_->dataTaskWithRequest(request("/file"));
    setProgressWithDownloadProgressOfTask(bar, task, false);
    bar.reset();
    EXPECT_TRUE(watch.expired());  // the observation does not keep the bar
    task->resume();
    ASSERT_TRUE(runToEnd(task));
}

// Each call must wrap the progress block already set on the operation, not replace it. If the last
// call won, earlierCalls would stay at 0 and the first bar would not move.
TEST_F(HNProgressAndWebViewExtensionsTest, BarsChainOntoAnOperationsProgress) {
    Reply file = Reply::text(std::string(30000, 'f'));
    file.contentType = "application/octet-stream";  // not compressed: its length is known
    server_.setReply("/file", file);
    auto operation = HNHTTPRequestOperation::initWithRequest(request("/file"));
    int earlierCalls = 0;
    int64_t lastTotal = 0, lastExpected = 0;
    // The block captures locals by reference, so the test has to wait for the operation to end
    // before it returns.
    operation->setDownloadProgressBlock([&](uint64_t, int64_t total, int64_t expected) {
        ++earlierCalls;
        lastTotal = total;
        lastExpected = expected;
    });
    auto first = std::make_shared<UIProgressView>();
    auto second = std::make_shared<UIProgressView>();
    setProgressWithDownloadProgressOfOperation(first, operation, false);
    setProgressWithDownloadProgressOfOperation(second, operation, true);
    bool done = false;
    // Both outcomes set the flag, so a failed download ends the wait at once and shows up in the
    // checks below instead of as a timeout.
    operation->setCompletionBlockWithSuccess([&](const auto&, const auto&) { done = true; },
                                             [&](const auto&, const auto&) { done = true; });
    auto queue = NSOperationQueue::create();
    queue->addOperation(operation);
    ASSERT_TRUE(clock_.runUntil([&] { return done; }));
    clock_.settle();
    EXPECT_GT(earlierCalls, 0);
    // The last call of the earlier block reports 30000 of 30000, the same figures that bring both
    // bars to 1.
    EXPECT_EQ(lastTotal, 30000);
    EXPECT_EQ(lastExpected, 30000);
    EXPECT_FLOAT_EQ(first->progress(), 1.0f);
    EXPECT_FLOAT_EQ(second->progress(), 1.0f);
}

// The success block receives the body as decoded text and returns the text to show. Each row sends
// the same word: the single byte E9 is its last letter in ISO-8859-1, while UTF-8 needs the two
// bytes C3 A9.
TEST_F(HNProgressAndWebViewExtensionsTest, TextLoadsUseTheRepliesCharset) {
    struct Case {
        const char* name;
        std::string contentType;
        std::string body;  // bytes as sent
        std::string decoded;
    };
    const Case cases[] = {
        {.name = "ISO-8859-1",
         .contentType = "text/html; charset=ISO-8859-1",
         .body = "caf\xE9",
         .decoded = "caf\xC3\xA9"},
        {.name = "no charset: UTF-8",
         .contentType = "text/html",
         .body = "caf\xC3\xA9",
         .decoded = "caf\xC3\xA9"},
        {.name = "unknown charset: UTF-8",
         .contentType = "text/html; charset=no-such-set",
         .body = "caf\xC3\xA9",
         .decoded = "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = Reply::text(c.body);
        reply.contentType = c.contentType;
        server_.setReply("/page", reply);
        auto webView = std::make_shared<UIWebView>();
        // Optional, so that a success block that never ran can be told apart from one that was
        // given an empty text.
        std::optional<std::string> seen;
        bool done = false;
        loadRequest(
            webView, request("/page"), nullptr,
            [&](const auto&, const std::optional<std::string>& html) {
                seen = html;
                // The added mark proves that the page shows what the block returned and not the
                // body as received.
                return std::optional<std::string>(html.value_or("") + "!");
            },
            [&](const NSError&) { done = true; });
        // In this test done is set only by the failure block, so the wait ends either way; after a
        // failure seen is still empty and the comparison below fails.
        ASSERT_TRUE(clock_.runUntil([&] { return seen.has_value() || done; }));
        clock_.settle();
        EXPECT_EQ(seen, c.decoded);
        // Encoded back in the same charset, shown decoded by it.
        EXPECT_EQ(pageText(*webView), c.decoded + "!");
        EXPECT_EQ(webView->pageURL(), request("/page").URL());
    }
}

// Uses the form of loadRequest that takes a MIME type and an encoding and hands the block raw
// data. The lone byte E9 is not valid UTF-8, so the page reads correctly only if the caller's
// ISO-8859-1 wins over the reply's charset.
TEST_F(HNProgressAndWebViewExtensionsTest, ExplicitEncodingAndDelegateCalls) {
    Reply reply = Reply::text("caf\xE9");
    reply.contentType = "text/html; charset=utf-8";  // wrong, overridden by the caller
    server_.setReply("/page", reply);
    auto webView = std::make_shared<UIWebView>();
    auto log = std::make_shared<DelegateLog>();
    webView->setDelegate(log);
    bool done = false;
    loadRequest(
        webView, request("/page"), std::string("text/html"), std::string("ISO-8859-1"), nullptr,
        [&](const auto&, const Data& data) {
            done = true;
            return data;
        },
        nullptr);
    // The clock has not run yet, so the start call must come from within loadRequest itself.
    EXPECT_EQ(log->events, (std::vector<std::string>{"start"}));
    ASSERT_TRUE(clock_.runUntil([&] { return done; }));
    clock_.settle();
    EXPECT_EQ(pageText(*webView), "caf\xC3\xA9");
    // Only the presence of "finish" is checked, not the exact sequence, so further delegate calls
    // from loading the page do not matter.
    ASSERT_GE(log->events.size(), 2u);
    EXPECT_NE(std::find(log->events.begin(), log->events.end(), "finish"), log->events.end());
    // The operation's request carries a User-Agent although the test set none on the request it
    // passed in.
    EXPECT_EQ(hn_HTTPRequestOperation(*webView)
                  ->request()
                  .valueForHTTPHeaderField("User-Agent")
                  .has_value(),
              true);
}

TEST_F(HNProgressAndWebViewExtensionsTest, FailuresAndNewerLoads) {
    server_.setReply("/missing", Reply::text("no", 404));
    Reply held = Reply::text("<p>");
    held.contentType = "text/html";
    held.holdHead = true;
    server_.setReply("/held", held);
    auto webView = std::make_shared<UIWebView>();
    auto log = std::make_shared<DelegateLog>();
    webView->setDelegate(log);

    std::optional<NSError> error;
    // Both the progress and success blocks are null here, so the load has to cope without them;
    // the 404 is reported through the failure block as a bad server response.
    loadRequest(webView, request("/missing"), nullptr, nullptr,
                [&](const NSError& e) { error = e; });
    ASSERT_TRUE(clock_.runUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->code, NSURLErrorBadServerResponse);
    // The delegate hears of the start but gets no fail call: this failure goes to the failure
    // block alone.
    EXPECT_EQ(log->events, (std::vector<std::string>{"start"}));
    EXPECT_EQ(pageText(*webView), "");

    // A newer load cancels the one under way; its failure block hears of it.
    error.reset();
    // The head of this reply is held, so the load is certain to be still under way when the next
    // one begins. The error was cleared just before, so the wait below cannot be satisfied by the
    // earlier 404.
    loadRequest(webView, request("/held"), nullptr, nullptr, [&](const NSError& e) { error = e; });
    // Kept for comparison: the web view refers to its current operation, and the next load must
    // put a new one in its place.
    auto first = hn_HTTPRequestOperation(*webView);
    server_.setReply("/page", Reply::text("second"));
    bool second = false;
    loadRequest(
        webView, request("/page"), nullptr,
        [&](const auto&, const auto& html) {
            second = true;
            return html;
        },
        nullptr);
    EXPECT_NE(hn_HTTPRequestOperation(*webView), first);
    // The cancellation of the old load and the success of the new one may come in either order, so
    // the test waits for both.
    ASSERT_TRUE(clock_.runUntil([&] { return error.has_value() && second; }));
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    clock_.settle();
    EXPECT_EQ(pageText(*webView), "second");
}
