// Groups: the request (method, path, headers, the plain and the compressed body at the
// 256-byte boundary, all enciphered); replies (enciphered or plain, applied to the
// online configuration; a failed status); long events; order of posts; the store's
// batches delivered through the sender; the time text and the address list.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"
#include "sdk/lumechat/stats/LMStatDispatcher.h"
#include "sdk/lumechat/stats/LMStatEvents.h"
#include "sdk/lumechat/stats/LMStatServiceSettings.h"
#include "sdk/lumechat/stats/LMStatStore.h"
#include "tests/sdk/lumechat/stats/FakeStatService.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// A JSON string element whose array "[...]" is exactly size bytes long.
std::string elementForArrayOf(size_t size) { return "\"" + std::string(size - 4, 'x') + "\""; }

// Every test posts through the singleton dispatcher to a fake service that records what arrives.
// The fixture holds its own device and service, so the settings, stored events and recorded
// reports of one test do not reach the next.
class LMStatDispatcherTest : public VirtualTimeTest {
protected:
    LMStatDispatcher& dispatcher() { return *LMStatDispatcher::getInstance(); }
    // An empty block run with sync returns after the blocks queued before it, so the posts made so
    // far have been answered when this returns. Results captured by reference are read only after
    // this call.
    void settle() {
        dispatcher().taskQueue()->sync([] {});
    }
    // Posts the texts and answers whether the post counted, once it has run.
    std::optional<bool> post(std::vector<std::string> texts) {
        // Three results are possible: true and false come from the callback, while nullopt means
        // that it never ran.
        std::optional<bool> delivered;
        // The callback writes to a local by reference, so settle() has to come before the return.
        dispatcher().send(std::move(texts), [&](bool ok) { delivered = ok; });
        settle();
        return delivered;
    }

    TemporaryDevice device_;
    FakeStatService service_;
};

}  // namespace

TEST_F(LMStatDispatcherTest, BodiesArePlainBelow256BytesAndCompressedFrom256) {
    struct Case {
        size_t size;
        const char* encoding;
    };
    // The size counts the whole array. For 255 the helper makes 251 letters, the two quotes bring
    // that to 253, and the dispatcher's brackets make 255. One letter more reaches the boundary at
    // 256.
    for (const Case& c : {Case{255, "rc4"}, Case{256, "rc4,gzip"}}) {
        SCOPED_TRACE(c.size);
        const std::string element = elementForArrayOf(c.size);
        EXPECT_EQ(post({element}), true);
        const auto report = service_.reports().back();
        EXPECT_TRUE(report.request.head.starts_with("POST /mstat/report HTTP/1.1\r\n"));
        EXPECT_EQ(report.request.header("Content-Type"), "json");
        EXPECT_EQ(report.request.header("Connection"), "keep-alive");
        EXPECT_EQ(report.request.header("Content-Encoding"), c.encoding);
        EXPECT_EQ(report.json, "[" + element + "]");
        if (c.size == 255) {
            // RC4 keeps the length, so the uncompressed body on the wire is as long as the JSON.
            EXPECT_EQ(report.body.size(), 255u);
            EXPECT_NE(report.body, report.json);  // enciphered
        } else {
            // Once deciphered, a compressed body starts with the uncompressed length as four
            // bytes, highest first: 256 is 00 00 01 00. The explicit count of 4 is needed because
            // a string built from the literal alone would stop at the first zero byte.
            EXPECT_EQ(report.plain.substr(0, 4), std::string("\0\0\1\0", 4));
            EXPECT_EQ(report.length, 256u);
            EXPECT_EQ(report.plain.substr(4, 2), "\x1f\x8b");  // a gzip stream, enciphered with it
            // The length prefix is enciphered together with the gzip stream, so it cannot be read
            // from the raw body.
            EXPECT_NE(report.body.substr(0, 4), report.plain.substr(0, 4));
        }
    }
    // Several texts make one array, in order.
    EXPECT_EQ(post({"{\"a\":1}", "{\"b\":2}"}), true);
    EXPECT_EQ(service_.arrays().back(), R"([{"a":1},{"b":2}])");
    // Nothing to send: no post and no answer.
    EXPECT_EQ(post({}), std::nullopt);
    // The two sizes and the pair of texts made three posts; the empty list added none.
    EXPECT_EQ(service_.reports().size(), 3u);
}

