// Groups: outcomes (the failure table against the loopback server, success and failure
// exactly once, missing blocks, connection failures and cancellation); decoding (once,
// off the main and network threads, again after a new serializer); pause and resume
// (Range and If-Range); completion queue and group; archives and copies.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "net/HNHTTPRequestOperation.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Reply = TestHTTPServer::Reply;

// A JSON serializer that counts its decodes and notes the thread of the last one.
class CountingSerializer : public HNJSONResponseSerializer {
public:
    HNResponseObject responseObjectForResponse(const std::shared_ptr<const NSURLResponse>& response,
                                               const Data* data,
                                               std::optional<NSError>* error) const override {
        ++decodes;
        onMainThread = NSThread::isMainThread();
        threadName = NSThread::currentThread()->name();
        return HNJSONResponseSerializer::responseObjectForResponse(response, data, error);
    }
    mutable std::atomic<int> decodes{0};
    mutable std::atomic<bool> onMainThread{false};
    mutable std::string threadName;
};

// What the success and failure blocks saw.
struct OperationOutcome {
    std::atomic<int> successes{0}, failures{0};
    HNResponseObject object;  // handed to success
    std::optional<NSError> error;
    HNResponseObject objectInFailure;  // responseObject() read inside failure
    bool onMainThread = true;
    int calls() const { return successes + failures; }
};

class HNHTTPRequestOperationTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        queue_ = NSOperationQueue::create();
    }
    void TearDown() override {
        server_.releaseHeldReplies();
        VirtualTimeTest::TearDown();
    }

    std::shared_ptr<HNHTTPRequestOperation> operation(
        const std::string& path, std::shared_ptr<HNHTTPResponseSerializer> serializer = nullptr) {
        auto op = HNHTTPRequestOperation::initWithRequest(
            NSURLRequest(NSURL::URLWithString(server_.url(path))));
        op->setResponseSerializer(serializer ? serializer : HNJSONResponseSerializer::serializer());
        return op;
    }
    std::shared_ptr<OperationOutcome> observe(const std::shared_ptr<HNHTTPRequestOperation>& op,
                                              bool withSuccess = true, bool withFailure = true) {
        auto outcome = std::make_shared<OperationOutcome>();
        HNHTTPRequestOperation::SuccessBlock success;
        HNHTTPRequestOperation::FailureBlock failure;
        if (withSuccess) {
            success = [outcome](const auto&, const HNResponseObject& object) {
                outcome->onMainThread &= NSThread::isMainThread();
                outcome->object = object;
                ++outcome->successes;
            };
        }
        if (withFailure) {
            failure = [outcome](const std::shared_ptr<HNHTTPRequestOperation>& failed,
                                const NSError& error) {
                outcome->onMainThread &= NSThread::isMainThread();
                outcome->error = error;
                outcome->objectInFailure = failed->responseObject();
                ++outcome->failures;
            };
        }
        op->setCompletionBlockWithSuccess(success, failure);
        return outcome;
    }
    // Queues the operation, waits for its outcome, then lets everything settle.
    void run(const std::shared_ptr<HNHTTPRequestOperation>& op,
             const std::shared_ptr<OperationOutcome>& outcome) {
        queue_->addOperation(op);
        ASSERT_TRUE(clock_.runUntil([&] { return outcome->calls() > 0; }));
        clock_.settle();
    }

    TestHTTPServer server_;
    std::shared_ptr<NSOperationQueue> queue_;
};

}  // namespace

