// Groups: base URLs and the resolution of URL strings; requests against the loopback
// server (parameters in the query or the body, HEAD without a response object);
// serializer errors (asynchronous failure, nothing queued); multipart uploads (the exact
// body arrives; a part shorter than declared fails the upload); operations configured
// from the manager; copies, archives, subclasses and the description.
#include <gtest/gtest.h>

#include <atomic>

#include "net/HNHTTPRequestOperationManager.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Reply = TestHTTPServer::Reply;

// What the success and failure blocks saw.
struct Outcome {
    // The counters are atomic because a block may run on a completion queue of its own while the
    // test thread polls them. The other fields are plain, so they may be read only after calls()
    // has risen above 0.
    std::atomic<int> successes{0}, failures{0};
    HNResponseObject object;
    std::optional<NSError> error;
    std::shared_ptr<HNHTTPRequestOperation> operation;
    // Starts true and is and-ed by each block, so a single call off the main thread turns it false
    // for good.
    bool onMainThread = true;
    int calls() const { return successes + failures; }
};

// A subclass as the application's server clients make them.
class ServerClient : public HNHTTPRequestOperationManager {
public:
    // Also used by makeManager and by the factory registered with the unarchiver, which passes no
    // base URL and lets initWithCoder fill in the state.
    static std::shared_ptr<ServerClient> make(std::optional<NSURL> baseURL) {
        return std::shared_ptr<ServerClient>(new ServerClient(std::move(baseURL)));
    }
    // The archive test registers its factory under this same string; the two must change together
    // or decoding will not find the class.
    std::string classForKeyedArchiver() const override { return "ServerClient"; }

protected:
    using HNHTTPRequestOperationManager::HNHTTPRequestOperationManager;
    // The base class cannot name its subclasses, so this override supplies the right type. The
    // copy test relies on it when it casts the result of copy() to ServerClient.
    std::shared_ptr<HNHTTPRequestOperationManager> makeManager(
        std::optional<NSURL> baseURL) const override {
        return make(std::move(baseURL));
    }
};

class HNHTTPRequestOperationManagerTest : public VirtualTimeTest {
protected:
    std::shared_ptr<Outcome> outcome() { return std::make_shared<Outcome>(); }
    // The block holds a share of the Outcome, so a late call still writes to a live object even if
    // the test has dropped its own pointer.
    static HNHTTPRequestOperationManager::SuccessBlock success(const std::shared_ptr<Outcome>& o) {
        return
            [o](const std::shared_ptr<HNHTTPRequestOperation>& op, const HNResponseObject& object) {
                o->onMainThread &= NSThread::isMainThread();
                o->operation = op;
                o->object = object;
                // Incremented last on purpose: waitFor watches the count from another thread, and
                // raising it earlier would let the test read the fields while they are still being
                // written.
                ++o->successes;
            };
    }
    static HNHTTPRequestOperationManager::FailureBlock failure(const std::shared_ptr<Outcome>& o) {
        return [o](const std::shared_ptr<HNHTTPRequestOperation>& op, const NSError& error) {
            o->onMainThread &= NSThread::isMainThread();
            o->operation = op;
            o->error = error;
            ++o->failures;
        };
    }
    // Waits for the first call of either block, then settles so that a stray second call can show
    // up in the counts. A failed assertion here leaves only this helper, not the calling test, so
    // the tests check the counts themselves.
    void waitFor(const std::shared_ptr<Outcome>& o) {
        ASSERT_TRUE(clock_.runUntil([&] { return o->calls() > 0; }));
        clock_.settle();
    }

    // gtest builds a new fixture for each test, so replies and recorded requests do not carry over
    // between tests.
    TestHTTPServer server_;
};

}  // namespace

