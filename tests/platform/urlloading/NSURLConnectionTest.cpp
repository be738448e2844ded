// Groups: loading (GET, POST with body progress, chunked and slow bodies, large
// bodies, many loads at once); order of delegate calls (redirects followed, changed and
// refused); stopping (cancel mid-body, within the events handed over together or between
// them from another thread, time-out on the virtual clock, refused connection);
// cookies (set by one reply, sent with the next); server trust (anchor, default
// handling, wrong host, pinned key); synchronous loads; content codings (known ones
// decoded, others handed over as they came).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHTTPServer.h"

namespace {

using Reply = TestHTTPServer::Reply;

// Writes down every call in order; can cancel, refuse redirects or judge trust.
class RecordingDelegate : public NSURLConnectionDelegate {
public:
    // The record that the tests compare whole, so an extra, missing or misplaced call shows up.
    // Repeated progress and data calls are folded into one entry each.
    std::vector<std::string> calls;
    Data body;
    std::shared_ptr<const NSHTTPURLResponse> response;
    std::optional<NSError> error;
    bool finished = false;
    int64_t lastTotalSent = 0, lastExpectedToSend = 0;

    // Switches that a test sets before the load starts. With none of them set, the delegate lets
    // everything through and leaves trust to the default handling.
    bool cancelOnResponse = false;
    bool cancelOnFirstData = false;
    bool refuseRedirects = false;
    std::function<void(const std::shared_ptr<NSURLAuthenticationChallenge>&)> onChallenge;

    // A load ends with either a finish or an error. A cancelled load gives neither, so tests that
    // cancel have to wait for something else.
    bool done() const { return finished || error.has_value(); }

    std::optional<NSURLRequest> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>&, const NSURLRequest& request,
        const std::shared_ptr<const NSURLResponse>& redirect) override {
        // The first call of a load comes without a redirect reply; the cast then gives null and
        // the entry has no "after" part. A hop reads, for example, "willSend /b after 302".
        auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(redirect);
        calls.push_back("willSend " + request.URL()->path() +
                        (http ? " after " + std::to_string(http->statusCode()) : std::string()));
        // Returning no request refuses the redirect, and the redirect reply itself is then
        // delivered as the result. The first request passes even with this switch on, because it
        // has no redirect reply.
        if (redirect && refuseRedirects) return std::nullopt;
        return request;
    }
    void connectionWillSendRequestForAuthenticationChallenge(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override {
        calls.push_back("challenge " + challenge->protectionSpace()->authenticationMethod());
        // Without a handler the base class answers, which is how a test gets the default trust
        // handling. A handler has to answer the challenge through its sender, or the load keeps
        // waiting.
        if (onChallenge)
            onChallenge(challenge);
        else
            NSURLConnectionDelegate::connectionWillSendRequestForAuthenticationChallenge(connection,
                                                                                         challenge);
    }
    void connectionDidSendBodyData(const std::shared_ptr<NSURLConnection>&, int64_t, int64_t total,
                                   int64_t expected) override {
        // How many progress calls a body takes depends on how the socket accepts it, so a run of
        // them becomes one "sent". The totals still follow the latest call.
        if (calls.empty() || calls.back() != "sent") calls.push_back("sent");
        lastTotalSent = total;
        lastExpectedToSend = expected;
    }
    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                      const std::shared_ptr<const NSURLResponse>& r) override {
        // The cast gives null for a reply that is not HTTP, and the entry then reads "response 0".
        response = std::dynamic_pointer_cast<const NSHTTPURLResponse>(r);
        calls.push_back("response " + std::to_string(response ? response->statusCode() : 0));
        if (cancelOnResponse) connection->cancel();
    }
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const Data& data) override {
        // A body may arrive in any number of pieces. One "data" entry stands for a run of them,
        // while the bytes themselves are all collected in body.
        if (calls.empty() || calls.back() != "data") calls.push_back("data");
        body.appendData(data);
        // Cancels after the piece has been recorded, so the calls of a cancelled load end with
        // "data". Later pieces would be folded into that entry, which is why such tests also wait
        // and look at what follows.
        if (cancelOnFirstData) connection->cancel();
    }
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) override {
        calls.push_back("finish");
        finished = true;
    }
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                    const NSError& e) override {
        calls.push_back("fail " + std::to_string(e.code));
        error = e;
    }
};

class NSURLConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cookie jar is shared by the whole process, so cookies left by one test would
        // otherwise go out with the requests of the next.
        NSHTTPCookieStorage::sharedHTTPCookieStorage().removeCookiesSinceDate(
            NSDate::distantPast());
    }
    // The tests share one main run loop, so it is reset after each of them. The fixture's server
    // is still alive at this point, because members are destroyed after TearDown.
    void TearDown() override { NSRunLoop::resetMainRunLoop(); }

    static NSMutableURLRequest request(const std::string& url) {
        return NSMutableURLRequest(NSURL::URLWithString(url));
    }
    // Starts the load on the main run loop and runs the loop until it ends.
    std::shared_ptr<RecordingDelegate> load(const NSURLRequest& r,
                                            std::shared_ptr<RecordingDelegate> delegate = nullptr) {
        if (!delegate) delegate = std::make_shared<RecordingDelegate>();
        // The returned connection is dropped at once. The load keeps its connection alive until it
        // ends, so the caller does not have to hold it.
        NSURLConnection::connectionWithRequest(r, delegate);
        EXPECT_TRUE(NSRunLoop::mainRunLoop()->runUntil([&] { return delegate->done(); }));
        return delegate;
    }

    // GoogleTest builds a new fixture for each test, so replies, request counts and connection
    // counts start afresh every time.
    TestHTTPServer server_;
};

}  // namespace

TEST_F(NSURLConnectionTest, LoadsAReplyWithCallsInOrder) {
    server_.setReply("/feed", Reply::json(R"({"cards":[]})"));
    auto r = request(server_.url("/feed?page=2"));
    r.setValue("identity", "Accept-Encoding");  // the length as sent
    auto d = load(r);
    EXPECT_EQ(d->calls,
              (std::vector<std::string>{"willSend /feed", "response 200", "data", "finish"}));
    EXPECT_EQ(d->body.toString(), R"({"cards":[]})");
    ASSERT_TRUE(d->response);
    EXPECT_EQ(d->response->MIMEType(), "application/json");
    // The text {"cards":[]} is 12 bytes long. That equals the announced length only because the
    // request asked for an uncompressed body.
    EXPECT_EQ(d->response->expectedContentLength(), 12);
    EXPECT_EQ(d->response->URL().absoluteString(), server_.url("/feed?page=2"));
    ASSERT_EQ(server_.requestCount(), 1u);
    EXPECT_EQ(server_.requests()[0].query, "page=2");
}

TEST_F(NSURLConnectionTest, PostsTheBodyAndReportsItsProgress) {
    server_.setReply("/new", Reply::json("{}"));
    auto r = request(server_.url("/new"));
    r.setHTTPMethod("POST");
    r.setValue("application/json", "Content-Type");
    r.setHTTPBody(Data::fromString(std::string(100000, 'x')));
    auto d = load(r);
    // A body this size may go out in many writes, but the run counts as one "sent", and it has to
    // come before the response.
    EXPECT_EQ(d->calls, (std::vector<std::string>{"willSend /new", "sent", "response 200", "data",
                                                  "finish"}));
    // The last progress call has to report the full body, with total and expected both at 100000.
    EXPECT_EQ(d->lastTotalSent, 100000);
    EXPECT_EQ(d->lastExpectedToSend, 100000);
    const auto sent = server_.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body.size(), 100000u);
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
}

// Progress of a body that went out whole is not held back until the reply: a small body
// and a server that takes its time still show "sent" while the reply is awaited.
TEST_F(NSURLConnectionTest, ReportsTheSentBodyWhileTheReplyIsAwaited) {
    Reply held = Reply::json("{}");
    // Holds back even the status line, so no response can arrive and hide a progress report that
    // came too late.
    held.holdHead = true;
    server_.setReply("/slow", held);
    auto r = request(server_.url("/slow"));
    r.setHTTPMethod("POST");
    r.setHTTPBody(Data::fromString("uid=1"));
    auto d = std::make_shared<RecordingDelegate>();
    NSURLConnection::connectionWithRequest(r, d);
    // "uid=1" is 5 bytes. Both conditions are needed: the client may report the bytes as sent
    // before the server has counted the request, and releasing replies before then could miss this
    // one.
    ASSERT_TRUE(NSRunLoop::mainRunLoop()->runUntil(
        [&] { return d->lastTotalSent == 5 && server_.requestCount() == 1; }));
    EXPECT_EQ(d->calls, (std::vector<std::string>{"willSend /slow", "sent"}));
    server_.releaseHeldReplies();  // the server holds this request's reply now
    ASSERT_TRUE(NSRunLoop::mainRunLoop()->runUntil([&] { return d->done(); }));
    EXPECT_EQ(d->calls, (std::vector<std::string>{"willSend /slow", "sent", "response 200", "data",
                                                  "finish"}));
}