TEST_F(HNHTTPRequestOperationTest, FailureTableAgainstTheServer) {
    struct Case {
        const char* name;
        int status;
        std::string contentType;
        std::string body;
        bool succeeds;
        std::optional<std::string> object = std::nullopt;  // JSON text, in success or failure
        int64_t code = 0;
        int64_t underlyingCode = 0;
        std::string description = "";
    };
    const Case cases[] = {
        {.name = "200 JSON",
         .status = 200,
         .contentType = "application/json",
         .body = R"({"cards":[1,2]})",
         .succeeds = true,
         .object = R"({"cards":[1,2]})"},
        {.name = "400 JSON error body",
         .status = 400,
         .contentType = "application/json",
         .body = R"({"errormsg":"wrong password"})",
         .succeeds = false,
         .object = R"({"errormsg":"wrong password"})",
         .code = -1011,
         .description = "Request failed: bad request (400)"},
        {.name = "200 HTML",
         .status = 200,
         .contentType = "text/html",
         .body = "<p>hi</p>",
         .succeeds = false,
         .code = -1016,
         .description = "Request failed: unacceptable content-type: text/html"},
        {.name = "500 HTML",
         .status = 500,
         .contentType = "text/html",
         .body = "<p>down</p>",
         .succeeds = false,
         .code = -1011,
         .underlyingCode = -1016},
        {.name = "200 one space",
         .status = 200,
         .contentType = "application/json",
         .body = " ",
         .succeeds = true},
        {.name = "200 Latin-1",
         .status = 200,
         .contentType = "application/json; charset=iso-8859-1",
         .body = "[\"caf\xE9\"]",
         .succeeds = true,
         .object = "[\"caf\xC3\xA9\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = Reply::text(c.body, c.status);
        reply.contentType = c.contentType;
        server_.setReply("/api", reply);
        auto op = operation("/api");
        auto outcome = observe(op);
        run(op, outcome);
        EXPECT_EQ(outcome->successes, c.succeeds ? 1 : 0);
        EXPECT_EQ(outcome->failures, c.succeeds ? 0 : 1);
        EXPECT_TRUE(outcome->onMainThread);
        const HNResponseObject& object = c.succeeds ? outcome->object : outcome->objectInFailure;
        if (c.object) {
            ASSERT_TRUE(object.value());
            EXPECT_EQ(*object.value(), *NSJSONSerialization::JSONObjectWithData(*c.object));
        } else {
            EXPECT_TRUE(object.isNone());
        }
        if (c.succeeds) continue;
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain, "com.vesknet.error.serialization.response");
        EXPECT_EQ(outcome->error->code, c.code);
        const NSError* underlying = outcome->error->underlyingError();
        EXPECT_EQ(underlying ? underlying->code : 0, c.underlyingCode);
        if (!c.description.empty()) {
            EXPECT_EQ(outcome->error->localizedDescription(), c.description);
        }
        const auto* response = outcome->error->objectForKey<std::shared_ptr<const NSURLResponse>>(
            "com.vesknet.serialization.response.error.response");
        ASSERT_TRUE(response);
        EXPECT_EQ(*response, op->response());
        const auto* data =
            outcome->error->objectForKey<Data>("com.vesknet.serialization.response.error.data");
        ASSERT_TRUE(data);
        EXPECT_EQ(data->toString(), c.body);
        EXPECT_EQ(op->HTTPResponse()->statusCode(), c.status);
    }
}

TEST_F(HNHTTPRequestOperationTest, DecodesTheReplyOnceOffTheMainAndNetworkThreads) {
    server_.setReply("/feed", Reply::json(R"({"n":1})"));
    auto serializer = std::make_shared<CountingSerializer>();
    auto op = operation("/feed", serializer);
    EXPECT_TRUE(op->responseObject().isNone()) << "nothing to decode before Finished";
    EXPECT_EQ(serializer->decodes, 0);
    auto outcome = observe(op);
    run(op, outcome);
    ASSERT_EQ(outcome->successes, 1);
    ASSERT_TRUE(outcome->object.value());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(op->responseObject().value());
    EXPECT_EQ(serializer->decodes, 1);
    EXPECT_FALSE(serializer->onMainThread);
    EXPECT_NE(serializer->threadName, "HNNetworking");

    // A new serializer decodes again, once.
    auto another = std::make_shared<CountingSerializer>();
    another->setRemovesKeysWithNullValues(true);
    op->setResponseSerializer(another);
    EXPECT_TRUE(op->responseObject().value());
    EXPECT_TRUE(op->responseObject().value());
    EXPECT_EQ(another->decodes, 1);
    EXPECT_EQ(serializer->decodes, 1);
}

TEST_F(HNHTTPRequestOperationTest, RefusedReplyIsDecodedOnceAndKeptWithItsError) {
    server_.setReply("/login", Reply::json(R"({"errormsg":"no"})", 400));
    auto serializer = std::make_shared<CountingSerializer>();
    auto op = operation("/login", serializer);
    auto outcome = observe(op);
    run(op, outcome);
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_EQ((*outcome->objectInFailure.value())["errormsg"].asString(), "no");
    EXPECT_EQ(op->error()->code, NSURLErrorBadServerResponse);
    EXPECT_EQ(serializer->decodes, 1) << "failure's read does not decode again";
}

