// Groups: base URLs and resolving; requests by method against the loopback server
// (running tasks, HEAD without body, multipart upload, failures); requests that cannot
// be built; archives (configuration, identifier only, neither) and copies.
#include <gtest/gtest.h>

#include "net/HNHTTPSessionManager.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Reply = TestHTTPServer::Reply;

// An archive of a manager as another writer may leave it: only some keys.
class PartialManagerArchive : public NSCoding {
public:
    // When unset, the key is not written at all, which is how the archive with neither
    // configuration nor identifier is made.
    std::optional<std::string> identifier;
    // The archive is filed under the manager's class name, so unarchiving for HNHTTPSessionManager
    // decodes a real manager from the few keys written below.
    std::string classForKeyedArchiver() const override { return "HNHTTPSessionManager"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override {
        coder.encodeString("http://h/api/", "baseURL");
        if (identifier) coder.encodeString(*identifier, "identifier");
    }
    // Decoding goes to the class named in the archive, HNHTTPSessionManager, so this override
    // reads nothing and the round trip does not depend on it.
    bool initWithCoder(NSKeyedUnarchiver&) override { return true; }
};

// Owns the loopback server and a list of the managers whose sessions must be shut down after a
// test. A test that gets a manager from anywhere but make(), such as a copy or an unarchived one,
// has to add it to managers_ itself.
class HNHTTPSessionManagerTest : public VirtualTimeTest {
protected:
    // The order matters: sessions are cancelled first, then settle() lets the callbacks this
    // causes run while the managers still exist, and only then are the managers released. The base
    // class comes last because its clock is still needed until then.
    void TearDown() override {
        for (const auto& manager : managers_) manager->session()->invalidateAndCancel();
        clock_.settle();
        managers_.clear();
        VirtualTimeTest::TearDown();
    }
    // Passing nullopt gives a manager without a base URL. The manager is recorded before it is
    // returned, so its session is cancelled even when an assertion leaves the test early.
    std::shared_ptr<HNHTTPSessionManager> make(std::optional<NSURL> baseURL) {
        auto manager = HNHTTPSessionManager::initWithBaseURL(std::move(baseURL));
        managers_.push_back(manager);
        return manager;
    }

    TestHTTPServer server_;
    std::vector<std::shared_ptr<HNHTTPSessionManager>> managers_;
};

}  // namespace

TEST_F(HNHTTPSessionManagerTest, BaseURLGetsATrailingSlashWhenItHasAPath) {
    struct Case {
        const char* name;
        std::optional<std::string> base;
        // What baseURL() must return afterwards, which differs from base only when there is a path
        // without a final slash.
        std::optional<std::string> stored;
        std::string relative;
        std::string resolved;
    };
    const Case cases[] = {
        {.name = "path without slash",
         .base = "http://h/api",
         .stored = "http://h/api/",
         .relative = "x",
         .resolved = "http://h/api/x"},
        {.name = "path with slash",
         .base = "http://h/api/",
         .stored = "http://h/api/",
         .relative = "/x",
         .resolved = "http://h/x"},
        {.name = "no path",
         .base = "http://h",
         .stored = "http://h",
         .relative = "x",
         .resolved = "http://h/x"},
        {.name = "none",
         .base = std::nullopt,
         .stored = std::nullopt,
         .relative = "http://o/y",
         .resolved = "http://o/y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = make(c.base ? NSURL::URLWithString(*c.base) : std::nullopt);
        // Both sides are optionals, so the case without a base compares nullopt with nullopt
        // instead of reading through an empty URL.
        EXPECT_EQ(
            manager->baseURL() ? std::optional(manager->baseURL()->absoluteString()) : std::nullopt,
            c.stored);
        // The task is only inspected and not resumed here, so the made-up hosts h and o are not
        // contacted. Null blocks are enough for that.
        auto task = manager->dataTaskWithHTTPMethod("GET", c.relative, Value(), nullptr, nullptr);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->originalRequest().URL()->absoluteString(), c.resolved);
        // dataTaskWithHTTPMethod leaves starting to its caller. GET, POST and the other method
        // calls in the next test hand back a task that is already started.
        EXPECT_EQ(task->state(), NSURLSessionTaskStateSuspended);
    }
}