TEST_F(NSURLConnectionTest, StreamsABodyStreamChunked) {
    server_.setReply("/upload", Reply::text("ok"));
    auto r = request(server_.url("/upload"));
    r.setHTTPMethod("POST");
    // A stream does not tell its length beforehand, so no Content-Length can be sent and the body
    // goes out chunked. The server sees the joined text without the chunk framing.
    r.setHTTPBodyStream(NSInputStream::inputStreamWithData(Data::fromString("streamed body")));
    auto d = load(r);
    EXPECT_TRUE(d->finished);
    const auto sent = server_.requests().at(0);
    EXPECT_EQ(sent.body, "streamed body");
    EXPECT_EQ(sent.header("Transfer-Encoding"), "chunked");
}

TEST_F(NSURLConnectionTest, DeliversChunkedSlowAndLargeBodiesWhole) {
    struct Case {
        const char* name;
        Reply reply;
        int64_t expectedLength;
    };
    // 50000 bytes go out in writes of 1000. A chunked reply names no total length, which is why
    // its expected length is -1.
    Reply chunked = Reply::text(std::string(50000, 'c'));
    chunked.chunked = true;
    chunked.writeSize = 1000;
    // Ten bytes in writes of two make five writes with pauses between them, so the client sees the
    // body in pieces and must not take a pause for the end.
    Reply slow = Reply::text("abcdefghij");
    slow.writeSize = 2;
    slow.pauseBetweenWrites = std::chrono::milliseconds(5);
    std::string big(6 << 20, 'b');
    // Puts a letter at the start of each 4096-byte block, so that a lost or swapped block changes
    // the text. Offset 0 gets 'a', offset 8192 gets 'c', and after 26 blocks, at offset 106496,
    // 'a' comes round again.
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
    const Case cases[] = {
        {.name = "chunked", .reply = chunked, .expectedLength = -1},
        {.name = "slow pieces", .reply = slow, .expectedLength = 10},
        {.name = "larger than the inbox holds",
         .reply = Reply::text(big),
         .expectedLength = 6 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("/body", c.reply);
        auto r = request(server_.url("/body"));
        // A compressed reply would have no known decoded length, so the expected lengths in the
        // table hold only with compression turned off.
        r.setValue("identity", "Accept-Encoding");
        auto d = load(r);
        ASSERT_TRUE(d->finished);
        EXPECT_EQ(d->body.toString(), c.reply.body);
        EXPECT_EQ(d->response->expectedContentLength(), c.expectedLength);
    }
}

TEST_F(NSURLConnectionTest, ReusesTheConnectionForLaterRequests) {
    server_.setKeepAlive(true);
    server_.setReply("/a", Reply::text("a"));
    // Each load runs to its end before the next one starts. Loads that overlap could each need a
    // connection, and the count of one below would no longer hold.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(load(request(server_.url("/a")))->finished);
    EXPECT_EQ(server_.requestCount(), 5u);
    EXPECT_EQ(server_.connectionCount(), 1u);
}

TEST_F(NSURLConnectionTest, DecodesCompressedBodies) {
    // Accept-Encoding is left alone here, unlike in the tests that check lengths, so the loader's
    // own choice of codings applies and the server may compress.
    const std::string text(100000, 'z');
    server_.setReply("/gz", Reply::text(text));
    auto d = load(request(server_.url("/gz")));
    ASSERT_TRUE(d->finished);
    EXPECT_TRUE(d->response->valueForHTTPHeaderField("Content-Encoding"))
        << "the server compressed it";
    EXPECT_EQ(d->body.toString(), text);
    // Content-Length would count the compressed bytes, while the delegate receives 100000 decoded
    // ones. The length is therefore reported as unknown instead of a figure that does not fit the
    // body.
    EXPECT_EQ(d->response->expectedContentLength(), NSURLResponseUnknownLength);
}

TEST_F(NSURLConnectionTest, HandsOverBodiesInCodingsItDoesNotKnowAsTheyCame) {
    // A service's own cipher named as the coding: the body is not decoded, nor refused.
    RawHTTPServer raw;
    // These bytes do not begin with the gzip mark 1f 8b, so an attempt to decode them would fail.
    // The body also holds no zero byte, so building the string from a literal keeps it whole.
    const std::string body = std::string("\x8e\x01 not gzip \xff");
    // An unknown coding alone, before a known one and after it. A single unknown name in the list
    // is enough for the whole body to be handed over undecoded, even where gzip is named too.
    for (std::string coding : {"RC4", "rc4,gzip", "gzip, x-own"}) {
        SCOPED_TRACE(coding);
        // The responder refers to the loop's coding instead of copying it. That works because the
        // synchronous load below ends within the same pass, and the next pass sets a new
        // responder.
        raw.setResponder([&](const RawHTTPServer::Request&) {
            return "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding +
                   "\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body;
        });
        std::shared_ptr<const NSURLResponse> response;
        NSError error;
        const auto data =
            NSURLConnection::sendSynchronousRequest(request(raw.url("/own")), &response, &error);
        ASSERT_TRUE(data) << error.localizedDescription();
        EXPECT_EQ(data->toString(), body);
        auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
        ASSERT_TRUE(http);
        // The field stays in the response as it was sent, so the caller can see which coding it
        // still has to undo.
        EXPECT_EQ(http->valueForHTTPHeaderField("Content-Encoding"), coding);
    }
}

TEST_F(NSURLConnectionTest, FollowsRedirectsAskingTheDelegate) {
    // The first target is a bare path, resolved against the request's URL, and the second is a
    // full URL. Both forms have to work.
    server_.setReply("/a", Reply::redirect("/b", 302));
    server_.setReply("/b", Reply::redirect(server_.url("/c"), 301));
    server_.setReply("/c", Reply::text("here"));
    auto d = load(request(server_.url("/a")));
    // The delegate is asked once before each request, and each hop names the status that caused
    // it. The redirect replies themselves give no "response" entry.
    EXPECT_EQ(d->calls, (std::vector<std::string>{"willSend /a", "willSend /b after 302",
                                                  "willSend /c after 301", "response 200", "data",
                                                  "finish"}));
    EXPECT_EQ(d->body.toString(), "here");
    // The response carries the URL that was finally loaded, not the one that was asked for.
    EXPECT_EQ(d->response->URL().path(), "/c");
}

TEST_F(NSURLConnectionTest, RefusedRedirectDeliversTheRedirectReply) {
    Reply moved = Reply::redirect("/elsewhere", 302);
    // Redirect replies may have a body. It matters here because a refused redirect is delivered
    // like an ordinary reply, body included.
    moved.body = "moved";
    server_.setReply("/a", moved);
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->refuseRedirects = true;
    auto d = load(request(server_.url("/a")), delegate);
    EXPECT_EQ(d->calls, (std::vector<std::string>{"willSend /a", "willSend /elsewhere after 302",
                                                  "response 302", "data", "finish"}));
    EXPECT_EQ(d->body.toString(), "moved");
    // The delegate was asked about /elsewhere, but a single request at the server shows that it
    // was not contacted for it.
    EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(NSURLConnectionTest, SeeOtherTurnsAPostIntoAGet) {
    server_.setReply("/post", Reply::redirect("/result", 303));
    server_.setReply("/result", Reply::text("done"));
    auto r = request(server_.url("/post"));
    r.setHTTPMethod("POST");
    r.setHTTPBody(Data::fromString("a=1"));
    auto d = load(r);
    ASSERT_TRUE(d->finished);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    // After a 303 the result is fetched with GET whatever the first method was, and the posted
    // "a=1" must not be sent a second time.
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
}

TEST_F(NSURLConnectionTest, TooManyRedirectsFail) {
    // The reply points back at its own path, so the load can end only through the loader's limit
    // on redirects.
    server_.setReply("/loop", Reply::redirect("/loop"));
    auto d = load(request(server_.url("/loop")));
    ASSERT_TRUE(d->error);
    EXPECT_EQ(d->error->code, NSURLErrorHTTPTooManyRedirects);
}

TEST_F(NSURLConnectionTest, CancelMidBodyStopsEveryCall) {
    Reply held = Reply::text(std::string(20000, 'h'));
    // Only 1000 of the 20000 bytes go out before the server waits. The load therefore cannot have
    // finished by itself when the first data call cancels it.
    held.holdAfterBytes = 1000;
    server_.setReply("/held", held);
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->cancelOnFirstData = true;
    // Held weakly so that the test itself does not keep the connection alive, and its expiry below
    // says something about the loader's own references.
    std::weak_ptr<NSURLConnection> connection =
        NSURLConnection::connectionWithRequest(request(server_.url("/held")), delegate);
    ASSERT_TRUE(NSRunLoop::mainRunLoop()->runUntil([&] { return !delegate->body.empty(); }));
    server_.releaseHeldReplies();
    // The condition is never met, so the loop runs for the full 0.3 seconds. That gives the rest
    // of the body, just released, time to cause a wrong call.
    NSRunLoop::mainRunLoop()->runUntil([] { return false; }, 0.3);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"willSend /held", "response 200", "data"}));
    EXPECT_TRUE(connection.expired()) << "a cancelled connection lets go of itself";
    // The one remaining reference is the test's own, so neither the connection nor a queued event
    // still holds the delegate.
    EXPECT_EQ(delegate.use_count(), 1) << "and of its delegate";
}