TEST_F(HNHTTPRequestOperationTest, ConnectionFailuresAndCancellationSkipDecoding) {
    TestHTTPServer closed;
    const std::string url = closed.url("/x");
    closed.stop();
    struct Case {
        const char* name;
        bool cancel;
        int64_t code;
    };
    for (const Case& c : {Case{.name = "refused", .cancel = false, .code = -1004},
                          Case{.name = "cancelled", .cancel = true, .code = -999}}) {
        SCOPED_TRACE(c.name);
        auto serializer = std::make_shared<CountingSerializer>();
        auto op = HNHTTPRequestOperation::initWithRequest(NSURLRequest(NSURL::URLWithString(url)));
        op->setResponseSerializer(serializer);
        auto outcome = observe(op);
        if (c.cancel) op->cancel();
        run(op, outcome);
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->successes, 0);
        EXPECT_EQ(outcome->error->domain, NSURLErrorDomain);
        EXPECT_EQ(outcome->error->code, c.code);
        EXPECT_EQ(serializer->decodes, 0);
    }
}

TEST_F(HNHTTPRequestOperationTest, MissingBlockDropsTheOutcome) {
    server_.setReply("/ok", Reply::json("[1]"));
    server_.setReply("/bad", Reply::json("[2]", 400));
    for (const char* path : {"/ok", "/bad"}) {
        SCOPED_TRACE(path);
        auto op = operation(path);
        // Only the block for the other outcome is given.
        auto outcome = observe(op, std::string(path) == "/bad", std::string(path) == "/ok");
        queue_->addOperation(op);
        ASSERT_TRUE(clock_.runUntil([&] { return op->isFinished(); }));
        clock_.settle();
        EXPECT_EQ(outcome->calls(), 0);
    }
}

TEST_F(HNHTTPRequestOperationTest, ResumedTransferAsksForTheRest) {
    const std::string body = std::string(1000, 'a') + std::string(2000, 'b');
    struct Case {
        const char* name;
        std::optional<std::string> etag;
    };
    for (const Case& c : {Case{.name = "with an ETag", .etag = "\"v7\""},
                          Case{.name = "without an ETag", .etag = std::nullopt}}) {
        SCOPED_TRACE(c.name);
        TestHTTPServer server;
        std::atomic<int> served{0};
        server.setHandler("/pic", [&](const TestHTTPServer::Request&) {
            Reply reply = Reply::text(body);
            reply.contentType = "image/jpeg";
            if (served++ == 0) {
                reply.holdAfterBytes = 1000;
            } else {
                // Chunked, so that the test server's own range handling leaves it alone.
                reply.status = 206;
                reply.body = body.substr(1000);
                reply.chunked = true;
                reply.headers.emplace_back("Content-Range", "bytes 1000-2999/3000");
            }
            if (c.etag) reply.headers.emplace_back("ETag", *c.etag);
            return reply;
        });
        auto op = HNHTTPRequestOperation::initWithRequest(
            NSURLRequest(NSURL::URLWithString(server.url("/pic"))));
        auto outcome = observe(op);
        queue_->addOperation(op);
        ASSERT_TRUE(clock_.runUntil([&] { return op->totalBytesRead() == 1000; }));
        op->pause();
        clock_.settle();
        EXPECT_EQ(op->request().valueForHTTPHeaderField("Range"), "bytes=1000-");
        op->resume();
        ASSERT_TRUE(clock_.runUntil([&] { return outcome->calls() > 0; }));
        clock_.settle();
        server.releaseHeldReplies();

        ASSERT_EQ(server.requestCount(), 2u);
        const auto resumed = server.requests().at(1);
        EXPECT_EQ(resumed.header("Range"), "bytes=1000-");
        EXPECT_EQ(resumed.header("If-Range"), c.etag);
        EXPECT_EQ(outcome->successes, 1);
        ASSERT_TRUE(outcome->object.data());
        EXPECT_EQ(outcome->object.data()->length(), body.size());
        EXPECT_TRUE(outcome->object.data()->toString() == body) << "the body, each byte once";
        EXPECT_EQ(op->HTTPResponse()->statusCode(), 206);
    }
}

