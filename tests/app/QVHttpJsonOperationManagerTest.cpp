// Groups: the three clients (base URL from the settings, serializers, width, one per run,
// archives and copies); "v" = 2 on every JSON call; the user's error text (400 with
// "errormsg" only); writes that succeed only on a reply confirming them; the reply length cap
// and the resource time-out; picture uploads (the quality step at the limit, no "v"); HTTPS
// with the default policy; the network status.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "app/AppSettings.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/ServerAPI.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Reply = TestHTTPServer::Reply;

// Two chains made on the virtual clock's calendar whose roots this test binary trusts as
// system roots (SSL_CERT_FILE, read once per process before any trust is evaluated): one for
// 127.0.0.1, one for another host.
class TrustedRoots : public ::testing::Environment {
public:
    // The chains exist only between SetUp and TearDown of this environment, so these may be called
    // from test bodies but not while static objects are being initialised.
    static const TestCertificateChain& local() { return *local_; }
    static const TestCertificateChain& otherHost() { return *otherHost_; }

    // The order matters: both chains are made first, then their roots are written to one file, and
    // the variables are set last, before any test evaluates trust.
    void SetUp() override {
        struct Calendar final : ClockSource {
            NSTimeInterval now() override { return VirtualClock::kStartTime; }
            NSTimeInterval wallTime() override { return VirtualClock::kStartWallTime; }
        } calendar;
        // Certificates get their validity dates from this clock, so they are valid on the calendar
        // the tests run on. The source is a local object, so it has to be unset again before SetUp
        // returns.
        Clock::setSource(&calendar);
        local_ = std::make_unique<TestCertificateChain>();
        TestCertificateChain::Options other;
        other.names = {"www.example.com"};
        otherHost_ = std::make_unique<TestCertificateChain>(other);
        Clock::setSource(nullptr);

        folder_ = std::make_unique<TemporaryDirectory>();
        const std::string path = folder_->file("roots.pem");
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // Both roots are written one after the other through the same open file, which makes a
        // single bundle.
        PEM_write_X509(file, local_->root());
        PEM_write_X509(file, otherHost_->root());
        std::fclose(file);
        ::setenv("SSL_CERT_FILE", path.c_str(), 1);
        ::setenv("SSL_CERT_DIR", folder_->path().c_str(), 1);
    }
    void TearDown() override {
        local_.reset();
        otherHost_.reset();
        folder_.reset();
    }

private:
    static inline std::unique_ptr<TestCertificateChain> local_, otherHost_;
    // Kept until the environment is torn down, because SSL_CERT_FILE points into this folder.
    std::unique_ptr<TemporaryDirectory> folder_;
};

// The variable exists only so that the registration runs during static initialisation, ahead of
// the tests. GoogleTest owns the environment and deletes it.
[[maybe_unused]] auto* const gTrustedRoots = ::testing::AddGlobalTestEnvironment(new TrustedRoots);

// What the blocks saw.
struct Outcome {
    // Counters and not flags, so that a block run twice, or both blocks run for one request, shows
    // up as calls() being 2.
    int successes = 0, failures = 0;
    HNResponseObject reply;
    std::optional<NSError> error;
    std::shared_ptr<HNHTTPRequestOperation> operation;
    // Starts true and is combined with &= in each block, so a single call off the main thread
    // turns it false for good.
    bool onMainThread = true;
    int calls() const { return successes + failures; }
};

// The pairs of a query string or form body, decoded.
std::map<std::string, std::string> formPairs(std::string_view text) {
    std::map<std::string, std::string> result;
    for (const std::string& pair : NSString::componentsSeparatedByString(text, "&")) {
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        // Plus signs are replaced before the percent escapes are decoded, so that an escaped plus
        // stays a plus. Text that cannot be decoded is returned untouched.
        auto decode = [](std::string_view s) {
            return NSString::stringByRemovingPercentEncoding(
                       NSString::stringByReplacingOccurrencesOfString(s, "+", " "))
                .value_or(std::string(s));
        };
        result[decode(pair.substr(0, equals))] =
            equals == std::string::npos ? "" : decode(pair.substr(equals + 1));
    }
    return result;
}

// A picture JPEG can hardly squeeze: random colours, height rows of width pixels.
std::shared_ptr<UIImage> noisyPicture(size_t width, size_t height) {
    std::vector<uint8_t> pixels(width * height * 4);
    // The fixed seed makes the pixels depend on the size alone. Tests rely on this: a picture made
    // again with the same size is the same picture, so a length measured once holds for the one
    // uploaded later.
    uint32_t seed = 2015;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            seed = seed * 1664525u + 1013904223u;
            // Takes the top byte, because the low bits of such a generator repeat after a few
            // steps and would give JPEG a pattern to squeeze.
            pixels[i + c] = static_cast<uint8_t>(seed >> 24);
        }
        pixels[i + 3] = 0xFF;
    }
    return UIImage::imageWithCGImage(
        CGImage::createWithPixels(width, height, pixels, kCGImageAlphaNoneSkipFirst));
}