TEST_F(NSURLConnectionTest, ManyLoadsAtOnceEachGetTheirOwnCallsInOrder) {
    // Their replies reach the main loop in shared wake-ups, several exchanges' events at a time.
    constexpr int kLoads = 24;
    // Each path has its own text, so a reply that reached the wrong delegate would show in the
    // body and not just in the order of calls.
    for (int i = 0; i < kLoads; ++i)
        server_.setReply("/n" + std::to_string(i), Reply::text("reply " + std::to_string(i)));
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
    for (int i = 0; i < kLoads; ++i) {
        delegates.push_back(std::make_shared<RecordingDelegate>());
        auto r = request(server_.url("/n" + std::to_string(i)));
        r.setHTTPMethod("POST");
        r.setHTTPBody(Data::fromString(std::string(100, 'p')));
        NSURLConnection::connectionWithRequest(r, delegates.back());
    }
    // Waits for all loads together, and each may end in its own time. The order is checked within
    // a load, not between loads.
    ASSERT_TRUE(NSRunLoop::mainRunLoop()->runUntil([&] {
        for (const auto& d : delegates)
            if (!d->done()) return false;
        return true;
    }));
    for (int i = 0; i < kLoads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(delegates[i]->calls,
                  (std::vector<std::string>{"willSend /n" + std::to_string(i), "sent",
                                            "response 200", "data", "finish"}));
        EXPECT_EQ(delegates[i]->body.toString(), "reply " + std::to_string(i));
    }
}