TEST_F(HNHTTPSessionManagerTest, EachMethodRunsATaskAgainstTheServer) {
    // Echoing the method in the JSON reply lets the success block's object prove which method
    // reached the server.
    server_.setDefaultHandler([](const TestHTTPServer::Request& request) {
        return Reply::json(R"({"method":")" + request.method + R"("})");
    });
    // The stored base ends in /api/, so the relative path x must arrive as /api/x.
    auto manager = make(NSURL::URLWithString(server_.baseURL() + "/api"));
    const Value parameters = Value::dictionary({{"a", Value(1)}});
    struct Outcome {
        int successes = 0, failures = 0;
        HNResponseObject object;
        bool taskGiven = false;
    };
    // The blocks copy this pointer, so the counters outlive the test body should a callback arrive
    // after an assertion has ended it.
    auto outcome = std::make_shared<Outcome>();
    auto success = [outcome](const std::shared_ptr<NSURLSessionDataTask>& task,
                             const HNResponseObject& object) {
        ++outcome->successes;
        outcome->object = object;
        outcome->taskGiven = task != nullptr;
    };
    auto failure = [outcome](const auto&, const NSError&) { ++outcome->failures; };
    using Call = std::function<std::shared_ptr<NSURLSessionDataTask>()>;
    // These closures take manager and the blocks by reference, which holds because they are called
    // only inside the loop below.
    const std::vector<std::pair<std::string, Call>> calls = {
        {"GET", [&] { return manager->GET("x", parameters, success, failure); }},
        {"POST", [&] { return manager->POST("x", parameters, success, failure); }},
        {"PUT", [&] { return manager->PUT("x", parameters, success, failure); }},
        {"PATCH", [&] { return manager->PATCH("x", parameters, success, failure); }},
        {"DELETE", [&] { return manager->DELETE("x", parameters, success, failure); }},
    };
    // Each round overwrites the shared Outcome in place. Pointing outcome at a new object would
    // not work, since the blocks hold their own copy of the old pointer.
    for (const auto& [method, call] : calls) {
        SCOPED_TRACE(method);
        *outcome = Outcome();
        auto task = call();
        ASSERT_TRUE(task);
        // Compared with suspended rather than running, so the check asks only that the call
        // resumed the task, not how far it has got.
        EXPECT_NE(task->state(), NSURLSessionTaskStateSuspended);
        // Either result ends the wait, so a failed request shows up as a wrong success count and
        // not as a wait that runs out.
        ASSERT_TRUE(clock_.runUntil([&] { return outcome->successes + outcome->failures > 0; }));
        EXPECT_EQ(outcome->successes, 1);
        EXPECT_TRUE(outcome->taskGiven);
        ASSERT_TRUE(outcome->object.value());
        EXPECT_EQ(outcome->object.value()->find("method")->asString(), method);
        // Calls go one at a time, so the last recorded request belongs to this round.
        const auto request = server_.requests().back();
        EXPECT_EQ(request.path, "/api/x");
        // The same dictionary {a: 1} is written as a=1 in both places. GET and DELETE carry it in
        // the query, while POST, PUT and PATCH carry it as a form body.
        if (method == "GET" || method == "DELETE")
            EXPECT_EQ(request.query, "a=1");
        else
            EXPECT_EQ(request.body, "a=1");
        // Lets leftover work finish before the next round resets the counters.
        clock_.settle();
    }

    // HEAD: success hears of the task alone, whatever the server sent.
    int heads = 0;
    // This success block takes no object. It counts only a non-null task, so a missing task or a
    // failure leaves heads at 0 and the wait below fails.
    auto head = manager->HEAD(
        "x", parameters,
        [&](const std::shared_ptr<NSURLSessionDataTask>& task) { heads += task != nullptr; },
        failure);
    ASSERT_TRUE(head);
    ASSERT_TRUE(clock_.runUntil([&] { return heads > 0; }));
    EXPECT_EQ(server_.requests().back().method, "HEAD");
}