// A whole HTTP reply with status 200 and the JSON body, as RawHTTPServer sends it.
std::string rawJSONReply(const std::string& body) {
    // The length is counted in bytes, as HTTP wants it, so Chinese text in the body needs no
    // special care.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The same, leaving the connection open for the next request.
std::string keptJSONReply(const std::string& body) {
    // HTTP/1.1 keeps a connection open unless told otherwise, so the client can tell the end of
    // this reply only from its Content-Length.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string jsonTextOf(const Value& object) {
    const std::optional<Data> data = NSJSONSerialization::dataWithJSONObject(object);
    return data ? data->toString() : std::string();
}

// The width of 256 has to match the pictures of the upload test, which searches for its heights
// with this function.
size_t halfQualityLength(size_t height) {
    return noisyPicture(256, height)->JPEGRepresentation(0.5)->length();
}

// The shared client is made once per run and takes its address from the settings at that moment.
// SetUp therefore sets the address before any client exists, and a test that needs another server
// calls pointAt() and then device_.restart(), in that order, before asking for the client.
class QVHttpJsonOperationManagerTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
        pointAt(server_.url("/vesk/"));
    }
    void TearDown() override {
        AppSettings::setString(AppSettings::kServerBaseURL, previousServer_);
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }
    // The server address the next run's client is made for.
    void pointAt(std::string address) {
        auto previous = AppSettings::setString(AppSettings::kServerBaseURL, std::move(address));
        // Only the address from before the first call is kept. Later calls get back one that the
        // test itself set, and TearDown must not restore that.
        if (!restored_) previousServer_ = std::move(previous), restored_ = true;
    }

    std::shared_ptr<Outcome> outcome() { return std::make_shared<Outcome>(); }
    // Both blocks hold the outcome by shared pointer, so one that runs late still finds it alive
    // even if the test has moved on to its next row.
    static HNHTTPRequestOperationManager::SuccessBlock success(const std::shared_ptr<Outcome>& o) {
        return [o](const std::shared_ptr<HNHTTPRequestOperation>& op, const HNResponseObject& r) {
            o->onMainThread &= NSThread::isMainThread();
            o->operation = op;
            o->reply = r;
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
    // Settles the clock after the first call so that a second one still queued would be counted
    // too. An ASSERT that fails here leaves only this function and not the test, so callers still
    // check the outcome before they dereference its parts.
    void waitFor(const std::shared_ptr<Outcome>& o) {
        ASSERT_TRUE(clock_.runUntil([&] { return o->calls() > 0; }));
        clock_.settle();
        EXPECT_EQ(o->calls(), 1);
        EXPECT_TRUE(o->onMainThread);
    }

    TemporaryDevice device_;
    TestHTTPServer server_;
    std::optional<std::string> previousServer_;
    // True once previousServer_ holds the original address. It needs its own flag because nullopt
    // is a possible original: no address was set.
    bool restored_ = false;
};

}  // namespace

TEST_F(QVHttpJsonOperationManagerTest, ClientsAreMadeOncePerRunFromTheSettings) {
    auto shared = QVHttpJsonOperationManager::sharedManager();
    EXPECT_EQ(QVHttpJsonOperationManager::sharedManager(), shared);
    ASSERT_TRUE(shared->baseURL());
    EXPECT_EQ(shared->baseURL()->absoluteString(), server_.url("/vesk/"));
    EXPECT_TRUE(std::dynamic_pointer_cast<HNJSONResponseSerializer>(shared->responseSerializer()));

    auto json = QVHttpJsonOperationManager::commonJsonManager();
    auto http = QVHttpJsonOperationManager::commonHttpManager();
    EXPECT_FALSE(json->baseURL());
    EXPECT_FALSE(http->baseURL());
    EXPECT_TRUE(std::dynamic_pointer_cast<HNJSONResponseSerializer>(json->responseSerializer()));
    // This client hands back replies without reading them as JSON, which is what sets it apart
    // from commonJsonManager().
    EXPECT_FALSE(std::dynamic_pointer_cast<HNJSONResponseSerializer>(http->responseSerializer()));
    for (const auto& client : {shared, json, http})
        EXPECT_EQ(client->operationQueue()->maxConcurrentOperationCount(), 10);

    // Copies and archives stay of the app's class, with its width.
    auto copy = std::dynamic_pointer_cast<QVHttpJsonOperationManager>(shared->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->operationQueue()->maxConcurrentOperationCount(), 10);
    auto archive = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(shared));
    ASSERT_TRUE(archive);
    auto decoded = NSKeyedUnarchiver::unarchivedObjectOfClass<QVHttpJsonOperationManager>(*archive);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->baseURL()->absoluteString(), server_.url("/vesk/"));

    // A new run takes the address then in force.
    pointAt("https://vesk.example/vesk/");
    device_.restart();
    auto next = QVHttpJsonOperationManager::sharedManager();
    // The old client is still held by this test, so the new one cannot have been given the same
    // memory, and comparing the pointers is meaningful.
    EXPECT_NE(next, shared);
    EXPECT_EQ(next->baseURL()->absoluteString(), "https://vesk.example/vesk/");
}