TEST_F(LMStatDispatcherTest, RepliesAreDecipheredWhereMarkedAndApplied) {
    auto holder = LMStatDataConfigHolder::initSingleton();
    auto config = LMStatConfig::getInstance();
    struct Case {
        const char* name;
        FakeStatService::Reply reply;
        bool delivered;
        int32_t strategy;
    };
    // The rows share one configuration and must stay in this order. The first three set the
    // strategy to 1, 2 and 4 with rising versions. The later rows expect 4 because their replies
    // change nothing. The failed reply carries strategy 5 and version 9, so applying its body by
    // mistake would show.
    const Case cases[] = {
        {"enciphered, marked RC4",
         {200, R"({"cfg":{"1":{"c":{"rs":1},"v":2,"m":"a"}}})", true, "RC4"},
         true,
         1},
        {"plain, unmarked",
         {200, R"({"cfg":{"1":{"c":{"rs":2},"v":3,"m":"a"}}})", false, ""},
         true,
         2},
        {"enciphered, marked rc4 in lower case",
         {200, R"({"cfg":{"1":{"c":{"rs":4},"v":4,"m":"a"}}})", true, "rc4"},
         true,
         4},
        {"no JSON still counts", {200, "not json", false, ""}, true, 4},
        {"empty", {200, "", false, ""}, true, 4},
        {"status 500 fails, body or not",
         {500, R"({"cfg":{"1":{"c":{"rs":5},"v":9,"m":"a"}}})", false, ""},
         false,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.script(c.reply);
        // The event text is irrelevant here, as only the scripted reply decides the outcome.
        EXPECT_EQ(post({"{}"}), c.delivered);
        EXPECT_EQ(config->reportStrategy(), c.strategy);
    }
}

TEST_F(LMStatDispatcherTest, NoServiceFailsThePost) {
    LMStatConfig::getInstance()->setStatReportURL("http://127.0.0.1:1/mstat/report");
    // Comparing with false also proves that the callback ran, since an unanswered post would give
    // nullopt.
    EXPECT_EQ(post({"{}"}), false);
}

TEST_F(LMStatDispatcherTest, ASilentServiceFailsThePostAfterTenSeconds) {
    TestHTTPServer silent;
    TestHTTPServer::Reply held = TestHTTPServer::Reply::text("late");
    // The server accepts the request but holds back even the reply's head, so the post can end
    // only through its time limit.
    held.holdHead = true;
    silent.setReply("/mstat/report", held);
    LMStatConfig::getInstance()->setStatReportURL(silent.url("/mstat/report"));
    // The callback may run on another thread while this one polls, hence the atomic. -1 means no
    // answer yet, 0 a failure and 1 a delivery.
    std::atomic<int> answer{-1};
    dispatcher().send({"{}"}, [&](bool ok) { answer = ok; });
    // The clock moves only after the request has reached the server, so the wait is measured on a
    // post that is really under way.
    ASSERT_TRUE(clock_.runUntil([&] { return silent.requestCount() == 1; }));
    clock_.advanceBy(9.5);
    // At 9.5 seconds there must be no answer yet. The short limit keeps this check from waiting
    // long for something that should not happen.
    EXPECT_FALSE(clock_.runUntil([&] { return answer != -1; }, 0.2));
    // This brings the total to 10.5 seconds, just past the limit.
    clock_.advanceBy(1);
    ASSERT_TRUE(clock_.runUntil([&] { return answer != -1; }));
    EXPECT_EQ(answer, 0);
    // The reply is let go only after the outcome has been checked, so it cannot have influenced
    // it.
    silent.releaseHeldReplies();
}

TEST_F(LMStatDispatcherTest, OverLongEventsAreRejectedButErrorsAreSent) {
    auto custom = std::make_shared<LMStatCustomEvent>();
    custom->eventID = std::string(5000, 'c');
    std::optional<LMStatDispatcher::Outcome> outcome;
    dispatcher().sendEvent(*custom, [&](LMStatDispatcher::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, LMStatDispatcher::Outcome::Rejected);  // at once, on this thread
    settle();
    EXPECT_TRUE(service_.reports().empty());

    // An error text of the same length is let through. It is a single line, so the cut after 100
    // lines that applies to error texts does not touch it.
    LMStatErrorEvent error;
    error.error = std::string(5000, 'e');
    // Clearing the old value keeps the earlier rejection from being taken for this event's
    // outcome.
    outcome.reset();
    dispatcher().sendEvent(error, [&](LMStatDispatcher::Outcome o) { outcome = o; });
    settle();
    EXPECT_EQ(outcome, LMStatDispatcher::Outcome::Delivered);
    ASSERT_EQ(service_.reports().size(), 1u);
    auto array = NSJSONSerialization::JSONObjectWithData(service_.arrays()[0]);
    ASSERT_TRUE(array && array->isArray() && array->size() == 1);
    // The text arrives whole, not shortened to fit a limit.
    EXPECT_EQ(array->at(0).find("er")->asString(), error.error);

    // A failed status gives Failed and not Rejected: the event was posted, but the service did not
    // take it.
    service_.script({500, "", false, ""});
    dispatcher().sendEvent(error, [&](LMStatDispatcher::Outcome o) { outcome = o; });
    settle();
    EXPECT_EQ(outcome, LMStatDispatcher::Outcome::Failed);
}

TEST_F(LMStatDispatcherTest, PostsGoOneAtATimeInOrder) {
    std::vector<int> answered;
    // All five are handed over without waiting in between, so the dispatcher itself has to keep
    // the order. The index is captured by value because the loop variable changes before the
    // callbacks run.
    for (int i = 0; i < 5; ++i)
        dispatcher().send({"{\"n\":" + std::to_string(i) + "}"},
                          [&answered, i](bool) { answered.push_back(i); });
    settle();
    EXPECT_EQ(answered, (std::vector<int>{0, 1, 2, 3, 4}));
    // Waiting posts are not merged: each call to send keeps an array of its own.
    EXPECT_EQ(service_.arrays(),
              (std::vector<std::string>{R"([{"n":0}])", R"([{"n":1}])", R"([{"n":2}])",
                                        R"([{"n":3}])", R"([{"n":4}])"}));
}

TEST_F(LMStatDispatcherTest, StoredBatchesReachTheServiceOldestFirst) {
    auto store = LMStatStore::getInstance();
    dispatcher();  // connects the store's batches
    // The names and the times rise together, so the oldest event is e0 and the newest e34.
    for (int i = 0; i < 35; ++i) {
        auto event = std::make_shared<LMStatCustomEvent>();
        event->eventID = "e" + std::to_string(i);
        event->ts = 1000 + i;
        store->storeEvent(event, nullptr);
    }
    store->sendCachedEvents(-1);
    // Delivery involves both the store's queue and the dispatcher's. Each round drains one and
    // then the other, and several rounds are needed because work finished on one queue can put new
    // work on the other.
    for (int i = 0; i < 6; ++i) {
        store->taskQueue()->sync([] {});
        settle();
    }
    const auto arrays = service_.arrays();
    // A batch holds at most 30 events here, so 35 events travel as 30 and 5.
    ASSERT_EQ(arrays.size(), 2u);
    auto first = NSJSONSerialization::JSONObjectWithData(arrays[0]);
    auto second = NSJSONSerialization::JSONObjectWithData(arrays[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 30u);
    EXPECT_EQ(second->size(), 5u);
    EXPECT_EQ(first->at(0).find("ei")->asString(), "e0");
    // Position 4 of the second batch is event 30 + 4, the last one stored.
    EXPECT_EQ(second->at(4).find("ei")->asString(), "e34");
    // Delivered events leave the store, so a later send would not repeat them.
    EXPECT_EQ(store->getStoredEventsNum(), 0u);
}

// The local time of the kit's clock in the device's zone (the virtual clock starts at
// 2015-01-01 00:00 UTC; the device is at UTC+8), milliseconds included.
TEST_F(LMStatDispatcherTest, CurrentTimeText) {
    EXPECT_EQ(dispatcher().GetCurTime(), "2015/01/01 08:00:00:000");
    // Forty days lead from 1 January 08:00 to 10 February 08:00, 17 hours more to 11 February
    // 01:00, and 61.047 seconds to 01:01:01:047. The step thus crosses a month, a day and a
    // minute.
    clock_.advanceBy(86400 * 40 + 3600 * 17 + 61.047);
    EXPECT_EQ(dispatcher().GetCurTime(), "2015/02/11 01:01:01:047");
}

TEST_F(LMStatDispatcherTest, SpeedStringGivesOneAddressPerPiece) {
    struct Case {
        const char* text;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        {"host1,80;;host2,8080", {"http://host1:80", "http://host2:8080"}},
        {"", {}},
        {";;", {}},
        {"10.0.0.7", {"http://10.0.0.7"}},
        {"a,1,2;b,3;", {"http://a:1:2", "http://b:3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dispatcher().splitSpeedString(c.text), c.addresses);
    }
}
