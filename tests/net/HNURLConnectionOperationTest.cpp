// Groups: states (the transition table and its announcements); loading (body,
// progress, notifications, completion once, text encodings); cancellation (before
// start, before the network thread sets up, while loading, while paused); pause and
// resume; output streams (a caller's file, a failing write, a stream that must be
// waited for); server trust (default policy, host mismatch, both pinning modes);
// background tasks; batches; archives, copies and the description.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

#include "net/HNURLConnectionOperation.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Reply = TestHTTPServer::Reply;

// Shared ground for the tests: a local server, a queue and a log of start and finish
// notifications. The usual order is to set a reply, make an operation, install the counting
// completion block, queue the operation and then run the main loop through clock_ until the count
// rises. Blocks have to be in place before the operation starts, or an early event could be
// missed.
class HNURLConnectionOperationTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();  // resets the notification center: observe after it
        notifications_.emplace();
        queue_ = NSOperationQueue::create();
    }
    void TearDown() override {
        // Replies held back by holdAfterBytes are let go first, so a test that stopped halfway
        // does not leave one waiting while the base class tears down.
        server_.releaseHeldReplies();
        VirtualTimeTest::TearDown();
    }

    // Only builds the operation; it is neither queued nor started. Tests that never load use a
    // path without a reply.
    std::shared_ptr<HNURLConnectionOperation> operation(const std::string& path) {
        return HNURLConnectionOperation::initWithRequest(
            NSURLRequest(NSURL::URLWithString(server_.url(path))));
    }
    // Installs a completion block that counts its runs (on the main thread).
    std::shared_ptr<std::atomic<int>> countCompletions(
        const std::shared_ptr<HNURLConnectionOperation>& op) {
        // The count is shared with the block because the block runs after this helper has
        // returned. The block holds the count and not the operation, so the two do not keep each
        // other alive.
        auto runs = std::make_shared<std::atomic<int>>(0);
        op->setCompletionBlock([runs] {
            EXPECT_TRUE(NSThread::isMainThread());
            ++*runs;
        });
        return runs;
    }
    // Runs the main loop until the operation is finished and its completion ran, then
    // lets everything still queued run too.
    void waitUntilDone(const std::shared_ptr<std::atomic<int>>& completions) {
        // A failed ASSERT_TRUE leaves this helper only, so the calling test goes on to its own
        // checks.
        ASSERT_TRUE(clock_.runUntil([&] { return completions->load() > 0; }));
        // The extra round gives a wrongly repeated completion the chance to run, which is what
        // lets tests compare the count with exactly 1.
        clock_.settle();
    }

    TestHTTPServer server_;
    std::shared_ptr<NSOperationQueue> queue_;
    // Optional so that it can be built in SetUp; a plain member would start observing in the
    // constructor, before the notification center is reset.
    std::optional<OperationNotificationLog> notifications_;
};

// 44 characters long: written 8 at a time, that is five full pieces and one of 4.
const char* kBody = "The quick brown fox jumps over the lazy dog.";

}  // namespace

// ---- states ----