TEST_F(QVHttpJsonOperationManagerTest, EveryJsonCallSendsVersionTwo) {
    server_.setReply("/vesk/getfeeds", Reply::json(R"({"feeds":[]})"));
    struct Case {
        const char* name;
        bool post;
        Value parameters;
        std::map<std::string, std::string> sent;
    };
    // A "v" given by the caller is overwritten whether it is a text ("9") or a number (1), and the
    // other parameters pass through unchanged.
    const Case cases[] = {
        {.name = "GET, no parameters", .post = false, .parameters = Value(), .sent = {{"v", "2"}}},
        {.name = "POST, no parameters", .post = true, .parameters = Value(), .sent = {{"v", "2"}}},
        {.name = "GET, the caller's own v replaced",
         .post = false,
         .parameters = Value::dictionary({{"v", "9"}, {"ltid", "42"}}),
         .sent = {{"ltid", "42"}, {"v", "2"}}},
        {.name = "POST, texts kept as they are",
         .post = true,
         .parameters = Value::dictionary({{"content", "月光 & 酒"}, {"v", 1}}),
         .sent = {{"content", "月光 & 酒"}, {"v", "2"}}},
    };
    auto client = QVHttpJsonOperationManager::sharedManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = server_.requestCount();
        auto o = outcome();
        // Despite the "Get" in its name, httpGetJsonFromUrlByPost sends a POST, as the method
        // check below confirms.
        if (c.post)
            client->httpGetJsonFromUrlByPost("getfeeds", c.parameters, success(o), failure(o));
        else
            client->httpGetJsonFromUrlByGET("getfeeds", c.parameters, success(o), failure(o));
        EXPECT_EQ(o->calls(), 0) << "never inside the call";
        waitFor(o);
        ASSERT_EQ(o->successes, 1);
        ASSERT_TRUE(o->reply.value());
        EXPECT_EQ((*o->reply.value())["feeds"], Value::emptyArray());

        ASSERT_EQ(server_.requestCount(), before + 1);
        const TestHTTPServer::Request request = server_.requests().back();
        EXPECT_EQ(request.method, c.post ? "POST" : "GET");
        EXPECT_EQ(request.path, "/vesk/getfeeds");
        // A POST carries its parameters in the form body, a GET in the query.
        EXPECT_EQ(formPairs(c.post ? request.body : request.query), c.sent);
        if (c.post) {
            // Position 0 means the header begins with this type, so a charset may follow it. A
            // missing header becomes an empty text, where nothing is found, and fails.
            EXPECT_EQ(request.header("Content-Type")
                          .value_or("")
                          .find("application/x-www-form-urlencoded"),
                      0u);
        }
    }
}

TEST_F(QVHttpJsonOperationManagerTest, ShowsTheServersMessageOnlyForA400) {
    const std::string fallback = QVHttpJsonOperationManager::kDefaultErrorString;
    EXPECT_EQ(fallback, "sorry,请重试 :(");
    struct Case {
        const char* name;
        Reply reply;
        std::string shown;
    };
    // The server's text is shown only if three things hold together: status 400, a body that is a
    // JSON object, and an "errormsg" that is a text and not empty. Each row after the first breaks
    // one of them.
    const Case cases[] = {
        {.name = "400 with a message",
         .reply = Reply::json(R"({"errormsg":"标题过长"})", 400),
         .shown = "标题过长"},
        {.name = "500 with the same body",
         .reply = Reply::json(R"({"errormsg":"标题过长"})", 500),
         .shown = fallback},
        {.name = "400 with an empty message",
         .reply = Reply::json(R"({"errormsg":""})", 400),
         .shown = fallback},
        {.name = "400 without a message",
         .reply = Reply::json(R"({"a":1})", 400),
         .shown = fallback},
        {.name = "400 with a number",
         .reply = Reply::json(R"({"errormsg":5})", 400),
         .shown = fallback},
        {.name = "400 with an array body",
         .reply = Reply::json(R"(["x"])", 400),
         .shown = fallback},
        {.name = "400 that is no JSON",
         .reply = Reply::text("errormsg: 标题过长", 400),
         .shown = fallback},
    };
    auto client = QVHttpJsonOperationManager::sharedManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("/vesk/newbook_np", c.reply);
        auto o = outcome();
        client->httpGetJsonFromUrlByPost("newbook_np", Value::dictionary({{"bookname", "夜"}}),
                                         success(o), failure(o));
        waitFor(o);
        ASSERT_EQ(o->failures, 1);
        // The server's message is looked up through the operation, so the test keeps what the
        // failure block received and passes on both operation and error.
        EXPECT_EQ(QVHttpJsonOperationManager::getErrorStringFromOperation(o->operation, *o->error,
                                                                          fallback),
                  c.shown);
    }

    // No operation at all (a request that could not be built), and a server that is gone.
    EXPECT_EQ(QVHttpJsonOperationManager::getErrorStringFromOperation(nullptr, NSError(), "x"),
              "x");
    // Comes after the table because every later request fails. Here the operation exists but never
    // got a reply, which must also lead to the default text.
    server_.stop();
    auto o = outcome();
    client->httpGetJsonFromUrlByGET("getcmd", Value(), success(o), failure(o));
    waitFor(o);
    ASSERT_EQ(o->failures, 1);
    EXPECT_EQ(
        QVHttpJsonOperationManager::getErrorStringFromOperation(o->operation, *o->error, fallback),
        fallback);
}