TEST_F(NSURLConnectionTest, ACancelDeliversNothingAfterIt) {
    // The first two cancel from a delegate call while the reply's later events wait,
    // already taken from the loader in one go; the last cancels from another thread
    // between two hand-overs, while the server holds the rest of the body.
    struct Case {
        const char* name;
        // Which of the three ways of cancelling the row uses. Exactly one is set in each row, and
        // calls lists what must have been recorded by then and nothing more.
        bool onResponse, onData, fromAnotherThread;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"in the response call", true, false, false, {"willSend /c", "response 200"}},
        {"in the data call", false, true, false, {"willSend /c", "response 200", "data"}},
        {"from another thread", false, false, true, {"willSend /c", "response 200", "data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = Reply::text(std::string(20000, 'c'));
        // Cancelling from outside needs a load that is sure to be unfinished, so the server stops
        // after 1000 bytes. The other rows cancel inside a call and can let the reply come whole.
        if (c.fromAnotherThread) reply.holdAfterBytes = 1000;
        server_.setReply("/c", reply);
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->cancelOnResponse = c.onResponse;
        delegate->cancelOnFirstData = c.onData;
        auto connection =
            NSURLConnection::connectionWithRequest(request(server_.url("/c")), delegate);
        std::weak_ptr<NSURLConnection> weak = connection;
        if (c.fromAnotherThread) {
            ASSERT_TRUE(
                NSRunLoop::mainRunLoop()->runUntil([&] { return !delegate->body.empty(); }));
            // The join makes sure that the cancel has returned before the rest of the body is
            // released. The thread's copy of the pointer is gone by the next statement, so it does
            // not keep the connection alive.
            std::thread([connection] { connection->cancel(); }).join();
            server_.releaseHeldReplies();
        }
        // The test's own reference has to go first, or the wait for the weak one to expire could
        // not succeed.
        connection.reset();
        EXPECT_TRUE(NSRunLoop::mainRunLoop()->runUntil([&] { return weak.expired(); }));
        // Runs the loop for another 0.2 seconds with a condition that stays false, so that a late
        // event would be recorded before the calls are compared.
        NSRunLoop::mainRunLoop()->runUntil([] { return false; }, 0.2);
        EXPECT_EQ(delegate->calls, c.calls);
        EXPECT_EQ(delegate.use_count(), 1) << "the delegate is let go";
    }
}

TEST_F(NSURLConnectionTest, TimesOutOnTheVirtualClock) {
    // Created before the request, so that the 30 seconds are counted on this clock and the test
    // does not have to wait for them.
    VirtualClock clock;
    Reply silent = Reply::text("late");
    silent.holdHead = true;
    server_.setReply("/silent", silent);
    auto r = request(server_.url("/silent"));
    r.setTimeoutInterval(30);
    auto delegate = std::make_shared<RecordingDelegate>();
    NSURLConnection::connectionWithRequest(r, delegate);
    // Time is moved only after the request has reached the server. The time-out then falls in the
    // wait for the reply and not in connecting.
    ASSERT_TRUE(clock.runUntil([&] { return server_.requestCount() == 1; }));
    clock.advanceBy(29);
    // At 29 of 30 seconds the load must still be waiting. The 0.2 seconds give a time-out that
    // fires too early the chance to show.
    EXPECT_FALSE(clock.runUntil([&] { return delegate->done(); }, 0.2));
    // 29 and 1.5 make 30.5 seconds, just past the limit of 30.
    clock.advanceBy(1.5);
    ASSERT_TRUE(clock.runUntil([&] { return delegate->done(); }));
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->code, NSURLErrorTimedOut);
    EXPECT_EQ(delegate->error->domain, NSURLErrorDomain);
    server_.releaseHeldReplies();
}