TEST_F(HNURLConnectionOperationTest, StateTransitionTable) {
    struct Case {
        const char* name;
        std::vector<HNOperationState> path;  // moves made first, all allowed
        // Applied after the moves in path and before the move under test.
        bool cancelled = false;
        HNOperationState to;
        bool moves;
    };
    constexpr auto R = HNOperationReadyState, E = HNOperationExecutingState,
                   P = HNOperationPausedState, F = HNOperationFinishedState;
    // The rules behind the table: Ready goes to Finished only once cancelled; Paused leads back to
    // Ready and nowhere else, even when cancelled; nothing leaves Finished; a move to the same
    // state is refused. Code that wants to end a paused operation therefore has to resume it
    // first.
    const Case cases[] = {
        {.name = "ready to executing", .path = {}, .to = E, .moves = true},
        {.name = "ready to paused", .path = {}, .to = P, .moves = true},
        {.name = "ready to finished", .path = {}, .to = F, .moves = false},
        {.name = "ready to finished, cancelled",
         .path = {},
         .cancelled = true,
         .to = F,
         .moves = true},
        {.name = "ready to ready", .path = {}, .to = R, .moves = false},
        {.name = "executing to paused", .path = {E}, .to = P, .moves = true},
        {.name = "executing to finished", .path = {E}, .to = F, .moves = true},
        {.name = "executing to ready", .path = {E}, .to = R, .moves = false},
        {.name = "paused to ready", .path = {P}, .to = R, .moves = true},
        {.name = "paused to executing", .path = {P}, .to = E, .moves = false},
        {.name = "paused to finished, cancelled",
         .path = {P},
         .cancelled = true,
         .to = F,
         .moves = false},
        {.name = "finished to ready", .path = {E, F}, .to = R, .moves = false},
        {.name = "finished to executing", .path = {E, F}, .to = E, .moves = false},
        {.name = "finished to paused", .path = {E, F}, .to = P, .moves = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = operation("/never");
        for (HNOperationState s : c.path) ASSERT_TRUE(op->setState(s));
        if (c.cancelled) op->cancel();
        // Read after cancel(), so the comparison starts from the state that setState() really
        // finds.
        const HNOperationState from = op->state();
        std::vector<std::string> heard;
        // The final argument asks for the notice before a change as well as the one after it.
        // Cancellation is filtered out because it is a flag beside the state, not a move between
        // states.
        op->addObserver(
            [&](NSOperation&, const std::string& key, bool prior) {
                if (key != "isCancelled") heard.push_back((prior ? "will " : "did ") + key);
            },
            true);
        EXPECT_EQ(op->setState(c.to), c.moves);
        // A refused move leaves the state where it was and, as checked below, tells observers
        // nothing.
        EXPECT_EQ(op->state(), c.moves ? c.to : from);
        const std::string oldKey = HNURLConnectionOperation::keyPathForState(from);
        const std::string newKey = HNURLConnectionOperation::keyPathForState(c.to);
        if (c.moves) {
            // The announcements are nested, new key outside and old key inside. Ready to Executing
            // is heard as will-Executing, will-Ready, did-Ready, did-Executing. A queue follows an
            // operation through these keys, so both sides of the move have to be announced.
            EXPECT_EQ(heard, (std::vector<std::string>{"will " + newKey, "will " + oldKey,
                                                       "did " + oldKey, "did " + newKey}));
        } else {
            EXPECT_TRUE(heard.empty());
        }
        // Comparing all four questions with the state shows that exactly one of them is true at a
        // time. isReady() can follow the state directly here because these operations have no
        // dependencies.
        EXPECT_EQ(op->isReady(), op->state() == R);
        EXPECT_EQ(op->isExecuting(), op->state() == E);
        EXPECT_EQ(op->isPaused(), op->state() == P);
        EXPECT_EQ(op->isFinished(), op->state() == F);
        // A concurrent operation reports its own end. Otherwise a queue would take it as done when
        // start() returns, long before the load is over.
        EXPECT_TRUE(op->isConcurrent());
    }
}

// The state is Ready throughout, yet isReady() stays false until the dependency has finished. The
// block operation is started by hand and runs on this thread, so it is over when start() returns
// and no queue or waiting is needed.
TEST_F(HNURLConnectionOperationTest, ReadyWaitsForDependencies) {
    auto first = NSBlockOperation::blockOperationWithBlock([] {});
    auto op = operation("/never");
    op->addDependency(first);
    EXPECT_FALSE(op->isReady());
    first->start();
    EXPECT_TRUE(op->isReady());
}

// ---- loading ----

TEST_F(HNURLConnectionOperationTest, LoadsTheBodyWithProgressNotificationsAndOneCompletion) {
    // A chunked reply carries no Content-Length, so the expected total is unknown and reported as
    // -1. Small writes make several progress calls likely, but the network may join them.
    Reply reply = Reply::text(kBody);
    reply.writeSize = 8;
    reply.chunked = true;
    server_.setReply("/fox", reply);
    auto op = operation("/fox");
    auto completions = countCompletions(op);
    std::vector<uint64_t> chunks;
    int64_t lastTotal = 0;
    op->setDownloadProgressBlock([&](uint64_t bytes, int64_t total, int64_t expected) {
        EXPECT_TRUE(NSThread::isMainThread());
        chunks.push_back(bytes);
        lastTotal = total;
        EXPECT_EQ(expected, -1) << "chunked: no length announced";
    });
    queue_->addOperation(op);
    waitUntilDone(completions);

    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->error());
    ASSERT_TRUE(op->responseData());
    EXPECT_EQ(op->responseData()->toString(), kBody);
    EXPECT_EQ(op->responseString(), kBody);
    EXPECT_EQ(op->totalBytesRead(), static_cast<int64_t>(strlen(kBody)));
    EXPECT_EQ(lastTotal, op->totalBytesRead());
    uint64_t sum = 0;
    for (uint64_t c : chunks) sum += c;
    // The sum of the pieces is checked and not their number, since how the 44 bytes are split is
    // up to the network.
    EXPECT_EQ(sum, strlen(kBody));
    EXPECT_EQ(completions->load(), 1);
    EXPECT_EQ(notifications_->eventsFor(op.get()), (std::vector<std::string>{"start", "finish"}));
    // A block that captures its own operation would otherwise form a cycle and keep both in
    // memory.
    EXPECT_EQ(op->completionBlock(), nullptr) << "let go of once it has run";
}

TEST_F(HNURLConnectionOperationTest, ReportsUploadProgressOnTheMainThread) {
    server_.setReply("/upload", Reply::text("ok"));
    NSMutableURLRequest request(NSURL::URLWithString(server_.url("/upload")));
    request.setHTTPMethod("POST");
    request.setHTTPBody(Data::fromString(std::string(10000, 'u')));
    auto op = HNURLConnectionOperation::initWithRequest(request);
    auto completions = countCompletions(op);
    // Both start at 0, so a progress block that is never called fails the checks below. The block
    // overwrites them each time, leaving the values of the last call.
    int64_t sent = 0, expected = 0;
    op->setUploadProgressBlock([&](int64_t, int64_t total, int64_t totalExpected) {
        EXPECT_TRUE(NSThread::isMainThread());
        sent = total;
        expected = totalExpected;
    });
    queue_->addOperation(op);
    waitUntilDone(completions);
    EXPECT_EQ(sent, 10000);
    EXPECT_EQ(expected, 10000);
    // The server's own copy confirms that the 10000 reported bytes really arrived.
    EXPECT_EQ(server_.requests().at(0).body.size(), 10000u);
}