// Every write of the server's table, through the client as the screens call it: a reply
// with an empty body ("no object, no error" from the JSON serializer) or one without the
// keys the change is read from fails; a reply holding them succeeds. A read's empty body
// still succeeds, with no object.
TEST_F(QVHttpJsonOperationManagerTest, AWriteSucceedsOnlyWhenItsReplyConfirmsTheChange) {
    // A server that keeps multipart bodies as they come, answering each request with body.
    RawHTTPServer raw;
    // The text changes from row to row while the server may be answering, so a mutex guards it.
    // The responder owns both through shared pointers and cannot outlive them.
    auto body = std::make_shared<std::string>();
    auto answer = std::make_shared<std::mutex>();
    raw.setResponder([body, answer](const RawHTTPServer::Request& request) {
        std::lock_guard lock(*answer);
        // The fixed length of 30 counts UTF-8 bytes: 13 up to the start of the message, 5
        // characters of 3 bytes each, and 2 to close. It has to change together with the message,
        // or the client reads a cut or incomplete body.
        if (request.head.starts_with("POST /vesk/newlike ") && *body == "refuse")
            return std::string(
                       "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\n"
                       "Content-Length: 30\r\nConnection: close\r\n\r\n") +
                   R"({"errormsg":"操作太频繁"})";
        return rawJSONReply(*body);
    });
    auto setBody = [body, answer](std::string text) {
        std::lock_guard lock(*answer);
        *body = std::move(text);
    };
    pointAt(raw.url("/vesk/"));
    device_.restart();
    auto client = QVHttpJsonOperationManager::sharedManager();
    // Picks the client's method from the endpoint's entry. The parameters stay empty because the
    // server answers with the prepared text whatever it is sent; an upload needs some picture, and
    // 8 by 8 pixels will do.
    auto send = [&](const ServerAPI::Endpoint& endpoint, const std::shared_ptr<Outcome>& o) {
        const std::string name(endpoint.name);
        if (endpoint.method == ServerAPI::Method::Multipart)
            client->httpPostPictureByMultipart(name, Value::emptyDictionary(), *noisyPicture(8, 8),
                                               success(o), failure(o));
        else if (endpoint.method == ServerAPI::Method::POST)
            client->httpGetJsonFromUrlByPost(name, Value(), success(o), failure(o));
        else
            client->httpGetJsonFromUrlByGET(name, Value(), success(o), failure(o));
    };
    size_t writes = 0;
    for (const ServerAPI::Endpoint& endpoint : ServerAPI::catalogue()) {
        // Endpoints without a confirmation entry are left out here. As the loop follows the table,
        // a write added to it with its confirming keys is tested without any change to this code.
        if (!endpoint.writeConfirmation) continue;
        ++writes;
        // The keys the change is read from, given, null or empty.
        Value confirming = Value::emptyDictionary(), nulls = Value::emptyDictionary(),
              empties = Value::emptyDictionary();
        for (std::string_view key : *endpoint.writeConfirmation) {
            confirming.set(std::string(key), "7");
            nulls.set(std::string(key), Value());
            empties.set(std::string(key), "");
        }
        // Some writes may name no key at all. For them the three objects built above are all "{}",
        // and any JSON object confirms the change, so the null and empty rows succeed as well.
        // With at least one key named, null or empty values are not enough.
        const bool readsKeys = !endpoint.writeConfirmation->empty();
        struct Row {
            const char* name;
            std::string body;
            bool succeeds;
        };
        const Row rows[] = {
            {"an empty body", "", false},
            {"a blank body", " ", false},
            {"an array", "[]", false},
            {"the keys null", jsonTextOf(nulls), !readsKeys},
            {"the keys empty", jsonTextOf(empties), !readsKeys},
            {"the keys given", jsonTextOf(confirming), true},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(endpoint.name) + ", " + row.name);
            setBody(row.body);
            auto o = outcome();
            send(endpoint, o);
            waitFor(o);
            EXPECT_EQ(o->successes, row.succeeds ? 1 : 0);
            // The check for an error keeps a row that wrongly succeeded from dereferencing
            // nothing; the expectation above has already reported it.
            if (!row.succeeds && o->error) {
                EXPECT_EQ(o->error->domain, QVHttpJsonOperationManager::kErrorDomain);
                EXPECT_EQ(o->error->code, QVHttpJsonOperationManager::kWriteNotConfirmedError);
                EXPECT_EQ(QVHttpJsonOperationManager::getErrorStringFromOperation(
                              o->operation, *o->error, "default"),
                          "default");
            }
        }
    }
    // Without a lower bound, a table that had lost its confirmation entries would pass the loop
    // with nothing checked.
    EXPECT_GE(writes, 17u) << "cards, likes, comments, collections, follows, books, the user";
    for (const char* write : {"newtextcard_np", "newlike", "newcomment", "collectcard"}) {
        const ServerAPI::Endpoint* endpoint = ServerAPI::endpoint(write);
        ASSERT_TRUE(endpoint);
        EXPECT_TRUE(endpoint->writeConfirmation) << write;
    }

    // A read's empty body is no object and no failure; a refused write keeps the server's
    // message.
    for (const char* read : {"getfeeds", "checkliked"}) {
        SCOPED_TRACE(read);
        setBody("");
        auto o = outcome();
        send(*ServerAPI::endpoint(read), o);
        waitFor(o);
        EXPECT_EQ(o->successes, 1);
        EXPECT_TRUE(o->reply.isNone());
    }
    // The status is judged before the confirmation: a refused write must keep its own error and
    // the server's text, and not turn into kWriteNotConfirmedError.
    setBody("refuse");
    auto refused = outcome();
    send(*ServerAPI::endpoint("newlike"), refused);
    waitFor(refused);
    ASSERT_EQ(refused->failures, 1);
    EXPECT_EQ(QVHttpJsonOperationManager::getErrorStringFromOperation(refused->operation,
                                                                      *refused->error, "default"),
              "操作太频繁");
}

