// VZSDKStatisticsRecordManager on virtual time, against a fake statistics service on
// loopback HTTPS. Groups: recording (the app's notifications, page views, events and
// the JSON text of each record, the debug lines); statistics off; the upload (the
// request and its signed document, success and failure, one at a time, the time-out,
// the 90-second gate, the 24-hour window, nothing to send); the timer and its period.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/foundation/Gzip.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimer.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/stats/VZSDKStatisticsRecordManager.h"
#include "tests/sdk/vozo/VZSDKStatisticsTestSupport.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TrustedTestChain.h"

namespace {

// Midnight UTC on 1 January 2015, or 1420070400 in Unix seconds, as the expected debug lines and
// upload times below spell out.
constexpr double kManagerStart = VirtualClock::kStartWallTime;
constexpr const char* kStatisticsAppKey = "4719305862";

// The JSON text as a kit value; null when it is no JSON.
Value statisticsJSON(std::string_view text) {
    return NSJSONSerialization::JSONObjectWithData(text).value_or(Value());
}

// MD5 as 32 lower-case hex digits, with OpenSSL, apart from the library's own helper.
std::string statisticsMD5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    // The padding matters: a byte of 10 must become "0a", since the sign picks digits by their
    // position in the 32-digit text.
    for (unsigned int i = 0; i < length; ++i) hex += NSString::format("%02x", digest[i]);
    return hex;
}

// The upload's sign written out from its construction.
std::string statisticsExpectedSign(const std::string& signing) {
    // Keeps the last six of the 32 digits. The closing digit comes from hashing those six plus
    // their first four again, so "123456" would be hashed as "1234561234".
    const std::string last6 = statisticsMD5Hex(signing).substr(26);
    return last6 + statisticsMD5Hex(last6 + last6.substr(0, 4)).back();
}

// Holds a live manager with statistics switched on. The manager works through a recorder that
// stores in the background, so tests call waitForRecorder() or records() before they judge what
// was stored.
class VZSDKStatisticsRecordManagerTest : public VozoStatisticsTest {
protected:
    void SetUp() override {
        VozoStatisticsTest::SetUp();
        // Must come before sharedManager(), which returns null while statistics are off.
        setStatisticsOn(true);
        manager_ = VZSDKStatisticsRecordManager::sharedManager();
        ASSERT_TRUE(manager_);
    }
    void TearDown() override {
        // The recorder may still be storing records when a test ends, so it is drained before the
        // base fixture takes its surroundings away.
        waitForRecorder(manager_);
        VozoStatisticsTest::TearDown();
    }
    std::vector<std::shared_ptr<VZSDKStatisticsRecord>> records() {
        return storedRecords(manager_);
    }
    // The JSON text of the record as an upload writes it, read back as a value.
    static Value uploadedForm(const VZSDKStatisticsRecord& record) {
        // If the record cannot be formatted, the empty text is no JSON, so the result is a null
        // value and the comparison in the test fails.
        return statisticsJSON(
            VZSDKStatisticsRecordManager::uploadFormatForRecord(record).value_or(""));
    }

    std::shared_ptr<VZSDKStatisticsRecordManager> manager_;
};