// One accented word is sent in different encodings, and the text has to come out as UTF-8 each
// time. The byte E9 becomes C3 A9 when the reply says Latin-1. A missing or unknown charset falls
// back to UTF-8.
TEST_F(HNURLConnectionOperationTest, TextEncodingComesFromTheReply) {
    struct Case {
        const char* name;
        std::string contentType;
        std::string body;
        NSStringEncoding encoding;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {.name = "no charset",
         .contentType = "text/plain",
         .body = "caf\xC3\xA9",
         .encoding = NSUTF8StringEncoding,
         .text = "caf\xC3\xA9"},
        {.name = "unknown charset",
         .contentType = "text/plain; charset=x-moon",
         .body = "caf\xC3\xA9",
         .encoding = NSUTF8StringEncoding,
         .text = "caf\xC3\xA9"},
        {.name = "Latin-1",
         .contentType = "text/plain; charset=ISO-8859-1",
         .body = "caf\xE9",
         .encoding = NSISOLatin1StringEncoding,
         .text = "caf\xC3\xA9"},
        {.name = "not UTF-8",
         .contentType = "text/plain; charset=utf-8",
         .body = "caf\xE9",
         .encoding = NSUTF8StringEncoding,
         .text = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = Reply::text(c.body);
        reply.contentType = c.contentType;
        server_.setReply("/text", reply);
        auto op = operation("/text");
        EXPECT_EQ(op->responseStringEncoding(), 0u) << "nothing to tell before a reply";
        auto completions = countCompletions(op);
        queue_->addOperation(op);
        waitUntilDone(completions);
        EXPECT_EQ(op->responseStringEncoding(), c.encoding);
        // Bytes that do not fit the announced charset give no text at all, not a partly decoded
        // one: a lone E9 at the end is not valid UTF-8, so the last case expects nullopt.
        EXPECT_EQ(op->responseString(), c.text);
    }
}

// The block is asked about the first request too, then with no redirect response, and about the
// request a redirect proposes. What it returns is what gets loaded, so "/new" is proposed but its
// text never arrives.
TEST_F(HNURLConnectionOperationTest, AsksTheRedirectBlockForEveryRequest) {
    server_.setReply("/old", Reply::redirect("/new"));
    server_.setReply("/new", Reply::text("moved"));
    server_.setReply("/elsewhere", Reply::text("changed"));
    auto op = operation("/old");
    std::vector<std::string> asked;
    op->setRedirectResponseBlock(
        [&](const std::shared_ptr<NSURLConnection>&, const NSURLRequest& request,
            const std::shared_ptr<const NSURLResponse>& redirect) -> std::optional<NSURLRequest> {
            asked.push_back(request.URL()->path() + (redirect ? " after redirect" : ""));
            // The first request has to be handed back unchanged for the load to begin as asked.
            if (!redirect) return request;
            return NSURLRequest(NSURL::URLWithString(server_.url("/elsewhere")));
        });
    auto completions = countCompletions(op);
    queue_->addOperation(op);
    waitUntilDone(completions);
    // Two questions and no third: the replacement request is not put to the block again.
    EXPECT_EQ(asked, (std::vector<std::string>{"/old", "/new after redirect"}));
    EXPECT_EQ(op->responseData()->toString(), "changed");
}

TEST_F(HNURLConnectionOperationTest, ConnectionFailureIsTheError) {
    // This server exists only to supply an address. Once it has stopped nothing listens there, so
    // connecting fails at once and needs no outside host.
    TestHTTPServer closed;
    const std::string url = closed.url("/x");
    closed.stop();
    auto op = HNURLConnectionOperation::initWithRequest(NSURLRequest(NSURL::URLWithString(url)));
    auto completions = countCompletions(op);
    queue_->addOperation(op);
    waitUntilDone(completions);
    ASSERT_TRUE(op->error());
    EXPECT_EQ(op->error()->code, NSURLErrorCannotConnectToHost);
    // A failed load has no data at all, which keeps it apart from a successful load with an empty
    // body.
    EXPECT_EQ(op->responseData(), std::nullopt);
    EXPECT_EQ(completions->load(), 1);
}

// ---- cancellation ----

TEST_F(HNURLConnectionOperationTest, CancelledBeforeStartNeverConnects) {
    // The path has a working reply, so a request count of 0 shows that no connection was made
    // rather than that the path was unknown.
    server_.setReply("/x", Reply::text("x"));
    auto op = operation("/x");
    auto completions = countCompletions(op);
    op->cancel();
    op->cancel();  // twice: nothing more
    // A cancelled operation still goes through the queue. cancel() sets the flag, and being
    // started is what takes it from Ready to Finished, a move allowed only because the flag is
    // set.
    queue_->addOperation(op);
    waitUntilDone(completions);
    EXPECT_TRUE(op->isFinished());
    const std::optional<NSError> error = op->error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSURLErrorDomain);
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    // The error carries the URL of the request, so code that sees only the error can tell which
    // load was cancelled.
    const auto* url = error->objectForKey<NSURL>(NSURLErrorFailingURLErrorKey);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), server_.url("/x"));
    EXPECT_EQ(server_.requestCount(), 0u);
    // No "start" is posted, because the operation went to Finished without ever executing.
    EXPECT_EQ(notifications_->eventsFor(op.get()), std::vector<std::string>{"finish"});
    EXPECT_EQ(completions->load(), 1);
    op->cancel();  // after Finished: nothing
    clock_.settle();
    EXPECT_EQ(completions->load(), 1);
}

namespace {

// Keeps the network thread busy until release(), so that calls made meanwhile all
// happen before the steps they hand to it run there.
class NetworkThreadHold {
public:
    NetworkThreadHold() {
        // The waiting block keeps its own hold on the shared state, so it does not depend on the
        // promise member, which may be destroyed while the block is still returning.
        std::shared_future<void> released = release_.get_future().share();
        // A promise can be moved but not copied; the shared pointer lets the block that holds it
        // be copied.
        auto holding = std::make_shared<std::promise<void>>();
        auto held = holding->get_future();
        // The last argument says not to wait for the block. Waiting would lock up here, since the
        // block ends only after a later release().
        performSelectorOnThread(
            HNURLConnectionOperation::networkRequestThread(),
            [released, holding] {
                holding->set_value();
                NSThread::OutsideWaitScope outside;
                released.wait();
            },
            false);
        // Returning only when the block is running guarantees that steps handed to the network
        // thread from now on line up behind it.
        held.wait();
    }
    // Also lets go when a failed assertion leaves the test early; otherwise the network thread
    // would stay blocked for the tests that follow.
    ~NetworkThreadHold() { release(); }
    void release() {
        // Setting a promise twice throws, and the destructor calls this again after an explicit
        // release, so the flag makes the second call do nothing.
        if (!released_) release_.set_value();
        released_ = true;
    }

private:
    std::promise<void> release_;
    bool released_ = false;
};

}  // namespace