// A reply body that is not UTF-8 is unreadable like any other, not an empty success: the
// failure block runs with the serializer's decoding error, and the user sees the default text.
TEST_F(QVHttpJsonOperationManagerTest, AReplyThatIsNotUTF8FailsToDecode) {
    const std::string feed = R"({"textcardlist":[{"textcardid":"31","title":"月光"}]})";
    // This is a byte offset. The character takes 3 bytes in UTF-8, so moon + 2 cuts after its
    // second byte and leaves invalid text, while moon - 1 ends just before the opening quote and
    // leaves valid text that is unfinished JSON.
    const size_t moon = feed.find("月");
    struct Row {
        const char* name;
        std::string body;
        std::optional<int64_t> code;  // nullopt: success
        const char* domain = HNURLResponseSerializationErrorDomain;
    };
    // Two kinds of failure are kept apart: bytes that are not UTF-8 fail in the serializer's own
    // domain, and readable text that is not whole JSON fails with the JSON reader's error.
    const Row rows[] = {
        {.name = "whole", .body = feed, .code = std::nullopt},
        {.name = "cut inside a character", .body = feed.substr(0, moon + 2), .code = -1016},
        {.name = "a lone 0xFF", .body = "\xFF", .code = -1016},
        {.name = "0xFF inside a text",
         .body = R"({"textcardlist":[],"note":")" + std::string("\xFF") + R"("})",
         .code = -1016},
        {.name = "cut at an ASCII boundary",
         .body = feed.substr(0, moon - 1),
         .code = NSJSONSerialization::kReadErrorCode,
         .domain = NSCocoaErrorDomain},
    };
    auto client = QVHttpJsonOperationManager::sharedManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_.setReply("/vesk/getfeeds", Reply::json(row.body));
        auto o = outcome();
        client->httpGetJsonFromUrlByPost("getfeeds", Value(), success(o), failure(o));
        waitFor(o);
        // The whole reply is read down to its title, which shows that the failures of the other
        // rows come from the damage and not from the feed itself.
        if (!row.code) {
            ASSERT_EQ(o->successes, 1);
            ASSERT_TRUE(o->reply.value());
            EXPECT_EQ((*o->reply.value())["textcardlist"][0]["title"].asString(), "月光");
            continue;
        }
        ASSERT_EQ(o->failures, 1);
        EXPECT_EQ(o->error->domain, row.domain);
        EXPECT_EQ(o->error->code, *row.code);
        EXPECT_EQ(QVHttpJsonOperationManager::getErrorStringFromOperation(
                      o->operation, *o->error, QVHttpJsonOperationManager::kDefaultErrorString),
                  QVHttpJsonOperationManager::kDefaultErrorString);
    }
}