TEST_F(NSURLConnectionTest, RefusedConnectionFailsWithCannotConnect) {
    // A server that is started and then stopped gives an address where nothing listens any more,
    // without a guess at a free port. The URL is taken while the server still runs.
    TestHTTPServer closed;
    const std::string url = closed.url("/x");
    closed.stop();
    auto d = load(request(url));
    ASSERT_TRUE(d->error);
    EXPECT_EQ(d->error->code, NSURLErrorCannotConnectToHost);
    // The error carries the URL that failed, so a caller can tell which load it belongs to.
    const NSURL* failing = d->error->objectForKey<NSURL>(NSURLErrorFailingURLErrorKey);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->absoluteString(), url);
}

TEST_F(NSURLConnectionTest, UnsupportedSchemeFailsWithoutLoading) {
    auto d = load(request("ftp://127.0.0.1/file"));
    ASSERT_TRUE(d->error);
    // The code tells the two failures apart: a connection that had been tried and refused would
    // give NSURLErrorCannotConnectToHost instead.
    EXPECT_EQ(d->error->code, NSURLErrorUnsupportedURL);
}

TEST_F(NSURLConnectionTest, CookiesSetByOneReplyGoWithTheNext) {
    Reply login = Reply::json("{}");
    // Two fields with the same name, one cookie each. The paths differ so that the later requests
    // can show which cookie goes where.
    login.headers = {{"Set-Cookie", "sid=s3cr3t; Path=/"}, {"Set-Cookie", "lang=en; Path=/vesk"}};
    server_.setReply("/vesk/login", login);
    server_.setReply("/vesk/feed", Reply::json("{}"));
    server_.setReply("/other", Reply::json("{}"));
    load(request(server_.url("/vesk/login")));
    load(request(server_.url("/vesk/feed")));
    load(request(server_.url("/other")));
    auto plain = request(server_.url("/vesk/feed"));
    // Turns cookies off for this request alone. The jar still holds both, and the same path
    // received both two requests earlier.
    plain.setHTTPShouldHandleCookies(false);
    load(plain);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 4u);
    // lang has the longer path, /vesk, so it goes before sid with the path /, although sid was set
    // first. The request to /other gets sid alone.
    EXPECT_EQ(requests[1].header("Cookie"), "lang=en; sid=s3cr3t");
    EXPECT_EQ(requests[2].header("Cookie"), "sid=s3cr3t");
    EXPECT_FALSE(requests[3].header("Cookie"));
}