// The fake statistics service on loopback HTTPS. It keeps each post byte for byte (the
// body as gzip) and answers it with the reply set, holding the answer back while the
// test holds it.
class FakeStatisticsService {
public:
    // The responder counts the arrival first and only then waits for held_ to clear, so a test can
    // see that a post has reached the service while its answer is still held back. The reply is
    // read after the wait, under the lock.
    FakeStatisticsService() : server_(systemTrustedChain()) {
        server_.setResponder([this](const RawHTTPServer::Request&) {
            std::unique_lock lock(lock_);
            ++arrivals_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !held_; });
            return reply_;
        });
    }
    // Lets a responder that is still waiting go before the members, and with them the server, are
    // destroyed.
    ~FakeStatisticsService() { release(); }

    std::string baseURL() const { return server_.url(""); }
    // The whole reply: status line, head and body; cut short, the connection drops.
    void setReply(int status, const std::string& body, size_t sentBytes = std::string::npos) {
        // Content-Length states the full body size even when less is sent. For {"result":"OK"}
        // with sentBytes at 4, the head promises 15 bytes, 4 follow and the connection closes, so
        // the client sees a reply that was cut off.
        const std::string reply = NSString::format(
                                      "HTTP/1.1 %d X\r\nContent-Type: application/json\r\n"
                                      "Content-Length: %zu\r\nConnection: close\r\n\r\n",
                                      status, body.size()) +
                                  body.substr(0, sentBytes);
        std::lock_guard guard(lock_);
        reply_ = reply;
    }
    void hold() {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    void release() {
        {
            // The lock guards the change of held_ and is given up before the notification, so a
            // woken responder can take it at once.
            std::lock_guard guard(lock_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // The posts answered so far.
    std::vector<RawHTTPServer::Request> posts() const { return server_.requests(); }
    // Waits (real time) until count posts have arrived, answered or held.
    bool waitForArrivals(size_t count) {
        std::unique_lock lock(lock_);
        // The limit turns a post that never comes into a false result instead of a hanging test.
        // It is counted in real time because the service runs on real sockets, outside the virtual
        // clock.
        return changed_.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return arrivals_ >= count; });
    }
    // The last post's document, gunzipped and read; null when it is none.
    Value lastDocument() const {
        const auto requests = server_.requests();
        if (requests.empty()) return Value();
        // The limit caps the unpacked document at 1 MiB. A body that cannot be unpacked gives a
        // null value, like a missing post.
        const auto body = Gzip::inflate(Data::fromString(requests.back().body), 1 << 20);
        return body ? statisticsJSON(body->view()) : Value();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    size_t arrivals_ = 0;
    std::string reply_;
    RawHTTPServer server_;  // last: it stops before the state its responder reads
};

// With the fake service as the statistics host, and the app registered.
class VZSDKStatisticsUploadTest : public VZSDKStatisticsRecordManagerTest {
protected:
    void SetUp() override {
        // Calls the grandparent's SetUp on purpose. The direct parent would switch statistics on
        // and create the manager before the fake host and the app key are in place.
        VozoStatisticsTest::SetUp();
        service_.setReply(200, R"({"result":"OK"})");
        VZSDKSettings settings;
        settings.statisticsHost = service_.baseURL();
        // Set before the manager exists, so nothing is sent to another host.
        VZSDKSettings::setOverride(settings);
        ASSERT_TRUE(
            VozovAVA::registerApp(kStatisticsAppKey));  // statistics still off: no start record
        setStatisticsOn(true);
        manager_ = VZSDKStatisticsRecordManager::sharedManager();
        ASSERT_TRUE(manager_);
    }
    void TearDown() override {
        // An upload whose answer is still held could not finish, and the wait on the next line
        // would fail.
        service_.release();
        // The check for a null manager covers a SetUp that failed before it was created.
        EXPECT_TRUE(clock_.runUntil([this] { return !manager_ || !manager_->isUploading(); }));
        VZSDKStatisticsRecordManagerTest::TearDown();
        VZSDKSettings::setOverride(std::nullopt);
    }
    // Lets the recorder store what it was given, starts an upload and runs the main
    // loop until the upload is over.
    void uploadAndWait() {
        // The order matters: an upload reads the stored rows, so a record still waiting in the
        // recorder would be missed.
        waitForRecorder(manager_);
        manager_->forceUpload();
        ASSERT_TRUE(clock_.runUntil([this] { return !manager_->isUploading(); }));
        // Waits for the database work that belongs to the finished upload, so that the tests read
        // the table in its final state.
        waitForStatisticsDatabase();
    }
    std::vector<std::string> storedEvents() {
        std::vector<std::string> events;
        // A record without an event ID shows up as "-", which keeps the number and order of the
        // rows visible in a comparison.
        for (const auto& record : records()) events.push_back(record->eventID.value_or("-"));
        return events;
    }

    FakeStatisticsService service_;
};

}  // namespace

// ---- Recording

TEST_F(VZSDKStatisticsRecordManagerTest, StartAndEndFollowTheAppNotifications) {
    // The test never calls the manager directly: the manager listens for these two notifications
    // itself, from the time the fixture created it.
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(UIApplicationWillEnterForegroundNotification);
    clock_.advanceBy(5);
    center->postNotificationName(UIApplicationDidEnterBackgroundNotification);
    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->recordType, VZSDKStatisticsRecord::AppStart);
    EXPECT_EQ(stored[0]->time.timeIntervalSince1970, kManagerStart);
    EXPECT_EQ(stored[1]->recordType, VZSDKStatisticsRecord::AppEnd);
    EXPECT_EQ(stored[1]->time.timeIntervalSince1970, kManagerStart + 5);
    // A start says only its type and time.
    EXPECT_EQ(uploadedForm(*stored[0]),
              Value::dictionary({{"type", int64_t{0}}, {"time", int64_t{1420070400}}}));
}