// A new card whose kept connection the server closes once it has read the request, before
// any reply (it may well have stored the card): the card goes out once, not again on a new
// connection, and the failure block runs with the text every failure shows.
TEST_F(QVHttpJsonOperationManagerTest, AWriteWhoseConnectionClosesBeforeTheReplyGoesOutOnce) {
    RawHTTPServer raw;
    // The connection has to stay open after the first reply. On a fresh connection for the card,
    // the case of a kept one closing would not arise.
    raw.setKeepAlive(true);
    raw.setResponder([](const RawHTTPServer::Request& request) {
        // An empty answer makes the server close the connection without sending a reply, once it
        // has read the whole request.
        if (request.head.starts_with("POST /vesk/newtextcard_np ")) return std::string();
        return keptJSONReply(R"({"textcardlist":[]})");
    });
    pointAt(raw.url("/vesk/"));
    device_.restart();
    auto client = QVHttpJsonOperationManager::sharedManager();
    auto feed = outcome();  // leaves a kept connection for the card to go out on
    client->httpGetJsonFromUrlByPost("getfeeds", Value(), success(feed), failure(feed));
    waitFor(feed);
    // Without this first success there would be no kept connection, and the rest would test
    // something else.
    ASSERT_EQ(feed->successes, 1);

    auto o = outcome();
    client->httpGetJsonFromUrlByPost("newtextcard_np", Value::dictionary({{"content", "一张卡"}}),
                                     success(o), failure(o));
    waitFor(o);
    ASSERT_EQ(o->failures, 1);
    EXPECT_EQ(o->error->domain, NSURLErrorDomain);
    EXPECT_EQ(o->error->code, NSURLErrorNetworkConnectionLost);
    EXPECT_EQ(QVHttpJsonOperationManager::getErrorStringFromOperation(
                  o->operation, *o->error, QVHttpJsonOperationManager::kDefaultErrorString),
              QVHttpJsonOperationManager::kDefaultErrorString);
    // Counted on the server's side, because a silent second attempt that also failed would look
    // the same to the failure block.
    size_t cards = 0;
    for (const auto& request : raw.requests())
        cards += request.head.starts_with("POST /vesk/newtextcard_np ");
    EXPECT_EQ(cards, 1u);
}

// A reply longer than kMaxResponseLength fails as soon as its length shows: from the head
// that announces it (the server then holds the body back, so a client that waited for it would
// never end), or from the bytes of one that announces none.
TEST_F(QVHttpJsonOperationManagerTest, AReplyLongerThanTheCapStopsAsSoonAsItShows) {
    const size_t cap = QVHttpJsonOperationManager::kMaxResponseLength;
    EXPECT_EQ(cap, 2u * 1024 * 1024);
    // Pads the object to exactly the length asked for. The frame takes 28 bytes, and a smaller
    // length would wrap the unsigned subtraction round to a huge number.
    auto body = [](size_t length) {
        const std::string open = R"({"textcardlist":[],"pad":")", close = R"("})";
        return open + std::string(length - open.size() - close.size(), 'x') + close;
    };
    struct Row {
        const char* name;
        size_t length;
        bool chunked;
        // Number of body bytes sent before the server holds the rest back: 0 sends the head alone,
        // nullopt holds nothing.
        std::optional<size_t> heldAfter;
        bool succeeds;
    };
    // The cap itself is still allowed: 2097152 bytes succeed and an announced 2097153 fail. Both
    // hold for announced and chunked replies up to the cap.
    const Row rows[] = {
        {"announced, nothing of it sent", 3 * cap, false, 0, false},
        {"announced one byte over the cap", cap + 1, false, 0, false},
        {"not announced, three times the cap", 3 * cap, true, std::nullopt, false},
        {"exactly the cap", cap, false, std::nullopt, true},
        {"not announced, exactly the cap", cap, true, std::nullopt, true},
    };
    auto client = QVHttpJsonOperationManager::sharedManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reply reply = Reply::json(body(row.length));
        reply.chunked = row.chunked;
        // Small writes let the client notice the excess on the way. At three times the cap the
        // reply takes 96 writes, and the 33rd is the first to go past the limit.
        reply.writeSize = row.chunked ? 64 * 1024 : 0;
        reply.holdAfterBytes = row.heldAfter;
        server_.setReply("/vesk/getfeeds", reply);
        auto o = outcome();
        client->httpGetJsonFromUrlByPost("getfeeds", Value(), success(o), failure(o));
        waitFor(o);
        // Must come after waitFor(): a body released earlier would let a client that waits for all
        // of it finish as well, and the row would prove nothing.
        server_.releaseHeldReplies();
        if (row.succeeds) {
            ASSERT_EQ(o->successes, 1);
            ASSERT_TRUE(o->reply.value());
            // The padding is 28 bytes shorter than the reply, so a text within 64 bytes of the
            // full length shows that the body was not cut at the cap.
            EXPECT_GT((*o->reply.value())["pad"].asString().size(), row.length - 64);
            continue;
        }
        ASSERT_EQ(o->failures, 1);
        EXPECT_EQ(o->error->domain, HNNetworkingOperationErrorDomain);
        EXPECT_EQ(o->error->code, HNNetworkingOperationResponseTooLargeError);
        EXPECT_FALSE(o->operation->responseData()) << "what came is let go";
    }
    // The clients for other services' addresses are capped as well.
    for (const auto& other : {QVHttpJsonOperationManager::commonJsonManager(),
                              QVHttpJsonOperationManager::commonHttpManager()}) {
        EXPECT_EQ(other->maximumResponseLength(), int64_t(cap));
        EXPECT_EQ(other->resourceTimeoutInterval(), 60);
    }
}