TEST_F(HNHTTPRequestOperationManagerTest, BaseURLsEndInASlashAndURLStringsResolveAgainstThem) {
    struct Case {
        const char* name;
        std::optional<std::string> base;
        std::string storedBase;
        std::string URLString;
        std::string resolved;
    };
    const Case cases[] = {
        {.name = "path without slash",
         .base = "http://h:8080/vesk",
         .storedBase = "http://h:8080/vesk/",
         .URLString = "getfeeds",
         .resolved = "http://h:8080/vesk/getfeeds"},
        {.name = "path with slash",
         .base = "http://h/vesk/",
         .storedBase = "http://h/vesk/",
         .URLString = "getfeeds",
         .resolved = "http://h/vesk/getfeeds"},
        {.name = "empty path",
         .base = "http://h",
         .storedBase = "http://h",
         .URLString = "getfeeds",
         .resolved = "http://h/getfeeds"},
        {.name = "slash before the query",
         .base = "http://h/a?k=1",
         .storedBase = "http://h/a/?k=1",
         .URLString = "x",
         .resolved = "http://h/a/x"},
        {.name = "absolute path",
         .base = "http://h/vesk/",
         .storedBase = "http://h/vesk/",
         .URLString = "/other",
         .resolved = "http://h/other"},
        {.name = "dot segments",
         .base = "http://h/vesk/v2",
         .storedBase = "http://h/vesk/v2/",
         .URLString = "../img/a.png",
         .resolved = "http://h/vesk/img/a.png"},
        {.name = "absolute URL ignores the base",
         .base = "http://h/vesk/",
         .storedBase = "http://h/vesk/",
         .URLString = "https://open.example/oauth",
         .resolved = "https://open.example/oauth"},
        {.name = "no base",
         .base = std::nullopt,
         .storedBase = "",
         .URLString = "https://open.example/oauth?x=1",
         .resolved = "https://open.example/oauth?x=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = HNHTTPRequestOperationManager::initWithBaseURL(
            c.base ? NSURL::URLWithString(*c.base) : std::nullopt);
        // A manager without a base has no URL to print; the table writes that as an empty string.
        EXPECT_EQ(manager->baseURL() ? manager->baseURL()->absoluteString() : "", c.storedBase);
        // Only builds the operation, so the host "h" need not exist and no block is required.
        auto op =
            manager->HTTPRequestOperationWithHTTPMethod("GET", c.URLString, {}, nullptr, nullptr);
        ASSERT_TRUE(op);
        EXPECT_EQ(op->request().URL()->absoluteString(), c.resolved);
        EXPECT_EQ(manager->operationQueue()->operationCount(), 0u) << "made, not queued";
    }
}

TEST_F(HNHTTPRequestOperationManagerTest, RequestsCarryTheirParametersToTheServer) {
    server_.setReply("/vesk/getcard", Reply::json(R"({"card":{"id":"7"}})"));
    // The base is given without its slash, so the path check below also covers the slash being
    // added on a real request.
    auto manager =
        HNHTTPRequestOperationManager::initWithBaseURL(NSURL::URLWithString(server_.url("/vesk")));
    // "v" is listed first here, yet "cardid=7&v=2" is expected on the wire: the encoded order does
    // not follow the order of this literal.
    const Value params = Value::dictionary({{"v", Value(2)}, {"cardid", Value("7")}});
    struct Case {
        const char* method;
        std::string query, body, contentType;
    };
    // GET and DELETE put the parameters in the query and send no body; the other three send the
    // same text as a form body and leave the query empty.
    const Case cases[] = {
        {.method = "GET", .query = "cardid=7&v=2", .body = "", .contentType = ""},
        {.method = "DELETE", .query = "cardid=7&v=2", .body = "", .contentType = ""},
        {.method = "POST",
         .query = "",
         .body = "cardid=7&v=2",
         .contentType = "application/x-www-form-urlencoded"},
        {.method = "PUT",
         .query = "",
         .body = "cardid=7&v=2",
         .contentType = "application/x-www-form-urlencoded"},
        {.method = "PATCH",
         .query = "",
         .body = "cardid=7&v=2",
         .contentType = "application/x-www-form-urlencoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The server's log grows through the loop. Comparing with the earlier count shows that
        // this round sent exactly one request, which makes back() the right one to inspect.
        const size_t before = server_.requestCount();
        auto o = outcome();
        const std::string m = c.method;
        // The last branch has no test of its own: a method added to the table but not here would
        // be sent as PATCH and fail the method check below.
        auto op = m == "GET"      ? manager->GET("getcard", params, success(o), failure(o))
                  : m == "DELETE" ? manager->DELETE("getcard", params, success(o), failure(o))
                  : m == "POST"   ? manager->POST("getcard", params, success(o), failure(o))
                  : m == "PUT"    ? manager->PUT("getcard", params, success(o), failure(o))
                                  : manager->PATCH("getcard", params, success(o), failure(o));
        ASSERT_TRUE(op);
        waitFor(o);
        ASSERT_EQ(o->successes, 1);
        EXPECT_TRUE(o->onMainThread);
        // The block receives the very operation the call returned, so a caller can match the two
        // by pointer.
        EXPECT_EQ(o->operation, op);
        ASSERT_TRUE(o->object.value());
        EXPECT_EQ((*o->object.value())["card"]["id"], Value("7"));
        ASSERT_EQ(server_.requestCount(), before + 1);
        const TestHTTPServer::Request request = server_.requests().back();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, "/vesk/getcard");
        EXPECT_EQ(request.query, c.query);
        EXPECT_EQ(request.body, c.body);
        // A missing header is read as an empty string, which is how the table says that GET and
        // DELETE send no Content-Type.
        EXPECT_EQ(request.header("Content-Type").value_or(""), c.contentType);
        // The test sets no such header, so this is the manager's default, and all five methods
        // have to carry it.
        EXPECT_EQ(request.header("User-Agent"), "Vesk/1.0.0 (iPhone; iOS 8.1; Scale/2.00)");
    }

    // HEAD: success hears of the operation alone.
    auto headDone = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<HNHTTPRequestOperation> headOperation;
    // There is no failure block, so a failed HEAD would show only as the wait below giving up.
    auto head = manager->HEAD(
        "getcard", params,
        [&, headDone](const std::shared_ptr<HNHTTPRequestOperation>& op) {
            // Stored before the count rises, for the same reason as in the success block of the
            // fixture.
            headOperation = op;
            ++*headDone;
        },
        nullptr);
    ASSERT_TRUE(clock_.runUntil([&] { return headDone->load() > 0; }));
    EXPECT_EQ(headOperation, head);
    EXPECT_EQ(server_.requests().back().method, "HEAD");
    EXPECT_EQ(server_.requests().back().query, "cardid=7&v=2");
}