// A page view is written only when it ends. Each open page is tracked under its own ID, so "home"
// and "card" can overlap without disturbing each other's times.
TEST_F(VZSDKStatisticsRecordManagerTest, PageViewsMeasureFromTheirLastBegin) {
    manager_->beginLogPageView("home");
    clock_.advanceBy(2);
    // Begun again at +2 s, so the end at +5.75 s gives 3.75 s rather than 5.75 s.
    manager_->beginLogPageView("home");  // replaces the first
    // Begun at +2 s as well and ended at +6.75 s, which gives 4.75 s.
    manager_->beginLogPageView("card");
    clock_.advanceBy(3.75);
    manager_->endLogPageView("home");
    manager_->endLogPageView("settings");  // never begun: nothing
    clock_.advanceBy(1);
    manager_->endLogPageView("card");
    manager_->endLogPageView("card");  // ended already: nothing

    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->pageID, "home");
    // The stored time is that of the begin that counted, not that of the end.
    EXPECT_EQ(stored[0]->time.timeIntervalSince1970, kManagerStart + 2);
    EXPECT_EQ(stored[0]->duration, 3.75);
    EXPECT_EQ(stored[1]->pageID, "card");
    EXPECT_EQ(stored[1]->duration, 4.75);
    // The table keeps the fraction, but the upload carries whole seconds, cut and not rounded:
    // 3.75 goes out as 3.
    EXPECT_EQ(uploadedForm(*stored[0]), Value::dictionary({{"type", int64_t{2}},
                                                           {"time", int64_t{1420070402}},
                                                           {"page_id", "home"},
                                                           {"duration", int64_t{3}}}));
    // The key joins page, event and type with underscores. A missing event ID is spelled "(null)"
    // instead of being dropped, so the parts keep their places.
    EXPECT_EQ(VZSDKStatisticsRecordManager::keyForRecordWithEventID(std::nullopt, "home", 2),
              "home_(null)_2");
}