// A reply that trickles in, a byte every few milliseconds of the server's time, never leaves
// the connection idle for the request's own time-out; the client's resource time-out ends
// it 60 s after it started, on the kit's clock.
TEST_F(QVHttpJsonOperationManagerTest, AReplyTricklingInFailsAtTheResourceTimeOut) {
    EXPECT_EQ(QVHttpJsonOperationManager::kResourceTimeoutInterval, 60);
    // The body has 20019 bytes, sent one at a time with 2 ms between them. That takes about 40 s
    // on the server, far longer than the loop below needs, so the reply cannot complete before the
    // time-out ends it.
    Reply trickle = Reply::json(R"({"textcardlist":[)" + std::string(20000, ' ') + "]}");
    trickle.writeSize = 1;
    trickle.pauseBetweenWrites = std::chrono::milliseconds(2);
    server_.setReply("/vesk/getfeeds", trickle);
    auto o = outcome();
    const NSTimeInterval start = clock_.now();
    QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByPost("getfeeds", Value(),
                                                                          success(o), failure(o));
    // The clock may only move once the request has reached the server; otherwise the time could
    // run out before any byte came, and a different time-out would be tested.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    // A second of the clock at a time, with bytes coming in between.
    for (int second = 0; second < 75 && o->calls() == 0; ++second) {
        clock_.runUntil([] { return false; }, 0.02);
        clock_.advanceBy(1);
    }
    waitFor(o);
    ASSERT_EQ(o->failures, 1);
    EXPECT_EQ(o->error->domain, NSURLErrorDomain);
    EXPECT_EQ(o->error->code, NSURLErrorTimedOut);
    EXPECT_GE(clock_.now() - start, 60);
    // The clock moves in whole seconds, so the end may be noticed up to one step late.
    EXPECT_LE(clock_.now() - start, 61);
}