TEST_F(HNHTTPSessionManagerTest, MultipartPostIsAStreamedUpload) {
    RawHTTPServer raw;  // keeps the multipart body byte for byte
    auto manager = make(NSURL::URLWithString(raw.url("/api")));
    bool done = false;
    auto task = manager->POST(
        "upload", Value::dictionary({{"name", Value("card")}}),
        [](HNMultipartFormData& form) {
            // Arguments are the bytes, the form field name, the file name and the content type of
            // the part.
            form.appendPartWithFileData(Data::fromString("PNGDATA"), "file", "a.png", "image/png");
        },
        [&](const auto&, const auto&) { done = true; },
        [&](const auto&, const NSError& error) {
            // Setting done here as well ends the wait at once, with the error already reported.
            ADD_FAILURE() << error.domain << " " << error.code;
            done = true;
        });
    ASSERT_TRUE(task);
    // The cast succeeds only for an upload task; a plain data task would give null.
    EXPECT_TRUE(std::dynamic_pointer_cast<NSURLSessionUploadTask>(task));
    ASSERT_TRUE(clock_.runUntil([&] { return done; }));
    // Exactly one request also rules out that the body was sent a second time.
    ASSERT_EQ(raw.requests().size(), 1u);
    const RawHTTPServer::Request request = raw.requests()[0];
    EXPECT_TRUE(request.head.starts_with("POST /api/upload HTTP/1.1\r\n"));
    EXPECT_TRUE(request.complete);
    // Only the start is compared because the boundary that follows is not known to the test.
    EXPECT_TRUE(request.header("Content-Type").starts_with("multipart/form-data; boundary="));
    // The blank line ends a part's header fields, so this match shows card as the content of the
    // part called name and not merely somewhere in the body.
    EXPECT_NE(request.body.find("name=\"name\"\r\n\r\ncard"), std::string::npos);
    EXPECT_NE(request.body.find("PNGDATA"), std::string::npos);
    // The length must be announced before the streamed body is sent, so this checks that the size
    // worked out beforehand equals the bytes that arrived.
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
}

TEST_F(HNHTTPSessionManagerTest, FailuresReachTheFailureBlock) {
    // The body is valid JSON with a JSON type, so status 400 is the only reason left for the
    // failure.
    server_.setReply("/bad", Reply::json(R"({"errormsg":"no"})", 400));
    auto manager = make(NSURL::URLWithString(server_.baseURL()));
    std::optional<NSError> error;
    bool succeeded = false;
    auto task = manager->GET(
        "/bad", Value(), [&](const auto&, const auto&) { succeeded = true; },
        [&](const std::shared_ptr<NSURLSessionDataTask>& t, const NSError& e) {
            // The request was built and sent, so the block gets its task, unlike the case of a
            // request that cannot be built.
            EXPECT_TRUE(t);
            error = e;
        });
    // Waits for the error alone; a wrong success would leave it empty and fail here.
    ASSERT_TRUE(clock_.runUntil([&] { return error.has_value(); }));
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(error->code, NSURLErrorBadServerResponse);
}

TEST_F(HNHTTPSessionManagerTest, RequestThatCannotBeBuiltFailsLaterWithoutATask) {
    auto own = DispatchQueue::create("test.completion");
    // A null completion queue stands for the main queue, and the second round uses a serial order
    // of its own.
    for (std::shared_ptr<DispatchQueue> queue : {std::shared_ptr<DispatchQueue>(), own}) {
        SCOPED_TRACE(queue ? "own queue" : "main queue");
        // Without a base URL the string has to be a URL by itself, and this one is not.
        auto manager = make(std::nullopt);
        manager->setCompletionQueue(queue);
        // Atomics, because with its own queue the block may run on another thread than the one
        // polling here.
        std::atomic<int> failures{0};
        // Both start at the value the checks reject, so they pass only if the block really stored
        // its findings.
        std::atomic<bool> onQueue{false}, taskGiven{true};
        auto task =
            manager->GET("not a url at all", Value(), nullptr,
                         [&](const std::shared_ptr<NSURLSessionDataTask>& t, const NSError& error) {
                             taskGiven = t != nullptr;
                             onQueue = queue ? queue->isCurrent() : NSThread::isMainThread();
                             EXPECT_EQ(error.code, NSURLErrorBadURL);
                             // Counted last: the waiting test goes on as soon as this is above 0,
                             // and the other two values must be stored by then.
                             ++failures;
                         });
        EXPECT_FALSE(task);
        // Checked for the main queue only. A block on its own queue may already have run when GET
        // returns, so a zero there would depend on timing.
        if (!queue) {
            EXPECT_EQ(failures, 0);  // later, not inside the call
        }
        ASSERT_TRUE(clock_.runUntil([&] { return failures > 0; }));
        // Settling before the count is compared with 1 would bring out a second call of the block.
        clock_.settle();
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(taskGiven);
        EXPECT_TRUE(onQueue);
        EXPECT_TRUE(manager->tasks().empty());
    }
}