TEST_F(HNURLConnectionOperationTest, CancelledBeforeTheNetworkThreadSetsUp) {
    server_.setReply("/x", Reply::text("x"));
    // Taken before start(), so the set-up step that start() hands to the network thread cannot run
    // until the cancellation is in place.
    NetworkThreadHold hold;
    auto op = operation("/x");
    auto completions = countCompletions(op);
    // Called directly and not through the queue, so the operation is known to be Executing as soon
    // as the call returns, even though its connection does not exist yet.
    op->start();
    EXPECT_TRUE(op->isExecuting());
    op->cancel();
    hold.release();
    waitUntilDone(completions);
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(op->error()->code, NSURLErrorCancelled);
    // Unlike an operation cancelled before it starts, this one did reach Executing, so its "start"
    // is announced although no connection was made.
    EXPECT_EQ(notifications_->eventsFor(op.get()), (std::vector<std::string>{"start", "finish"}));
}

TEST_F(HNURLConnectionOperationTest, CancelWhileLoadingFailsOnceWithTheCancelledError) {
    Reply held = Reply::text(std::string(4000, 'h'));
    // The server stops after 1000 of 4000 bytes, so a total of 1000 read marks a moment that is
    // certainly in the middle of the transfer.
    held.holdAfterBytes = 1000;
    server_.setReply("/held", held);
    auto op = operation("/held");
    auto completions = countCompletions(op);
    queue_->addOperation(op);
    ASSERT_TRUE(clock_.runUntil([&] { return op->totalBytesRead() == 1000; }));
    op->cancel();
    waitUntilDone(completions);
    EXPECT_EQ(op->error()->code, NSURLErrorCancelled);
    // The 1000 bytes that did arrive are not offered as a result, so a caller cannot mistake them
    // for the whole body.
    EXPECT_EQ(op->responseData(), std::nullopt);
    // The remaining 3000 bytes are let go only now, after the end. Late data must not cause a
    // second completion or notification.
    server_.releaseHeldReplies();
    clock_.settle();
    EXPECT_EQ(completions->load(), 1);
    EXPECT_EQ(notifications_->eventsFor(op.get()), (std::vector<std::string>{"start", "finish"}));
}

// ---- pause and resume ----

TEST_F(HNURLConnectionOperationTest, PausedTransferResumesWithAWholeBody) {
    // The first request stops after 1000 bytes; the second gets the whole body again
    // (no range asked): the operation starts its body over instead of appending.
    const std::string body(3000, 'b');
    std::atomic<int> served{0};
    server_.setHandler("/big", [&](const TestHTTPServer::Request&) {
        Reply reply = Reply::text(body);
        // Only the first request is cut short: served++ gives 0 for it and 1 for the request made
        // after resuming, which then gets all 3000 bytes.
        if (served++ == 0) reply.holdAfterBytes = 1000;
        return reply;
    });
    auto op = operation("/big");
    auto completions = countCompletions(op);
    queue_->addOperation(op);
    ASSERT_TRUE(clock_.runUntil([&] { return op->totalBytesRead() == 1000; }));
    op->pause();
    EXPECT_TRUE(op->isPaused());
    EXPECT_FALSE(op->isFinished());
    // pause() changes the state at once, but its notification comes later. Waiting for both events
    // before resuming keeps the sequence checked at the end in a fixed order.
    ASSERT_TRUE(clock_.runUntil([&] { return notifications_->eventsFor(op.get()).size() == 2; }));
    EXPECT_EQ(notifications_->eventsFor(op.get()), (std::vector<std::string>{"start", "finish"}))
        << "pausing posts the finish notification";
    op->resume();
    waitUntilDone(completions);
    EXPECT_EQ(server_.requestCount(), 2u);
    ASSERT_TRUE(op->responseData());
    EXPECT_EQ(op->responseData()->toString(), body);
    // The count starts over together with the body. If the 1000 bytes of the first transfer were
    // still in it, this would be 4000.
    EXPECT_EQ(op->totalBytesRead(), 3000);
    EXPECT_EQ(notifications_->eventsFor(op.get()),
              (std::vector<std::string>{"start", "finish", "start", "finish"}));
}

TEST_F(HNURLConnectionOperationTest, PausedBeforeSetUpAnnouncesStartThenFinish) {
    server_.setReply("/x", Reply::text("x"));
    auto op = operation("/x");
    {
        // The inner block is the lifetime of the hold. start() and pause() both happen while the
        // network thread is busy, and the closing brace lets it go on to an operation that is
        // already paused.
        NetworkThreadHold hold;
        op->start();
        op->pause();
    }
    ASSERT_TRUE(clock_.runUntil([&] { return notifications_->eventsFor(op.get()).size() == 2; }));
    EXPECT_EQ(notifications_->eventsFor(op.get()), (std::vector<std::string>{"start", "finish"}));
    // Gives a connection made by mistake the time to show up in the request count.
    clock_.settle();
    EXPECT_EQ(server_.requestCount(), 0u) << "a paused operation does not connect";
    // Installing the block this late loses nothing: pausing does not finish an operation, so its
    // one completion is still to come.
    auto completions = countCompletions(op);
    op->resume();
    waitUntilDone(completions);
    EXPECT_EQ(op->responseString(), "x");
}

// Calls that do not fit the state are ignored: resume() does not start a Ready operation, and a
// second pause() changes nothing. Pausing an operation that never ran posts nothing either, as no
// "start" came before it.
TEST_F(HNURLConnectionOperationTest, ResumeOnlyActsOnAPausedOperation) {
    server_.setReply("/x", Reply::text("x"));
    auto op = operation("/x");
    op->resume();
    EXPECT_TRUE(op->isReady());
    EXPECT_EQ(server_.requestCount(), 0u);
    op->pause();  // from Ready: no notification
    EXPECT_TRUE(op->isPaused());
    // Paused is a state of its own and not a kind of Ready, so a queue does not start the
    // operation while it is paused.
    EXPECT_FALSE(op->isReady());
    op->pause();
    clock_.settle();
    EXPECT_TRUE(notifications_->eventsFor(op.get()).empty());
}