TEST_F(QVHttpJsonOperationManagerTest, UploadsThePictureAtTheQualityItsLengthAllows) {
    // Two pictures whose JPEG at quality 0.5 straddles the limit: the first no longer than it,
    // the second longer. A bisection keeps that invariant whatever the encoder does between.
    const size_t limit = QVHttpJsonOperationManager::kMaxPictureDataLength;
    // The two assertions establish what each step keeps: the picture of height within fits the
    // limit and that of height over does not. The first middle is 520, and after at most 10
    // halvings the two heights are neighbours, so the cases differ by a single row of pixels.
    size_t within = 16, over = 1024;
    ASSERT_LE(halfQualityLength(within), limit);
    ASSERT_GT(halfQualityLength(over), limit);
    while (over - within > 1) {
        const size_t middle = (within + over) / 2;
        (halfQualityLength(middle) <= limit ? within : over) = middle;
    }

    RawHTTPServer raw;
    raw.setResponder([](const RawHTTPServer::Request&) {
        return rawJSONReply(R"({"textcardid":"7"})");  // the new card, as a write's reply must say
    });
    pointAt(raw.url("/vesk/"));
    // The client made for the old address has to go, or the uploads would still reach server_.
    device_.restart();
    auto client = QVHttpJsonOperationManager::sharedManager();
    struct Case {
        const char* name;
        size_t height;
        double quality;
    };
    // Quality 0.5 is kept as long as its data is no longer than the limit; only a longer picture
    // is compressed again at 0.3.
    const Case cases[] = {
        {.name = "within the limit", .height = within, .quality = 0.5},
        {.name = "over the limit", .height = over, .quality = 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = noisyPicture(256, c.height);
        // Encoding the same picture at the same quality gives the same bytes, so the upload can be
        // compared exactly and not just by its length.
        const Data expected = *picture->JPEGRepresentation(c.quality);
        EXPECT_EQ(QVHttpJsonOperationManager::compressedPictureData(*picture), expected);

        const size_t before = raw.requests().size();
        auto o = outcome();
        client->httpPostPictureByMultipart(
            "newtextcard", Value::dictionary({{"content", "月光"}, {"originbookid", "7"}}),
            *picture, success(o), failure(o));
        waitFor(o);
        EXPECT_EQ(o->successes, 1);
        ASSERT_EQ(raw.requests().size(), before + 1);
        const RawHTTPServer::Request request = raw.requests().back();
        EXPECT_TRUE(request.head.starts_with("POST /vesk/newtextcard HTTP/1.1\r\n"));
        EXPECT_TRUE(request.complete);
        const std::string type = request.header("Content-Type");
        ASSERT_TRUE(type.starts_with("multipart/form-data; boundary="));
        // In the body each boundary is preceded by two dashes. Taking everything after the first
        // "=" works because the boundary is the header's last parameter.
        const std::string boundary = "--" + type.substr(type.find('=') + 1);
        // The two dashes after the final boundary close the whole form, so a body that ends with
        // this text has the picture as its last part.
        const std::string picturePart =
            boundary +
            "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"pic.jpg\"\r\n"
            "Content-Type: image/jpeg\r\n\r\n" +
            expected.toString() + "\r\n" + boundary + "--\r\n";
        EXPECT_TRUE(request.body.ends_with(picturePart)) << "one picture part, last";
        // The empty line ends a part's headers, so the match covers the value from its first byte
        // to its last.
        EXPECT_NE(request.body.find("name=\"content\"\r\n\r\n月光\r\n"), std::string::npos);
        EXPECT_NE(request.body.find("name=\"originbookid\"\r\n\r\n7\r\n"), std::string::npos);
        // Unlike the JSON calls, which add "v" themselves, an upload sends just the parameters it
        // was given.
        EXPECT_EQ(request.body.find("name=\"v\""), std::string::npos) << "uploads carry no v";
    }
}

TEST_F(QVHttpJsonOperationManagerTest, HTTPSValidatesTheChainAndTheHost) {
    struct Case {
        const char* name;
        const TestCertificateChain* chain;
        bool succeeds;
    };
    // Both roots are in the trusted file, so the second row differs only in the name on the
    // certificate and shows that the host is checked as well as the chain.
    const Case cases[] = {
        {.name = "trusted chain for 127.0.0.1", .chain = &TrustedRoots::local(), .succeeds = true},
        {.name = "trusted chain for another host",
         .chain = &TrustedRoots::otherHost(),
         .succeeds = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHTTPServer secure(*c.chain);
        secure.setReply("/vesk/getcmd", Reply::json(R"({"veskcmd":{}})"));
        pointAt(secure.url("/vesk/"));
        // Each row has its own server with its own port, so each needs a client made after the
        // address was set.
        device_.restart();
        auto o = outcome();
        QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByGET(
            "getcmd", Value(), success(o), failure(o));
        waitFor(o);
        EXPECT_EQ(o->successes, c.succeeds ? 1 : 0);
        if (!c.succeeds) {
            EXPECT_EQ(o->error->domain, NSURLErrorDomain);
        }
    }

    // A chain nobody trusts.
    TestCertificateChain untrusted;
    // This chain was made after the trusted file was written, so its root is not in there.
    TestHTTPServer secure(untrusted);
    pointAt(secure.url("/vesk/"));
    device_.restart();
    auto o = outcome();
    QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByGET("getcmd", Value(),
                                                                         success(o), failure(o));
    waitFor(o);
    EXPECT_EQ(o->failures, 1);
    // The connection is given up during the handshake, so no request, and nothing of its
    // parameters, gets to the server.
    EXPECT_EQ(secure.requestCount(), 0u);
}

// The values seen here are -1 before any report, 0 for no network, 1 for a mobile connection and 2
// for a reachable network that is not mobile.
TEST_F(QVHttpJsonOperationManagerTest, NetworkStatusStartsUnknownAndFollowsTheMonitor) {
    using Flags = SCNetworkReachabilityFlags;
    SCNetworkReachability::setSimulatedFlags(
        Flags(kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN));
    EXPECT_EQ(QVHttpJsonOperationManager::networkStatus(), -1);
    // Waits for the status, then lets every report already on its way arrive, so that the
    // next change is the newest news.
    auto statusIs = [&](int64_t status) {
        // Looks twice: once until the status appears and again after settling, because an older
        // report still on its way could replace it.
        const bool reached =
            clock_.runUntil([&] { return QVHttpJsonOperationManager::networkStatus() == status; });
        clock_.settle();
        return reached && QVHttpJsonOperationManager::networkStatus() == status;
    };
    EXPECT_TRUE(statusIs(1));
    SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
    EXPECT_TRUE(statusIs(2));
    SCNetworkReachability::setSimulatedFlags(Flags(0));
    EXPECT_TRUE(statusIs(0));

    // A new run starts unknown again, and its first server client starts the monitor.
    device_.restart();
    SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
    QVHttpJsonOperationManager::sharedManager();
    // Making the client does not report at once. The status stays unknown until the clock has run
    // and the first report has arrived.
    EXPECT_EQ(QVHttpJsonOperationManager::networkStatus(), -1);
    EXPECT_TRUE(statusIs(2));
}