TEST_F(VZSDKStatisticsRecordManagerTest, EventsKeepTheirUserInfo) {
    // One value each of text, integer and boolean, to check that the kinds survive the trip
    // through the table.
    manager_->event("share", "card",
                    Value::dictionary({{"to", "vozo"}, {"n", int64_t{2}}, {"ok", true}}));
    // An empty dictionary, a missing one, a missing page and an empty page ID must all lead to the
    // field being left out of the uploaded text.
    manager_->event("tap", std::nullopt, Value::emptyDictionary());
    manager_->event("open", "", std::nullopt);
    manager_->beginLogEvent("timed", "card", std::nullopt);  // timed events are not recorded
    manager_->endLogEvent("timed", "card", std::nullopt);

    const auto stored = records();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]->recordType, VZSDKStatisticsRecord::Event);
    EXPECT_EQ(stored[0]->userInfo,
              Value::dictionary({{"to", "vozo"}, {"n", int64_t{2}}, {"ok", true}}));
    // The pairs come in the order of the dictionary read back from the table.
    Value first = uploadedForm(*stored[0]);
    // Collected into a set because the order of the pairs is not fixed.
    std::set<std::string> pairs;
    for (const auto& pair :
         NSString::componentsSeparatedByString(first["extend"].stringValue(), "|"))
        pairs.insert(pair);
    // A boolean is written as a number, so true becomes "ok:1".
    EXPECT_EQ(pairs, (std::set<std::string>{"to:vozo", "n:2", "ok:1"}));
    // With the unordered part checked, the field is blanked so that the rest of the record can be
    // compared exactly.
    first.set("extend", "");
    const Value expectedForms[] = {
        Value::dictionary({{"type", int64_t{3}},
                           {"time", int64_t{1420070400}},
                           {"page_id", "card"},
                           {"event_id", "share"},
                           {"extend", ""}}),
        Value::dictionary(
            {{"type", int64_t{3}}, {"time", int64_t{1420070400}}, {"event_id", "tap"}}),
        Value::dictionary(
            {{"type", int64_t{3}}, {"time", int64_t{1420070400}}, {"event_id", "open"}}),
    };
    EXPECT_EQ(first, expectedForms[0]);
    // Starts at 1 because record 0 was compared above in its blanked form.
    for (size_t i = 1; i < stored.size(); ++i)
        EXPECT_EQ(uploadedForm(*stored[i]), expectedForms[i]) << i;
}

TEST_F(VZSDKStatisticsRecordManagerTest, ExtendJoinsPairsWithoutEscaping) {
    struct Case {
        const char* name;
        std::optional<Value> info;
        const char* extend;
    };
    // A pair is written as key:value, and pairs are joined by a bar. Keys and values go in as they
    // are: "k:1" with "a|b" becomes "k:1:a|b", and an empty value leaves "z:". Neither a missing
    // nor an empty dictionary writes anything.
    const Case cases[] = {
        {.name = "none", .info = std::nullopt, .extend = ""},
        {.name = "empty", .info = Value::emptyDictionary(), .extend = ""},
        {.name = "one pair", .info = Value::dictionary({{"a", "b"}}), .extend = "a:b"},
        {.name = "numbers",
         .info = Value::dictionary({{"n", int64_t{-4}}, {"x", 0.5}}),
         .extend = "n:-4|x:0.5"},
        {.name = "separators kept",
         .info = Value::dictionary({{"k:1", "a|b"}, {"z", ""}}),
         .extend = "k:1:a|b|z:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VZSDKStatisticsRecordManager::uploadFormatForRecordUserInfo(c.info), c.extend);
    }
}

TEST_F(VZSDKStatisticsRecordManagerTest, DebugLinesOnlyWhenEnabled) {
    // The same manager serves both rounds, so the switch has to be read when a line is about to be
    // logged and not once at creation.
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        NSUserDefaults::standardUserDefaults()->setBool(
            enabled, VZSDKStatisticsRecordManager::kDebugLogEnabledKey);
        LogCapture log;
        manager_->startApp();
        manager_->beginLogPageView("home");
        // The log shows the time in whole seconds, so +1.5 s prints as 00:00:01, while the
        // duration keeps its fraction as 1.500000.
        clock_.advanceBy(1.5);
        manager_->endLogPageView("home");
        manager_->event("tap", std::nullopt, Value::dictionary({{"a", "b"}}));
        manager_->endApp();
        waitForRecorder(manager_);
        // The event line stops at the opening quote of the user info, which leaves the printed
        // form of the dictionary out of the comparison.
        const std::vector<std::string> expected = {
            "AppStart atTime:'2015-01-01 00:00:00 +0000'",
            "Begin PageView:'home' atTime:'2015-01-01 00:00:00 +0000'",
            "End PageView:'home', atTime:'2015-01-01 00:00:01 +0000', Duration:'1.500000'",
            "Event:'tap', inPageView:'(null)', atTime:'2015-01-01 00:00:01 +0000', withUserInfo:'",
            "AppEnd atTime:'2015-01-01 00:00:01 +0000'",
        };
        // Comparing with the flag covers both rounds: all five lines must appear when logging is
        // on, and none of them when it is off.
        for (const auto& line : expected) EXPECT_EQ(log.contains(line), enabled) << line;
        clock_.advanceBy(1);  // the next round's records differ in time
    }
}