// Paused cannot move straight to Finished, so cancel() only sets the flag here. resume() takes the
// operation back to Ready and starts it without a queue, and the start finds the flag and finishes
// with the cancelled error. A paused operation that is cancelled but never resumed does not
// complete.
TEST_F(HNURLConnectionOperationTest, CancelledWhilePausedFinishesOnResume) {
    server_.setReply("/x", Reply::text("x"));
    auto op = operation("/x");
    auto completions = countCompletions(op);
    op->pause();
    op->cancel();
    EXPECT_TRUE(op->isPaused());
    EXPECT_TRUE(op->isCancelled());
    op->resume();
    waitUntilDone(completions);
    EXPECT_TRUE(op->isFinished());
    EXPECT_EQ(op->error()->code, NSURLErrorCancelled);
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(notifications_->eventsFor(op.get()), std::vector<std::string>{"finish"});
}

// ---- output streams ----

TEST_F(HNURLConnectionOperationTest, CallersFileStreamKeepsTheBody) {
    server_.setReply("/file", Reply::text(kBody));
    TemporaryDirectory folder;
    // The false means not to append, so the file holds this body alone.
    auto stream = NSOutputStream::outputStreamToFileAtPath(folder.file("body.txt"), false);
    auto op = operation("/file");
    op->setOutputStream(stream);
    auto completions = countCompletions(op);
    queue_->addOperation(op);
    waitUntilDone(completions);
    EXPECT_FALSE(op->error());
    // The data is kept for the caller only when the operation collects it itself. With a stream to
    // a file the body goes there and there is nothing to return.
    EXPECT_EQ(op->responseData(), std::nullopt);
    EXPECT_EQ(op->outputStream(), stream);
    std::ifstream in(folder.file("body.txt"));
    // Reading the file right after completion works only if all bytes were written out before the
    // operation announced its end.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kBody);
}

namespace {

// A stream that takes at most `room` bytes before its writes fail, or (waiting) that
// has no space until the test drains it.
class TestOutputStream final : public NSOutputStream {
public:
    // The modes differ once the room is used up. FailAfterRoom makes the next write an ENOSPC
    // error; WaitForDrain reports no space and takes 0 bytes until drain() is called.
    enum class Mode { FailAfterRoom, WaitForDrain };
    TestOutputStream(Mode mode, size_t room) : mode_(mode), room_(room) {}

    void open() override {
        // Only a stream that has not been opened changes state, so a closed or failed one is not
        // brought back to life.
        if (streamStatus() == NSStreamStatusNotOpen) setStatus(NSStreamStatusOpen);
    }
    void close() override {
        // Closing keeps an error status, so the failure can still be read from the stream
        // afterwards.
        if (streamStatus() != NSStreamStatusError) setStatus(NSStreamStatusClosed);
    }
    NSInteger write(const uint8_t* buffer, uint64_t length) override {
        std::lock_guard lock(mutex_);
        if (streamStatus() != NSStreamStatusOpen) return -1;
        if (room_ == 0) {
            if (mode_ == Mode::WaitForDrain) return 0;
            failWithError(NSError(NSPOSIXErrorDomain, ENOSPC));
            return -1;
        }
        // A write may take less than it was offered, and the writer has to offer the rest again.
        // With room for 2500 and 1000 bytes offered at a time it takes 1000, 1000 and 500, and the
        // next write finds no room.
        const size_t n = std::min<size_t>(length, room_);
        room_ -= n;
        written_.append(reinterpret_cast<const char*>(buffer), n);
        return static_cast<NSInteger>(n);
    }
    bool hasSpaceAvailable() const override {
        std::lock_guard lock(mutex_);
        ++spaceQuestions_;
        // A failing stream claims to have space even with no room left. That draws the writer into
        // the write that fails; answering no would leave it waiting for an event that never comes.
        return streamStatus() == NSStreamStatusOpen && (room_ > 0 || mode_ == Mode::FailAfterRoom);
    }
    // Makes room and says so (from any thread).
    void drain(size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            room_ += bytes;
        }
        // Posted after the lock is gone, because a listener may answer by calling write() or
        // hasSpaceAvailable(), which take the same non-recursive mutex.
        postEvent(NSStreamEventHasSpaceAvailable);
    }
    std::string written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }
    int spaceQuestions() const { return spaceQuestions_.load(); }

private:
    const Mode mode_;
    // Guards room_ and written_, which the operation's writes and the test's own calls may touch
    // from different threads. Mutable so that the const questions can lock it.
    mutable std::mutex mutex_;
    size_t room_;
    std::string written_;
    // Atomic because spaceQuestions() reads it without the lock, and mutable because asking for
    // space is a const call that still has to be counted.
    mutable std::atomic<int> spaceQuestions_{0};
};

}  // namespace

TEST_F(HNURLConnectionOperationTest, WriteFailingPartWayFailsTheOperation) {
    Reply reply = Reply::text(std::string(5000, 'w'));
    reply.writeSize = 1000;
    server_.setReply("/w", reply);
    // The 2500 bytes of room end in the middle of the third 1000-byte piece, so the failure comes
    // after a partly accepted write and not at a clean edge.
    auto stream = std::make_shared<TestOutputStream>(TestOutputStream::Mode::FailAfterRoom, 2500);
    auto op = operation("/w");
    op->setOutputStream(stream);
    auto completions = countCompletions(op);
    queue_->addOperation(op);
    waitUntilDone(completions);
    ASSERT_TRUE(op->error()) << "a truncated body is no success";
    // The error is the stream's own, passed on with its domain and code, so the caller learns that
    // the disk side failed and not the network.
    EXPECT_EQ(op->error()->domain, NSPOSIXErrorDomain);
    EXPECT_EQ(op->error()->code, ENOSPC);
    EXPECT_EQ(stream->written().size(), 2500u);
    EXPECT_EQ(completions->load(), 1);
}