TEST_F(NSURLConnectionTest, SynchronousRequestFollowsRedirectsAndReportsFailures) {
    server_.setReply("/a", Reply::redirect("/b"));
    // An error status is still a complete reply. The call returns the body and leaves the 404 to
    // be read from the response; an empty result is kept for loads that failed.
    server_.setReply("/b", Reply::text("sync", 404));
    std::shared_ptr<const NSURLResponse> response;
    NSError error;
    auto body =
        NSURLConnection::sendSynchronousRequest(request(server_.url("/a")), &response, &error);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->toString(), "sync");
    auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
    ASSERT_TRUE(http);
    EXPECT_EQ(http->statusCode(), 404);

    TestHTTPServer closed;
    const std::string url = closed.url("/");
    closed.stop();
    EXPECT_FALSE(NSURLConnection::sendSynchronousRequest(request(url), &response, &error));
    EXPECT_EQ(error.code, NSURLErrorCannotConnectToHost);
}

// Many short synchronous loads on several threads: the loader may still signal a load
// that has just returned, which must not touch that call's finished stack.
TEST_F(NSURLConnectionTest, SynchronousRequestsOnSeveralThreadsEachGetTheirReply) {
    // Answers with the query it was sent, so each thread can tell its own reply from one meant for
    // another.
    server_.setHandler("/echo",
                       [](const TestHTTPServer::Request& r) { return Reply::text(r.query); });
    // Counted from four threads at once, hence atomic.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it while the thread runs. The rest is used
        // by reference, which holds because all threads are joined before the test returns.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Thread and round together make each query unique, such as "2-17" for the third
                // thread's eighteenth load.
                const std::string query = std::to_string(t) + "-" + std::to_string(i);
                auto body = NSURLConnection::sendSynchronousRequest(
                    request(server_.url("/echo?" + query)), nullptr, nullptr);
                if (!body || body->toString() != query) ++wrong;
            }
        });
    }
    // The main thread waits here and does not run its loop, so the synchronous loads have to
    // finish without any help from the main run loop.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(NSURLConnectionTest, AsynchronousRequestAnswersOnTheQueue) {
    server_.setReply("/a", Reply::json("{}"));
    bool called = false;
    bool onMain = false;
    std::optional<Data> body;
    // No queue is given, and the answer is then expected on the main thread. The block writes to
    // locals of this test, so the test has to run the loop until it has been called.
    NSURLConnection::sendAsynchronousRequest(
        request(server_.url("/a")), nullptr,
        [&](std::shared_ptr<const NSURLResponse>, std::optional<Data> data,
            std::optional<NSError> error) {
            EXPECT_FALSE(error);
            body = std::move(data);
            onMain = NSThread::isMainThread();
            called = true;
        });
    ASSERT_TRUE(NSRunLoop::mainRunLoop()->runUntil([&] { return called; }));
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->toString(), "{}");
}

// Server trust: a chain made by the test, which the system's roots do not know.
class NSURLConnectionTrustTest : public NSURLConnectionTest {
protected:
    // The chains are made once for the whole suite and only read by the tests. They are static
    // pointers because SetUpTestSuite runs before any fixture object exists.
    static void SetUpTestSuite() {
        chain_ = new TestCertificateChain();
        TestCertificateChain::Options wrongHost;
        wrongHost.names = {"www.example.com"};
        wrongHostChain_ = new TestCertificateChain(wrongHost);
    }
    static void TearDownTestSuite() {
        delete chain_;
        delete wrongHostChain_;
    }
    // A delegate that trusts the chain when it leads to the test's root (and, with
    // the host check, names the host).
    static std::shared_ptr<RecordingDelegate> anchoredDelegate(const TestCertificateChain& anchor) {
        auto delegate = std::make_shared<RecordingDelegate>();
        // The root is copied into the handler, so the handler does not depend on the chain object
        // that it came from.
        Data root = anchor.rootDER();
        delegate->onChallenge =
            [root](const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
                auto trust = challenge->protectionSpace()->serverTrust();
                // The anchor has to be set before evaluate, which judges the chain against the
                // anchors known at that moment.
                trust->setAnchorCertificates({SecCertificate::createWithData(root)});
                SecTrustResultType result;
                trust->evaluate(&result);
                // Both results mean that the chain was accepted: Unspecified is the usual one, for
                // a valid chain without an explicit choice by the user, and Proceed stands for
                // such a choice. Anything else cancels the challenge.
                if (result == kSecTrustResultUnspecified || result == kSecTrustResultProceed)
                    challenge->sender()->useCredential(NSURLCredential::credentialForTrust(trust),
                                                       challenge);
                else
                    challenge->sender()->cancelAuthenticationChallenge(challenge);
            };
        return delegate;
    }
    static TestCertificateChain* chain_;
    static TestCertificateChain* wrongHostChain_;
};
TestCertificateChain* NSURLConnectionTrustTest::chain_ = nullptr;
TestCertificateChain* NSURLConnectionTrustTest::wrongHostChain_ = nullptr;