TEST_F(VZSDKStatisticsRecordManagerTest, OffMeansNothingIsRecordedOrSent) {
    // A working service is set up although no post is expected. Without it, silence could just
    // mean that an upload had nowhere to go.
    FakeStatisticsService service;
    service.setReply(200, R"({"result":"OK"})");
    VZSDKSettings settings;
    settings.statisticsHost = service.baseURL();
    VZSDKSettings::setOverride(settings);
    // One record is stored while statistics are on, so an upload would have something to send.
    // Finding exactly this one at the end shows that nothing was added or removed.
    manager_->event("before", std::nullopt, std::nullopt);
    waitForRecorder(manager_);

    setStatisticsOn(false);
    // The fixture still holds the old manager, so what follows also checks that an existing
    // instance stays quiet.
    EXPECT_FALSE(VZSDKStatisticsRecordManager::sharedManager());
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(UIApplicationWillEnterForegroundNotification);
    center->postNotificationName(UIApplicationDidEnterBackgroundNotification);
    clock_.advanceBy(VZSDKStatisticsRecordManager::kDefaultFrequency * 2);  // two timer periods
    // The condition is never true, so this simply runs the main loop up to its limit and gives a
    // stray upload the chance to show itself.
    clock_.runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(service.posts().empty());
    EXPECT_EQ(records().size(), 1u);
    VZSDKSettings::setOverride(std::nullopt);
}

// ---- Upload