TEST_F(HNURLConnectionOperationTest, WaitsForStreamSpaceWithoutPolling) {
    Reply reply = Reply::text(std::string(6000, 's'));
    reply.writeSize = 1000;
    server_.setReply("/s", reply);
    // Room for 1500 of the 6000 bytes, so the stream fills up in the middle of a piece and the
    // operation has to keep the remainder until there is space.
    auto stream = std::make_shared<TestOutputStream>(TestOutputStream::Mode::WaitForDrain, 1500);
    auto op = operation("/s");
    op->setOutputStream(stream);
    auto completions = countCompletions(op);
    queue_->addOperation(op);
    ASSERT_TRUE(clock_.runUntil([&] { return stream->written().size() == 1500; }));
    // Everything has arrived, but the stream is full: the load does not end yet.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    // Lets an operation that wrongly ends with unwritten bytes do so before the next check.
    clock_.settle();
    EXPECT_FALSE(op->isFinished());
    // Taken while the operation is idle, so the difference at the end counts only the questions
    // asked during the drains.
    const int questions = stream->spaceQuestions();
    // Five drains are enough: the written size has to reach 2500, 3500, 4500, 5500 and then 6000.
    // The last target is capped, since 6500 bytes of room would exceed the body. Waiting after
    // each drain makes every step depend on its own event.
    for (int i = 0; i < 5 && !op->isFinished(); ++i) {
        stream->drain(1000);
        ASSERT_TRUE(clock_.runUntil([&] {
            return stream->written().size() >= std::min<size_t>(6000, 1500 + 1000 * (i + 1));
        }));
    }
    waitUntilDone(completions);
    EXPECT_FALSE(op->error());
    EXPECT_EQ(stream->written(), std::string(6000, 's'));
    EXPECT_EQ(op->totalBytesRead(), 6000);
    EXPECT_LT(stream->spaceQuestions() - questions, 100) << "asked per event, not in a loop";
}

// ---- server trust ----

namespace {

struct TrustCase {
    const char* name;
    const TestCertificateChain* served;
    std::function<void(HNSecurityPolicy&)> configure;
    // Whether the body arrives; if not, the operation must fail before any request is sent.
    bool loads;
};

}  // namespace

TEST_F(HNURLConnectionOperationTest, JudgesServerTrustWithItsPolicy) {
    const TestCertificateChain& trusted = systemTrustedChain();
    const TestCertificateChain& otherHost = systemTrustedChainForAnotherHost();
    const TestCertificateChain& unknown = untrustedChain();
    // The first three cases use the policy as it comes and need both a known root and a matching
    // host. The others add pins. The case that leaves chain validation on pins leaf, intermediate
    // and root, while the cases that pin a single certificate turn it off.
    const TrustCase cases[] = {
        {.name = "default: system root and host",
         .served = &trusted,
         .configure = [](HNSecurityPolicy&) {},
         .loads = true},
        {.name = "default: trusted chain for another host",
         .served = &otherHost,
         .configure = [](HNSecurityPolicy&) {},
         .loads = false},
        {.name = "default: unknown root",
         .served = &unknown,
         .configure = [](HNSecurityPolicy&) {},
         .loads = false},
        {.name = "certificates pinned",
         .served = &trusted,
         .configure =
             [&](HNSecurityPolicy& p) {
                 p.setSSLPinningMode(HNSSLPinningModeCertificate);
                 p.setPinnedCertificates(std::vector<Data>{
                     trusted.leafDER(), trusted.intermediateDER(), trusted.rootDER()});
             },
         .loads = true},
        {.name = "another root pinned",
         .served = &trusted,
         .configure =
             [&](HNSecurityPolicy& p) {
                 p.setSSLPinningMode(HNSSLPinningModeCertificate);
                 // The served chain is one the system trusts, and it is still refused. Pins narrow
                 // what is accepted; they are not an alternative to system trust here.
                 p.setPinnedCertificates(std::vector<Data>{unknown.rootDER()});
                 p.setValidatesCertificateChain(false);
             },
         .loads = false},
        {.name = "leaf key pinned",
         .served = &trusted,
         .configure =
             [&](HNSecurityPolicy& p) {
                 p.setSSLPinningMode(HNSSLPinningModePublicKey);
                 // The leaf alone is enough in this mode, because its public key is found in the
                 // served chain.
                 p.setPinnedCertificates(std::vector<Data>{trusted.leafDER()});
                 p.setValidatesCertificateChain(false);
             },
         .loads = true},
        {.name = "another key pinned",
         .served = &trusted,
         .configure =
             [&](HNSecurityPolicy& p) {
                 p.setSSLPinningMode(HNSSLPinningModePublicKey);
                 // This leaf belongs to a chain the system trusts as well, so the refusal can only
                 // come from its key being a different one.
                 p.setPinnedCertificates(std::vector<Data>{otherHost.leafDER()});
                 p.setValidatesCertificateChain(false);
             },
         .loads = false},
        {.name = "pinned key, wrong host",
         .served = &otherHost,
         .configure =
             [&](HNSecurityPolicy& p) {
                 p.setSSLPinningMode(HNSSLPinningModePublicKey);
                 // The pinned key is the very one the server presents, so only the host name is
                 // wrong. A matching key does not make up for that.
                 p.setPinnedCertificates(std::vector<Data>{otherHost.leafDER()});
                 p.setValidatesCertificateChain(false);
             },
         .loads = false},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A server per case, since the chain is given when it is built; its request count also
        // starts from 0 for the check at the end.
        TestHTTPServer https(*c.served);
        https.setReply("/secure", Reply::text("secret"));
        auto op = HNURLConnectionOperation::initWithRequest(
            NSURLRequest(NSURL::URLWithString(https.url("/secure"))));
        auto policy = std::make_shared<HNSecurityPolicy>();
        c.configure(*policy);
        op->setSecurityPolicy(policy);
        auto completions = countCompletions(op);
        queue_->addOperation(op);
        waitUntilDone(completions);
        if (c.loads) {
            EXPECT_FALSE(op->error());
            EXPECT_EQ(op->responseString(), "secret");
        } else {
            ASSERT_TRUE(op->error());
            // Refusing the trust challenge surfaces as this code and not as a certificate error.
            // Callers that report failed pinning have to look for it.
            EXPECT_EQ(op->error()->code, NSURLErrorUserCancelledAuthentication);
            EXPECT_EQ(https.requestCount(), 0u) << "nothing reaches a refused server";
        }
    }
}