TEST_F(HNHTTPSessionManagerTest, ArchivesRestoreConfigurationOrBackgroundIdentifier) {
    auto configuration = NSURLSessionConfiguration::defaultSessionConfiguration();
    // A recognisable value: finding 9 after the round trip shows that the configuration came from
    // the archive.
    configuration->timeoutIntervalForRequest = 9;
    auto manager =
        HNHTTPSessionManager::initWithBaseURL(NSURL::URLWithString("http://h/api"), configuration);
    // Built without make() because it needs a configuration, so it is registered by hand.
    managers_.push_back(manager);
    manager->requestSerializer()->setValue("1", "X-Test");
    auto archive = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(manager));
    ASSERT_TRUE(archive);
    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<HNHTTPSessionManager>(*archive);
    ASSERT_TRUE(back);
    managers_.push_back(back);
    // The archived URL already ends in a slash, and restoring must not add a second one.
    EXPECT_EQ(back->baseURL()->absoluteString(), "http://h/api/");
    EXPECT_EQ(back->session()->configuration()->timeoutIntervalForRequest, 9);
    EXPECT_EQ(back->requestSerializer()->valueForHTTPHeaderField("X-Test"), "1");
    // No response serializer was set on the manager, so this is the JSON one it starts with.
    EXPECT_TRUE(std::dynamic_pointer_cast<HNJSONResponseSerializer>(back->responseSerializer()));

    for (std::optional<std::string> identifier :
         {std::optional<std::string>("com.vesk.bg"), std::optional<std::string>()}) {
        SCOPED_TRACE(identifier.value_or("neither"));
        auto partial = std::make_shared<PartialManagerArchive>();
        partial->identifier = identifier;
        auto data = NSKeyedArchiver::archivedDataWithRootObject(
            std::static_pointer_cast<const NSCoding>(partial));
        ASSERT_TRUE(data);
        auto restored = NSKeyedUnarchiver::unarchivedObjectOfClass<HNHTTPSessionManager>(*data);
        ASSERT_TRUE(restored);
        managers_.push_back(restored);
        // Compared as optionals: the first archive must give a session with that identifier, the
        // second one a session without any.
        EXPECT_EQ(restored->session()->configuration()->identifier, identifier);
        EXPECT_EQ(restored->baseURL()->absoluteString(), "http://h/api/");
    }
}

TEST_F(HNHTTPSessionManagerTest, CopySharesNoSerializer) {
    auto manager = make(NSURL::URLWithString("http://h/api"));
    auto copy = std::dynamic_pointer_cast<HNHTTPSessionManager>(manager->copy());
    ASSERT_TRUE(copy);
    managers_.push_back(copy);
    // URLs are compared by value, while the serializers below are compared by pointer.
    EXPECT_EQ(copy->baseURL(), manager->baseURL());
    EXPECT_NE(copy->requestSerializer(), manager->requestSerializer());
    EXPECT_NE(copy->responseSerializer(), manager->responseSerializer());
    // Distinct pointers could still share their header fields, so a change to the copy is checked
    // against the original too.
    copy->requestSerializer()->setValue("copy", "X-Test");
    EXPECT_FALSE(manager->requestSerializer()->valueForHTTPHeaderField("X-Test"));
}