TEST_F(HNHTTPRequestOperationTest, CallbacksRunOnTheCompletionQueueInsideTheGroup) {
    server_.setReply("/x", Reply::json("[true]"));
    auto op = operation("/x");
    auto queue = DispatchQueue::create("vesk.test.completion");
    auto group = DispatchGroup::create();
    op->setCompletionQueue(queue);
    op->setCompletionGroup(group);
    std::atomic<bool> onQueue{false}, insideGroup{false};
    std::atomic<int> successes{0};
    op->setCompletionBlockWithSuccess(
        [&](const auto&, const auto&) {
            onQueue = queue->isCurrent();
            insideGroup = !group->wait(0);  // the block itself keeps the group busy
            ++successes;
        },
        nullptr);
    queue_->addOperation(op);
    ASSERT_TRUE(clock_.runUntil([&] { return successes.load() == 1; }));
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(insideGroup);
    std::atomic<bool> emptied{false};
    group->notify(DispatchQueue::main(), [&] { emptied = true; });
    EXPECT_TRUE(clock_.runUntil([&] { return emptied.load(); }));
}

TEST_F(HNHTTPRequestOperationTest, ArchiveAndCopyKeepTheSerializerButNotTheBlocks) {
    server_.setReply("/x", Reply::json("[1]"));
    auto serializer = HNJSONResponseSerializer::serializer();
    serializer->setRemovesKeysWithNullValues(true);
    auto op = operation("/x", serializer);
    auto outcome = observe(op);

    auto archive =
        NSKeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const NSCoding>(op));
    ASSERT_TRUE(archive);
    auto decoded = NSKeyedUnarchiver::unarchivedObjectOfClass<HNHTTPRequestOperation>(*archive);
    ASSERT_TRUE(decoded);
    auto decodedSerializer =
        std::dynamic_pointer_cast<HNJSONResponseSerializer>(decoded->responseSerializer());
    ASSERT_TRUE(decodedSerializer);
    EXPECT_TRUE(decodedSerializer->removesKeysWithNullValues());
    EXPECT_EQ(decoded->request().URL()->absoluteString(), server_.url("/x"));

    auto copy = op->copyOperation();
    ASSERT_NE(copy->responseSerializer(), serializer) << "the copy has its own serializer";
    auto copiedSerializer =
        std::dynamic_pointer_cast<HNJSONResponseSerializer>(copy->responseSerializer());
    ASSERT_TRUE(copiedSerializer);
    EXPECT_TRUE(copiedSerializer->removesKeysWithNullValues());
    EXPECT_EQ(copy->completionBlock(), nullptr);
    queue_->addOperation(copy);
    ASSERT_TRUE(clock_.runUntil([&] { return copy->isFinished(); }));
    clock_.settle();
    EXPECT_EQ(outcome->calls(), 0) << "the original's blocks stay with the original";
    EXPECT_TRUE(copy->responseObject().value());
}

// The blocks an operation stores hold it weakly: one never started goes away with its
// last reference, and a finished one once its outcome block has run.
TEST_F(HNHTTPRequestOperationTest, OperationGoesAwayOnceNothingNeedsIt) {
    server_.setReply("/x", Reply::json("[1]"));
    std::weak_ptr<HNHTTPRequestOperation> watch;
    {
        auto idle = operation("/x");
        observe(idle);
        idle->setDownloadProgressBlock([idle = std::weak_ptr(idle)](uint64_t, int64_t, int64_t) {});
        watch = idle;
    }
    EXPECT_TRUE(watch.expired()) << "never started";

    auto outcome = std::make_shared<OperationOutcome>();
    {
        auto op = operation("/x");
        outcome = observe(op);
        watch = op;
        queue_->addOperation(op);
    }
    ASSERT_TRUE(clock_.runUntil([&] { return outcome->calls() > 0; }));
    EXPECT_EQ(outcome->successes, 1) << "the finished operation lived until its outcome";
    EXPECT_TRUE(clock_.runUntil([&] { return watch.expired(); }));
}