TEST_F(VZSDKStatisticsUploadTest, PostsTheSignedGzipDocument) {
    struct Flavour {
        const char* name;
        std::optional<std::string> aid;
    };
    const Flavour flavours[] = {{.name = "without aid", .aid = std::nullopt},
                                {.name = "with aid", .aid = "01AbCd"}};
    // Counts the expected posts across both flavours, so each round must add exactly one.
    size_t posts = 0;
    for (const Flavour& f : flavours) {
        SCOPED_TRACE(f.name);
        VozovAVA::hooks().vozoAid = [aid = f.aid] { return aid; };
        manager_->startApp();
        manager_->event("share", "card", Value::dictionary({{"to", "vozo"}}));
        manager_->beginLogPageView("home");
        // The page lasts 2.5 s and is uploaded as 2, which is checked further down.
        clock_.advanceBy(2.5);
        manager_->endLogPageView("home");
        uploadAndWait();

        const auto requests = service_.posts();
        ASSERT_EQ(requests.size(), ++posts);
        const auto& request = requests.back();
        // The app key travels in the query as well as inside the document.
        EXPECT_TRUE(
            request.head.starts_with(std::string("POST /2/proxy/sdk/statistic.json?source=") +
                                     kStatisticsAppKey + " HTTP/1.1\r\n"))
            << request.head;
        EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
        EXPECT_EQ(request.header("Content-Encoding"), "gzip");
        ASSERT_TRUE(request.body.starts_with("\x1f\x8b"));  // a gzip member
        const Value document = service_.lastDocument();
        ASSERT_TRUE(document.isDictionary());

        // The clock is read after the upload and must still match the time in the document, so
        // waiting for the upload must not push virtual time into another second. The fraction is
        // cut: 1420070402.5 becomes 1420070402.
        const auto ts = static_cast<int64_t>(clock_.wallTime());
        EXPECT_EQ(document["time"], Value(ts));
        EXPECT_EQ(document["appkey"], Value(kStatisticsAppKey));
        EXPECT_EQ(document["platform"], Value("iOS"));
        EXPECT_EQ(document["packagename"], Value(NSBundle::mainBundle()->bundleIdentifier()));
        EXPECT_EQ(document["key_hash"], Value("5d0e7b39a1c64f28e90b3d7c1a5f8e26"));
        EXPECT_EQ(document["channel"], Value("AppStore"));
        EXPECT_EQ(document["version"],
                  NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
        // The signed text joins the aid if there is one, the app key, a fixed string and the same
        // timestamp that the document carries under "time". A sign made from any other second
        // would not match.
        const std::string tsText = std::to_string(ts);
        const std::string signing =
            f.aid ? *f.aid + kStatisticsAppKey + "kzzoo7830kz0f5b8" + tsText
                  : kStatisticsAppKey + std::string("kzzoo7830kz0f5b8") + tsText;
        EXPECT_EQ(document["sign"], Value(statisticsExpectedSign(signing)));
        // Without an aid the key is missing altogether, not present with an empty value.
        if (f.aid)
            EXPECT_EQ(document["aid"], Value(*f.aid));
        else
            EXPECT_FALSE(document.find("aid"));

        ASSERT_TRUE(document["content"].isArray());
        const auto& content = document["content"].asArray();
        EXPECT_EQ(document["length"], Value(int64_t{3}));
        ASSERT_EQ(content.size(), 3u);
        std::vector<Value> forms;
        for (const Value& text : content) {
            ASSERT_TRUE(text.isString());  // each record is JSON text inside the document
            forms.push_back(statisticsJSON(text.asString()));
        }
        // The records arrive in the order in which they were stored: the start, the event, then
        // the page view, which is written at its end.
        EXPECT_EQ(forms[0]["type"], Value(int64_t{0}));
        EXPECT_EQ(forms[1]["extend"], Value("to:vozo"));
        EXPECT_EQ(forms[2]["duration"], Value(int64_t{2}));
        // A successful upload removes the rows it sent, so the next flavour starts from an empty
        // table.
        EXPECT_TRUE(records().empty());
        clock_.advanceBy(91);  // past the gate for the next flavour
    }
}

TEST_F(VZSDKStatisticsUploadTest, SuccessStoresTheTimeAndDeletesOnlyTheSentRows) {
    service_.hold();
    manager_->event("sent", std::nullopt, std::nullopt);
    // An upload takes only records older than its own start, so the clock has to move before it
    // begins.
    clock_.advanceBy(10);
    const double started = clock_.wallTime();
    waitForRecorder(manager_);
    manager_->forceUpload();
    // Once the post has arrived, its contents are fixed. A record made from here on cannot be part
    // of it.
    ASSERT_TRUE(service_.waitForArrivals(1));

    // While the post is in flight: a new record, and a second upload, which is skipped.
    manager_->event("later", std::nullopt, std::nullopt);
    // The call is dropped rather than queued: just one post has been made when everything is over.
    manager_->forceUpload();
    EXPECT_TRUE(manager_->isUploading());
    service_.release();
    ASSERT_TRUE(clock_.runUntil([this] { return !manager_->isUploading(); }));
    EXPECT_EQ(service_.posts().size(), 1u);
    EXPECT_EQ(VZSDKStatisticsRecordManager::lastUploadSuccessTimestamp(), started);
    // Deleting the whole table on success would lose "later", which the service has never seen.
    EXPECT_EQ(storedEvents(), std::vector<std::string>{"later"});
}

TEST_F(VZSDKStatisticsUploadTest, FailuresKeepEverything) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        size_t sentBytes = std::string::npos;
    };
    // Success takes both a good status and a JSON dictionary whose "result" is the text "OK". Each
    // case breaks one link of that chain; the first has a perfect body and fails on its status
    // alone.
    const Case cases[] = {
        {.name = "failing status", .status = 503, .body = R"({"result":"OK"})"},
        {.name = "error reply", .status = 200, .body = R"({"result":"FAIL","error":"busy"})"},
        {.name = "not JSON", .status = 200, .body = "OK"},
        {.name = "not a dictionary", .status = 200, .body = R"(["OK"])"},
        {.name = "result not text", .status = 200, .body = R"({"result":1})"},
        {.name = "dropped connection", .status = 200, .body = R"({"result":"OK"})", .sentBytes = 4},
    };
    manager_->event("kept", std::nullopt, std::nullopt);
    clock_.advanceBy(1);  // an upload takes records made before its start
    size_t posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.setReply(c.status, c.body, c.sentBytes);
        uploadAndWait();  // no gate after a failure: each goes out at once
        EXPECT_EQ(service_.posts().size(), ++posts);
        // 0 is what is read while no upload has succeeded yet, so a failure must not write a time.
        EXPECT_EQ(VZSDKStatisticsRecordManager::lastUploadSuccessTimestamp(), 0);
        EXPECT_EQ(storedEvents(), std::vector<std::string>{"kept"});
    }
}