TEST_F(HNURLConnectionOperationTest, ChallengeBlockReplacesThePolicy) {
    // The default policy refuses this chain, as the unknown-root case above shows. A loaded body
    // therefore proves that the block decided alone.
    TestHTTPServer https(untrustedChain());
    https.setReply("/secure", Reply::text("secret"));
    auto op = HNURLConnectionOperation::initWithRequest(
        NSURLRequest(NSURL::URLWithString(https.url("/secure"))));
    int asked = 0;
    op->setWillSendRequestForAuthenticationChallengeBlock(
        [&](const std::shared_ptr<NSURLConnection>&,
            const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
            ++asked;
            auto trust = challenge->protectionSpace()->serverTrust();
            // The block has to answer through the challenge's sender, because the connection waits
            // for that answer before it goes on.
            challenge->sender()->useCredential(NSURLCredential::credentialForTrust(trust),
                                               challenge);
        });
    auto completions = countCompletions(op);
    queue_->addOperation(op);
    waitUntilDone(completions);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(op->responseString(), "secret");
}

// ---- background tasks ----

TEST_F(HNURLConnectionOperationTest, BackgroundTaskCancelsTheOperationWhenTimeRunsOut) {
    TemporaryDevice device;
    auto application = UIApplication::sharedApplication();
    auto op = operation("/never");
    bool handled = false;
    op->setShouldExecuteAsBackgroundTaskWithExpirationHandler([&] {
        handled = true;
        EXPECT_FALSE(op->isCancelled()) << "the handler runs first";
    });
    const uint64_t task = op->backgroundTaskIdentifier();
    EXPECT_NE(task, 0u);
    // The second call keeps the first handler as well as the first task: its null handler replaces
    // nothing, as handled still becomes true below.
    op->setShouldExecuteAsBackgroundTaskWithExpirationHandler(nullptr);
    EXPECT_EQ(op->backgroundTaskIdentifier(), task) << "one task per operation";

    application->sendToBackground();
    // Stopping one unit short of the allowance and then adding that unit pins the exact moment at
    // which time runs out.
    clock_.advanceBy(UIApplication::kBackgroundTimeAllowance - 1);
    EXPECT_FALSE(handled);
    clock_.advanceBy(1);
    EXPECT_TRUE(handled);
    // The order at expiry is the handler, then the cancellation, then the end of the task, which
    // sets the identifier back to 0. The handler can therefore still see the operation as it was.
    EXPECT_TRUE(op->isCancelled());
    EXPECT_EQ(op->backgroundTaskIdentifier(), 0u) << "ended";
}

// ---- batches ----

TEST_F(HNURLConnectionOperationTest, BatchReportsProgressThenCompletesWithAllOperations) {
    for (const char* path : {"/a", "/b", "/c"}) server_.setReply(path, Reply::text(path));
    std::vector<std::shared_ptr<HNURLConnectionOperation>> ops = {operation("/a"), operation("/b"),
                                                                  operation("/c")};
    int ownCompletions = 0;
    // Set before the batch is built, so the batch has to add its own bookkeeping to this block and
    // not replace it.
    ops[1]->setCompletionBlock([&] { ++ownCompletions; });
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::vector<std::shared_ptr<HNURLConnectionOperation>> completed;
    bool done = false;
    auto all = HNURLConnectionOperation::batchOfRequestOperations(
        ops,
        [&](uint64_t finished, uint64_t total) {
            EXPECT_TRUE(NSThread::isMainThread());
            progress.emplace_back(finished, total);
        },
        [&](const auto& operations) {
            EXPECT_TRUE(NSThread::isMainThread());
            completed = operations;
            done = true;
        });
    // The three operations and one more, which runs the final block after the others. The caller
    // has to queue the whole returned list; with only the originals queued, that block would not
    // run.
    ASSERT_EQ(all.size(), 4u);
    queue_->addOperations(all, false);
    ASSERT_TRUE(clock_.runUntil([&] { return done; }));
    // The final block gets the same objects in the order they were given, whichever finished
    // first.
    EXPECT_EQ(completed, ops);
    EXPECT_EQ(ownCompletions, 1) << "an operation's own completion still runs";
    ASSERT_EQ(progress.size(), 3u);
    // The operations may finish close together, so the exact sequence of counts is not checked.
    // Each call must report at least 1 of 3, and the last must report 3.
    for (const auto& [finished, total] : progress) {
        EXPECT_EQ(total, 3u);
        EXPECT_GE(finished, 1u);
    }
    EXPECT_EQ(progress.back().first, 3u);

    bool emptyDone = false;
    auto none = HNURLConnectionOperation::batchOfRequestOperations(
        {}, nullptr, [&](const auto& operations) {
            EXPECT_TRUE(NSThread::isMainThread());
            EXPECT_TRUE(operations.empty());
            emptyDone = true;
        });
    // An empty batch still returns the final operation, so code waiting for the batch is called
    // back and needs no special case. A null progress block is accepted.
    ASSERT_EQ(none.size(), 1u);
    queue_->addOperations(none, false);
    EXPECT_TRUE(clock_.runUntil([&] { return emptyDone; }));
}

// ---- archives, copies, description ----