TEST_F(HNHTTPRequestOperationManagerTest, SerializerErrorsFailLaterWithNothingQueued) {
    auto manager = HNHTTPRequestOperationManager::manager();
    auto completion = DispatchQueue::create("com.vesk.test.completion");
    struct Case {
        const char* name;
        std::shared_ptr<DispatchQueue> completionQueue;
        bool multipart;
    };
    // A null completion queue means that the blocks run on the main queue; the thread check at the
    // end of the loop depends on it.
    const Case cases[] = {
        {.name = "GET, main queue", .completionQueue = nullptr, .multipart = false},
        {.name = "GET, own queue", .completionQueue = completion, .multipart = false},
        {.name = "multipart POST", .completionQueue = nullptr, .multipart = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager is shared by the cases, so the queue is set each round; the null in the last
        // row undoes the queue of the row before.
        manager->setCompletionQueue(c.completionQueue);
        auto o = outcome();
        auto op =
            c.multipart
                ? manager->POST(
                      "http://h/not a url", {}, [](HNMultipartFormData&) {}, success(o), failure(o))
                : manager->GET("http://h/not a url", Value::dictionary({{"v", Value(2)}}),
                               success(o), failure(o));
        EXPECT_FALSE(op);
        // Never from inside the call (on another queue it may already have run there).
        if (!c.completionQueue) {
            EXPECT_EQ(o->calls(), 0);
        }
        EXPECT_EQ(manager->operationQueue()->operationCount(), 0u);
        waitFor(o);
        EXPECT_EQ(o->failures, 1);
        // No operation was ever made, so failure blocks must be ready for a null one.
        EXPECT_FALSE(o->operation);
        EXPECT_EQ(o->onMainThread, c.completionQueue == nullptr);
        ASSERT_TRUE(o->error);
        EXPECT_TRUE(o->error->is(NSURLErrorDomain, NSURLErrorBadURL));
    }
    // Without a failure block the error is dropped.
    EXPECT_FALSE(manager->GET("http://h/not a url", {}, nullptr, nullptr));
    // Gives deferred work a chance to run, so an attempt to call the missing block would surface
    // inside this test.
    clock_.settle();
}

// The raw server is used because the comparison needs the body byte for byte, framing included.
TEST_F(HNHTTPRequestOperationManagerTest, MultipartUploadsSendTheExactBody) {
    RawHTTPServer raw;
    auto manager =
        HNHTTPRequestOperationManager::initWithBaseURL(NSURL::URLWithString(raw.url("/vesk/")));
    // The length is explicit because the literal contains a zero byte, at which a string built
    // from the bare pointer would stop: 4 + 12 + 2 + 2 = 20 bytes. The line break inside checks
    // that file data is not confused with the part framing.
    const std::string picture("\xFF\xD8\xFF\xE0 jpeg bytes \r\n\x00\x01", 20);
    auto o = outcome();
    auto op = manager->POST(
        "addcard", Value::dictionary({{"content", Value("你好")}}),
        [&](HNMultipartFormData& form) {
            form.appendPartWithFileData(Data::fromString(picture), "pic", "pic.jpg", "image/jpeg");
        },
        success(o), failure(o));
    ASSERT_TRUE(op);
    waitFor(o);
    EXPECT_EQ(o->successes, 1);
    ASSERT_EQ(raw.requests().size(), 1u);
    const RawHTTPServer::Request request = raw.requests()[0];
    EXPECT_TRUE(request.head.starts_with("POST /vesk/addcard HTTP/1.1\r\n"));
    EXPECT_TRUE(request.complete);
    const std::string type = request.header("Content-Type");
    ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=Boundary+"));
    // The boundary differs from run to run, so it is taken from the header, after the first "=",
    // and used to build the expected body.
    const std::string b = type.substr(type.find('=') + 1);
    // Parameters come before the files, a plain field has no Content-Type, and the last delimiter
    // ends in two extra dashes. The Chinese text must arrive as the same bytes it has in this
    // source.
    EXPECT_EQ(request.body,
              "--" + b + "\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\n你好\r\n--" +
                  b +
                  "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"pic.jpg\"\r\n"
                  "Content-Type: image/jpeg\r\n\r\n" +
                  picture + "\r\n--" + b + "--\r\n");
    // The announced length has to cover the delimiters and part headers too, not just the contents
    // of the parts.
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
}

TEST_F(HNHTTPRequestOperationManagerTest, APartShorterThanDeclaredFailsTheUpload) {
    RawHTTPServer raw;
    auto manager = HNHTTPRequestOperationManager::manager();
    auto o = outcome();
    manager->POST(
        raw.url("/vesk/addcard"), {},
        [](HNMultipartFormData& form) {
            // The stream ends after 50000 bytes although 80000 are declared, leaving the request
            // 30000 short of the length it was built with.
            form.appendPartWithInputStream(
                NSInputStream::inputStreamWithData(Data(std::vector<uint8_t>(50000, 'p'))), "pic",
                "pic.jpg", 80000, "image/jpeg");
        },
        success(o), failure(o));
    waitFor(o);
    ASSERT_EQ(o->failures, 1);
    EXPECT_TRUE(o->error->is(NSURLErrorDomain, NSURLErrorRequestBodyStreamExhausted));
    // The errors are nested: the outer one is in the URL domain like other loading failures, the
    // inner one in the serializer's domain with the same code and the byte counts in its reason.
    const NSError* why = o->error->underlyingError();
    ASSERT_TRUE(why);
    EXPECT_TRUE(
        why->is(HNURLRequestSerializationErrorDomain, NSURLErrorRequestBodyStreamExhausted));
    EXPECT_EQ(why->localizedFailureReason(), "A body part ended after 50000 of its 80000 bytes.");
    // The client can fail before the server has recorded the broken request, so the test waits
    // before indexing it.
    ASSERT_TRUE(raw.waitForRequestCount(1));
    EXPECT_FALSE(raw.requests()[0].complete);
    // Staying below the declared size shows that the missing bytes were not padded. The bound is
    // loose because the test does not fix how much arrived before the upload broke off.
    EXPECT_LT(raw.requests()[0].body.size(), 80000u);
}

TEST_F(HNHTTPRequestOperationManagerTest, OperationsShareTheManagersSettings) {
    auto manager =
        HNHTTPRequestOperationManager::initWithBaseURL(NSURL::URLWithString("http://h/"));
    EXPECT_TRUE(std::dynamic_pointer_cast<HNJSONResponseSerializer>(manager->responseSerializer()));
    EXPECT_TRUE(manager->shouldUseCredentialStorage());
    EXPECT_EQ(manager->reachabilityManager(), HNNetworkReachabilityManager::sharedManager());
    EXPECT_EQ(manager->reachabilityManager()->networkReachabilityStatus(),
              HNNetworkReachabilityStatusUnknown)
        << "held only, not started";

    auto policy = HNSecurityPolicy::defaultPolicy();  // another instance
    auto queue = DispatchQueue::create("com.vesk.test.completion");
    auto group = DispatchGroup::create();
    // The settings are changed before the operation is made, since it takes them over at that
    // point. The comparisons below are by pointer, so an equal but separate policy or queue would
    // not pass.
    manager->setSecurityPolicy(policy);
    manager->setCompletionQueue(queue);
    manager->setCompletionGroup(group);
    manager->setShouldUseCredentialStorage(false);
    auto op = manager->HTTPRequestOperationWithHTTPMethod("GET", "a", {}, nullptr, nullptr);
    EXPECT_EQ(op->responseSerializer(), manager->responseSerializer());
    EXPECT_EQ(op->securityPolicy(), policy);
    EXPECT_EQ(op->completionQueue(), queue);
    EXPECT_EQ(op->completionGroup(), group);
    EXPECT_FALSE(op->shouldUseCredentialStorage());
}

TEST_F(HNHTTPRequestOperationManagerTest, CopiesAndArchivesStartFromDefaults) {
    // The unarchiver knows only the class name in the archive, so the factory must be registered
    // before decoding. It returns null when initWithCoder refuses the data, which turns a bad
    // archive into a failed decode.
    NSKeyedUnarchiver::setClass("ServerClient",
                                [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
                                    auto client = ServerClient::make(std::nullopt);
                                    return client->initWithCoder(coder) ? client : nullptr;
                                });
    auto original = ServerClient::make(NSURL::URLWithString("http://h/vesk"));
    // The base URL and the two serializers are expected to survive. The policy, the completion
    // queue and the limit of 3 are changed so that their return to the defaults can be seen.
    original->requestSerializer()->setValue("yes", "X-Vesk");
    original->setResponseSerializer(HNHTTPResponseSerializer::serializer());
    auto lenient = HNSecurityPolicy::defaultPolicy();
    lenient->setAllowInvalidCertificates(true);
    original->setSecurityPolicy(lenient);
    original->setCompletionQueue(DispatchQueue::create("com.vesk.test.completion"));
    original->operationQueue()->setMaxConcurrentOperationCount(3);

    auto data = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(original));
    ASSERT_TRUE(data);
    // Typed as the base class because the braced list in the loop below needs both pointers to
    // have one type.
    std::shared_ptr<HNHTTPRequestOperationManager> decoded =
        NSKeyedUnarchiver::unarchivedObjectOfClass<ServerClient>(*data);
    std::shared_ptr<HNHTTPRequestOperationManager> copied = original->copy();
    for (const auto& other : {decoded, copied}) {
        ASSERT_TRUE(std::dynamic_pointer_cast<ServerClient>(other));
        EXPECT_EQ(other->baseURL()->absoluteString(), "http://h/vesk/");
        // A different object with the same header: changing a copy's request serializer must not
        // affect the original.
        EXPECT_NE(other->requestSerializer(), original->requestSerializer());
        EXPECT_EQ(other->requestSerializer()->valueForHTTPHeaderField("X-Vesk"), "yes");
        // JSON is the default of a new manager, so finding it here would mean that the plain
        // serializer had been lost.
        EXPECT_FALSE(
            std::dynamic_pointer_cast<HNJSONResponseSerializer>(other->responseSerializer()));
        EXPECT_NE(other->operationQueue(), original->operationQueue());
        EXPECT_EQ(other->operationQueue()->maxConcurrentOperationCount(),
                  NSOperationQueueDefaultMaxConcurrentOperationCount);
        EXPECT_FALSE(other->securityPolicy()->allowInvalidCertificates()) << "the default policy";
        EXPECT_FALSE(other->completionQueue());
    }

    const std::string text = original->description();
    // The address changes from run to run, so the checks stop just before its digits.
    EXPECT_TRUE(text.starts_with("<ServerClient: 0x")) << text;
    EXPECT_NE(text.find(", baseURL: http://h/vesk/, operationQueue: <NSOperationQueue: 0x"),
              std::string::npos)
        << text;
    // A password in the base URL is kept out of the description, so printing a manager does not
    // write it to a log.
    auto secret = HNHTTPRequestOperationManager::initWithBaseURL(
        NSURL::URLWithString("http://user:secret@h/a/"));
    EXPECT_EQ(secret->description().find("secret"), std::string::npos);
}