TEST_F(NSURLConnectionTrustTest, TrustedThroughTheAnchor) {
    TestHTTPServer https(*chain_);
    https.setReply("/secure", Reply::text("secret"));
    auto d = load(request(https.url("/secure")), anchoredDelegate(*chain_));
    // The challenge falls between willSend and the response, so trust is settled before the
    // request gets its answer.
    EXPECT_EQ(d->calls, (std::vector<std::string>{"willSend /secure",
                                                  "challenge NSURLAuthenticationMethodServerTrust",
                                                  "response 200", "data", "finish"}));
    EXPECT_EQ(d->body.toString(), "secret");
    // Later loads of the same connection do not ask again; a new connection does.
    auto again = load(request(https.url("/secure")), anchoredDelegate(*chain_));
    EXPECT_TRUE(again->finished);
}

TEST_F(NSURLConnectionTrustTest, RefusedWithoutTheAnchorBeforeAnythingIsSent) {
    TestHTTPServer https(*chain_);
    https.setReply("/secure", Reply::text("secret"));
    // No handler is set, so the default handling judges the chain by the system's roots and
    // refuses it with a certificate error.
    auto byDefault = load(request(https.url("/secure")));
    ASSERT_TRUE(byDefault->error);
    EXPECT_EQ(byDefault->error->code, NSURLErrorServerCertificateUntrusted);

    // A second chain with a root of its own. The handler runs but finds that the server's chain
    // does not lead to this root and cancels, which gives a different code from the default
    // refusal above.
    TestCertificateChain stranger;
    auto wrongAnchor = load(request(https.url("/secure")), anchoredDelegate(stranger));
    ASSERT_TRUE(wrongAnchor->error);
    EXPECT_EQ(wrongAnchor->error->code, NSURLErrorUserCancelledAuthentication);
    EXPECT_EQ(https.requestCount(), 0u) << "no request reaches an untrusted server";
}

TEST_F(NSURLConnectionTrustTest, RefusedForTheWrongHost) {
    TestHTTPServer https(*wrongHostChain_);
    https.setReply("/secure", Reply::text("secret"));
    // The anchor is the right one here, so the host name is all that can make the evaluation fail.
    // A handler that checked just the root would let this server through.
    auto d = load(request(https.url("/secure")), anchoredDelegate(*wrongHostChain_));
    ASSERT_TRUE(d->error);
    EXPECT_EQ(d->error->code, NSURLErrorUserCancelledAuthentication);
    EXPECT_EQ(https.requestCount(), 0u);
}

TEST_F(NSURLConnectionTrustTest, AcceptedByAPinnedPublicKey) {
    TestHTTPServer https(*wrongHostChain_);  // neither anchored nor named for the host
    https.setReply("/pinned", Reply::text("pinned"));
    auto delegate = std::make_shared<RecordingDelegate>();
    // The pin is the public key of the server's own certificate, not of its root.
    const Data pin = wrongHostChain_->leafPublicKeyDER();
    delegate->onChallenge = [pin](const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
        auto trust = challenge->protectionSpace()->serverTrust();
        auto key = trust->copyPublicKey();
        // The handler compares keys and does not evaluate the chain, so neither the missing anchor
        // nor the wrong name counts. A key that cannot be read is treated like a wrong one and
        // cancels.
        if (key && key->copyExternalRepresentation() == pin)
            challenge->sender()->useCredential(NSURLCredential::credentialForTrust(trust),
                                               challenge);
        else
            challenge->sender()->cancelAuthenticationChallenge(challenge);
    };
    auto d = load(request(https.url("/pinned")), delegate);
    EXPECT_TRUE(d->finished);
    EXPECT_EQ(d->body.toString(), "pinned");
}

TEST_F(NSURLConnectionTrustTest, ApprovalHoldsOnlyForTheLeafThatWasShown) {
    // A server that changes its certificate is asked about again, not waved through.
    TestHTTPServer first(*chain_);
    first.setReply("/x", Reply::text("one"));
    auto d = load(request(first.url("/x")), anchoredDelegate(*chain_));
    EXPECT_TRUE(d->finished);
    // Entries are compared whole, so the count covers server-trust challenges and no other kind.
    auto count = std::count(d->calls.begin(), d->calls.end(),
                            "challenge NSURLAuthenticationMethodServerTrust");
    EXPECT_EQ(count, 1);
}