TEST_F(HNURLConnectionOperationTest, ArchivesRunningOperationsAsReadyOnes) {
    Reply held = Reply::text(std::string(3000, 'a'));
    held.holdAfterBytes = 1000;
    server_.setReply("/held", held);
    auto op = operation("/held");
    queue_->addOperation(op);
    ASSERT_TRUE(clock_.runUntil([&] { return op->totalBytesRead() == 1000; }));
    auto archive =
        NSKeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const NSCoding>(op));
    ASSERT_TRUE(archive);
    // Archiving has an effect on the original: a running operation stops loading and stays paused
    // until someone resumes it.
    EXPECT_TRUE(op->isPaused()) << "archiving pauses";
    auto decoded = NSKeyedUnarchiver::unarchivedObjectOfClass<HNURLConnectionOperation>(*archive);
    ASSERT_TRUE(decoded);
    // A live connection cannot be stored, so the decoded operation starts from Ready whatever the
    // original was doing. The byte count and the response come along as a record of how far it had
    // got.
    EXPECT_TRUE(decoded->isReady());
    EXPECT_EQ(decoded->request().URL()->absoluteString(), server_.url("/held"));
    EXPECT_EQ(decoded->totalBytesRead(), 1000);
    ASSERT_TRUE(decoded->response());
    EXPECT_EQ(std::dynamic_pointer_cast<const NSHTTPURLResponse>(decoded->response())->statusCode(),
              200);
    op->cancel();
    // The cancelled operation is still paused and cannot finish from there. Resuming lets it end
    // before the test does.
    op->resume();
    clock_.settle();
}

TEST_F(HNURLConnectionOperationTest, FinishedOperationDecodesReadyWithItsResults) {
    server_.setReply("/x", Reply::text("body"));
    auto op = operation("/x");
    auto completions = countCompletions(op);
    // Cancelling first is a way to a finished operation with an error that involves no network at
    // all.
    op->cancel();
    queue_->addOperation(op);
    waitUntilDone(completions);
    auto archive =
        NSKeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const NSCoding>(op));
    ASSERT_TRUE(archive);
    auto decoded = NSKeyedUnarchiver::unarchivedObjectOfClass<HNURLConnectionOperation>(*archive);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isReady()) << "Ready to Finished is refused unless cancelled";
    const std::optional<NSError> error = decoded->error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    EXPECT_EQ(error->domain, NSURLErrorDomain);
    // The failing URL sits in the error's user info, so finding it shows that nested values
    // survive the archive along with the code and domain.
    const auto* url = error->objectForKey<NSURL>(NSURLErrorFailingURLErrorKey);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), server_.url("/x"));
}

TEST_F(HNURLConnectionOperationTest, CopyIsAFreshOperationWithTheSameSettings) {
    server_.setReply("/x", Reply::text("x"));
    auto op = operation("/x");
    auto policy = HNSecurityPolicy::defaultPolicy();
    policy->setSSLPinningMode(HNSSLPinningModePublicKey);
    op->setSecurityPolicy(policy);
    auto queue = DispatchQueue::create("copy.test");
    op->setCompletionQueue(queue);
    int progressCalls = 0;
    op->setDownloadProgressBlock([&](uint64_t, int64_t, int64_t) { ++progressCalls; });
    // Atomic because the block runs on the custom queue while the test reads the flag from the
    // main thread.
    std::atomic<bool> ranOnItsQueue{false};
    op->setCompletionBlock([&] { ranOnItsQueue = queue->isCurrent(); });
    // The original ends without loading anything, so its progress block is not called and the
    // count checked at the end comes from the copy alone.
    op->cancel();
    queue_->addOperation(op);
    ASSERT_TRUE(clock_.runUntil([&] { return ranOnItsQueue.load(); }));

    auto copy = op->copy();
    EXPECT_TRUE(copy->isReady());
    // Settings are carried over, results are not: the original is finished, cancelled and has an
    // error, and none of this reaches the copy.
    EXPECT_FALSE(copy->isCancelled());
    EXPECT_FALSE(copy->error());
    EXPECT_EQ(copy->request().URL()->absoluteString(), server_.url("/x"));
    // The pointers are equal, so original and copy share one policy object, and a later change to
    // it affects both.
    EXPECT_EQ(copy->securityPolicy(), policy) << "a pinned operation's copy stays pinned";
    EXPECT_EQ(copy->completionQueue(), queue);
    auto copyDone = countCompletions(copy);
    // Without a queue of its own the completion goes to the main thread, which the counting block
    // insists on. This has to happen before the copy is queued.
    copy->setCompletionQueue(nullptr);
    queue_->addOperation(copy);
    ASSERT_TRUE(clock_.runUntil([&] { return copyDone->load() == 1; }));
    EXPECT_EQ(copy->responseString(), "x");
    // The one-byte body arrives in a single piece, hence exactly one call.
    EXPECT_EQ(progressCalls, 1) << "the copy carries the progress block";
}

// The query is left out of the text because it can hold tokens, and descriptions tend to end up in
// logs. The operation is never started, so nothing has to answer at the address.
TEST_F(HNURLConnectionOperationTest, DescriptionNamesStateAndRequestWithoutQuery) {
    auto op = HNURLConnectionOperation::initWithRequest(
        NSURLRequest(NSURL::URLWithString("http://127.0.0.1:9/feed?token=secret")));
    const std::string text = op->description();
    // Only the beginning is compared, since the object's address differs from run to run.
    EXPECT_TRUE(text.starts_with("<HNURLConnectionOperation: 0x")) << text;
    EXPECT_NE(
        text.find(
            "state: isReady, cancelled: NO request: <NSURLRequest GET http://127.0.0.1:9/feed>"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_NE(text.find("response: (null)>"), std::string::npos) << text;
}

// No connection is needed for these calls, so null stands in for it. Without a block the proposal
// is returned as it is; with one its answer counts, and null means that nothing is cached.
TEST_F(HNURLConnectionOperationTest, CacheAnswerComesFromTheBlockOrTheProposal) {
    auto op = operation("/never");
    auto proposal = std::make_shared<const NSCachedURLResponse>(nullptr, Data::fromString("x"));
    EXPECT_EQ(op->connectionWillCacheResponse(nullptr, proposal), proposal);
    op->setCacheResponseBlock([](const auto&, const auto&) { return nullptr; });
    EXPECT_EQ(op->connectionWillCacheResponse(nullptr, proposal), nullptr);
    // The block is removed first, so that the null answer below can come only from the
    // cancellation.
    op->setCacheResponseBlock(nullptr);
    op->cancel();
    EXPECT_EQ(op->connectionWillCacheResponse(nullptr, proposal), nullptr) << "cancelled";
}