TEST_F(VZSDKStatisticsUploadTest, TimesOutAfterTwentySecondsWithoutReply) {
    service_.hold();
    manager_->event("kept", std::nullopt, std::nullopt);
    clock_.advanceBy(1);
    manager_->forceUpload();
    // The clock may only be moved once the request is under way, so that the time-out being
    // measured is that of a waiting post.
    ASSERT_TRUE(service_.waitForArrivals(1));
    // 19.5 s is still inside the limit; one more second makes 20.5 s and passes it.
    clock_.advanceBy(19.5);
    EXPECT_TRUE(manager_->isUploading());
    clock_.advanceBy(1);
    ASSERT_TRUE(clock_.runUntil([this] { return !manager_->isUploading(); }));
    EXPECT_EQ(VZSDKStatisticsRecordManager::lastUploadSuccessTimestamp(), 0);
    EXPECT_EQ(storedEvents(), std::vector<std::string>{"kept"});
}

TEST_F(VZSDKStatisticsUploadTest, GateOpensStrictlyAfterNinetySeconds) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    manager_->event("kept", std::nullopt, std::nullopt);
    clock_.advanceBy(1);
    {
        // The capture lives only in this block, around the refused attempt.
        LogCapture log;
        waitForRecorder(manager_);
        // The last success is written straight into the defaults, which sets the gap exactly. At
        // 90.0 s the gate is still shut.
        defaults->setDouble(clock_.wallTime() - 90.0,
                            VZSDKStatisticsRecordManager::kLastUploadSuccessTimestampKey);
        manager_->forceUpload();
        // The refusal happens within the call itself, so no waiting is needed before checking.
        EXPECT_FALSE(manager_->isUploading());
        EXPECT_TRUE(log.contains(VZSDKStatisticsRecordManager::kUploadGateMessage));
    }
    // One millisecond more than 90 s is enough to open the gate.
    defaults->setDouble(clock_.wallTime() - 90.001,
                        VZSDKStatisticsRecordManager::kLastUploadSuccessTimestampKey);
    uploadAndWait();
    EXPECT_EQ(service_.posts().size(), 1u);
    EXPECT_EQ(VZSDKStatisticsRecordManager::lastUploadSuccessTimestamp(), clock_.wallTime());
}

TEST_F(VZSDKStatisticsUploadTest, SendsOnlyTheLastDayAndNothingWhenThereIsNothing) {
    // With no rows there is no post. The success time stays at 0 too, so the gate does not stand
    // in the way of the second upload.
    uploadAndWait();
    EXPECT_TRUE(service_.posts().empty());
    EXPECT_EQ(VZSDKStatisticsRecordManager::lastUploadSuccessTimestamp(), 0);

    const double now = clock_.wallTime();
    auto store = recordStore();
    // The window runs from 86400 s before the upload, included, up to its start, excluded. So
    // 86400.5 s ago falls out, exactly 86400 s ago stays in, and a record of this very moment
    // waits for a later upload.
    store->addObject(statisticsRecordAt(now - 86400.5, "too old"));
    store->addObject(statisticsRecordAt(now - 86400, "a day old"));
    store->addObject(statisticsRecordAt(now - 1, "recent"));
    store->addObject(statisticsRecordAt(now, "now"));  // the window's end is left out
    uploadAndWait();
    std::vector<std::string> sent;
    const Value document = service_.lastDocument();
    for (const Value& text : document["content"].asArray())
        sent.push_back(statisticsJSON(text.asString())["event_id"].asString());
    EXPECT_EQ(sent, (std::vector<std::string>{"a day old", "recent"}));
    // Rows outside the window are not sent and not deleted either, even the one that is already
    // too old.
    EXPECT_EQ(storedEvents(), (std::vector<std::string>{"too old", "now"}));
}

// ---- Timer

TEST_F(VZSDKStatisticsRecordManagerTest, TimerPeriodKeepsToItsBounds) {
    struct Case {
        const char* name;
        std::optional<double> stored;
        double period;
    };
    // Periods from 30 to 28800 seconds are accepted, both ends included. A value outside is not
    // pulled to the nearest bound but replaced by the default: 29.9 and 28800.5 both give 180.
    const Case cases[] = {
        {.name = "absent", .stored = std::nullopt, .period = 180},
        {.name = "just below", .stored = 29.9, .period = 180},
        {.name = "lowest", .stored = 30, .period = 30},
        {.name = "highest", .stored = 28800, .period = 28800},
        {.name = "just above", .stored = 28800.5, .period = 180},
    };
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults->setDouble(*c.stored, VZSDKStatisticsRecordManager::kFrequencyKey);
        else
            defaults->removeObjectForKey(VZSDKStatisticsRecordManager::kFrequencyKey);
        // This tells the manager that the stored period has changed; the running timer is then
        // expected to have the new interval.
        NSNotificationCenter::defaultCenter()->postNotificationName(
            VZSDKStatisticsRecordManager::kFrequencyDidChangeNotification);
        EXPECT_EQ(VZSDKStatisticsRecordManager::uploadFrequency(), c.period);
        ASSERT_TRUE(manager_->uploadTimer());
        EXPECT_TRUE(manager_->uploadTimer()->isValid());
        EXPECT_EQ(manager_->uploadTimer()->timeInterval(), c.period);
    }
}

TEST_F(VZSDKStatisticsUploadTest, TimerUploadsEveryPeriod) {
    // The period of 100 s is longer than the 90-second gate. The second tick comes 100 s after the
    // first success and so is let through.
    NSUserDefaults::standardUserDefaults()->setDouble(100,
                                                      VZSDKStatisticsRecordManager::kFrequencyKey);
    // The timer was made with the earlier period when the manager was created, so it has to be
    // rebuilt to pick up the new one.
    manager_->resetTimer();
    manager_->event("first", std::nullopt, std::nullopt);
    waitForRecorder(manager_);
    // One second short of the period nothing may have been sent; the step to 100 s sets the timer
    // off.
    clock_.advanceBy(99);
    EXPECT_TRUE(service_.posts().empty());
    clock_.advanceBy(1);
    // Both conditions are needed: the service can have counted the post before the manager has
    // dealt with the reply.
    ASSERT_TRUE(clock_.runUntil(
        [this] { return service_.posts().size() == 1 && !manager_->isUploading(); }));
    manager_->event("second", std::nullopt, std::nullopt);
    waitForRecorder(manager_);
    clock_.advanceBy(100);
    ASSERT_TRUE(clock_.runUntil(
        [this] { return service_.posts().size() == 2 && !manager_->isUploading(); }));
    // Both records were sent and removed, each by a tick of the timer, since the test never calls
    // forceUpload().
    EXPECT_TRUE(records().empty());
}
