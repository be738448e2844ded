// Groups: the request forms (GET query, multipart bodies byte for byte, unsafe field
// names and boundaries in values); the errors of the client; post replies; the stored
// thread (load, merge, saves, photos, older storage); hostile ids from replies.
#include <filesystem>
#include <thread>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/urlloading/NSURLError.h"
#include "sdk/feedback/FDDataManager.h"
#include "sdk/feedback/FDFeedbackItem.h"
#include "sdk/feedback/FDUtil.h"
#include "tests/sdk/feedback/FeedbackServiceTesting.h"

namespace {

std::shared_ptr<UIImage> plainImage(size_t width, size_t height) {
    // Four bytes a pixel, all 0x80, which is an even mid grey; with SkipFirst the first byte of
    // each pixel is ignored. A 4000 x 3000 photo takes 48,000,000 bytes.
    std::vector<uint8_t> pixels(width * height * 4, 0x80);
    return UIImage::imageWithCGImage(
        CGImage::createWithPixels(width, height, pixels, kCGImageAlphaNoneSkipFirst));
}

// The id is repeated in the content, so a failed comparison shows which item it was.
Value userItem(const std::string& replyId, int64_t createdAt, bool failed = false) {
    return Value::dictionary({{"type", "user_reply"},
                              {"reply_id", replyId},
                              {"created_at", createdAt},
                              {"is_failed", failed},
                              {"content", "hello " + replyId}});
}

// Carries more fields than the stored thread keeps, such as "appkey" and "parent", so MergeRules
// can see them dropped.
Value devReply(const std::string& replyId, std::optional<int64_t> createdAt) {
    Value r = Value::dictionary({{"type", "dev_reply"},
                                 {"reply_id", replyId},
                                 {"content", "answer"},
                                 {"appkey", "k"},
                                 {"datetime", "x"},
                                 {"feedback_id", "C1"},
                                 {"parent", "p"},
                                 {"updated_at", 1}});
    // Without a time the key is missing altogether, not null or 0. The merge has to place such a
    // reply by a rule of its own.
    if (createdAt) r.set("created_at", *createdAt);
    return r;
}

// The manager data_, the fake service_, the device_ and the clock_ all come from the base fixture,
// as do record() and waitFor().
class FDDataManagerTest : public FeedbackServiceTest {};

}  // namespace

TEST_F(FDDataManagerTest, GetCarriesTheBaseFormInItsQueryAndNoBody) {
    data_->setAppKey("0123456789abcdef01234567");
    data_->setUid("u7");
    data_->setFeedbackId("C42");
    Outcome outcome;
    data_->fetchFeedbackReply(record(outcome));
    // The outcome arrives through a block after the call has returned, so nothing about the
    // request may be read before this wait ends.
    waitFor(outcome);
    ASSERT_EQ(service_.requests().size(), 1u);
    const auto seen = service_.requests()[0];
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/api/v2/feedback/reply/show");
    EXPECT_EQ(seen.body, "");
    auto fields = FakeFeedbackService::queryFields(seen.query);
    // Only the length of this id is fixed, so it is checked and then taken out. The rest can then
    // be compared as a whole map, where an extra or a missing field fails.
    EXPECT_EQ(fields["oid"].size(), 40u);
    fields.erase("oid");
    EXPECT_EQ(fields, (std::map<std::string, std::string>{
                          {"appkey", "0123456789abcdef01234567"},
                          {"os", "iOS"},
                          {"sdk_version", "2.3.1"},
                          {"sdk_type", "iphone"},
                          {"protocol_version", "2.0"},
                          {"app_version", FDUtil::appVersionString()},
                          {"app_version_ext", FDUtil::appShortVersionString()},
                          {"device_model", "iPhone7,2"},
                          {"mac", "02:00:00:00:00:00"},
                          {"uid", "u7"},
                          {"feedback_id", "C42"}}));
}

TEST_F(FDDataManagerTest, MultipartBodiesAreExact) {
    // The voice part depends on a registered Opus codec. The WAV text written below has 14 bytes,
    // the number in the "OPUS14" expected of the codec.
    FDVoiceCodecs::registerCodec(FDVoiceCodecs::kOpus, std::make_shared<StandInVoiceCodec>());
    ASSERT_TRUE(data_->saveImage(plainImage(4, 2), "P1", false));
    // The stored bytes are read back instead of encoding the picture again, so the expected body
    // holds exactly what the manager keeps for P1.
    const Data jpeg = *data_->imageDataWithName("P1");
    FDDataManager::confirmDirectory(FDDataManager::recordingsDirectory());
    // The file is named after the reply id in the form. A voice part is only written when the two
    // agree.
    const std::string wav = FDDataManager::recordingsDirectory() + "/RV1.wav";
    ASSERT_TRUE(writeToFile(Data::fromString("RIFF-wav-bytes"), wav, false));

    // One value of each kind, in a chosen order: the body must list its parts in the order of
    // these keys. "pic_id" and "audio" are not sent as text but turned into file parts.
    const Value form = Value::dictionary({{"content", "hi\r\nthere"},
                                          {"created_at", int64_t(1420070400123)},
                                          {"is_failed", false},
                                          {"audio_length", 1.5},
                                          {"remark", Value::dictionary({{"a", 1}})},
                                          {"pic_id", "P1"},
                                          {"reply_id", "RV1"},
                                          {"audio", wav},
                                          {"list", Value::array({1})}});
    // The boundary goes in as a proposal and may come back changed, which is why it is passed by
    // pointer. Nothing in this form contains it, so it must return as it was.
    std::string boundary = FDDataManager::kBoundary;
    const auto body = data_->parseDictionaryData(form, &boundary, nullptr);
    ASSERT_TRUE(body);
    EXPECT_EQ(boundary, "0xKhTmLbOuNdArY");
    auto part = [](const std::string& name, const std::string& value) {
        return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
    };
    // The line break before the dashes belongs to the delimiter and not to the value. The first
    // delimiter of a body has none.
    const std::string sep = "\r\n--0xKhTmLbOuNdArY\r\n";
    // Shows how each kind is written: false as "0", a dictionary as indented JSON, a list as an
    // empty value. The closing delimiter has two more dashes.
    const std::string expected =
        "--0xKhTmLbOuNdArY\r\n" + part("content", "hi\r\nthere") + sep +
        part("created_at", "1420070400123") + sep + part("is_failed", "0") + sep +
        part("audio_length", "1.5") + sep + part("remark", "{\n  \"a\" : 1\n}") + sep +
        "Content-Disposition: form-data; name=\"pic\"; filename=\"temp.jpeg\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        jpeg.toString() + sep + part("reply_id", "RV1") + sep +
        "Content-Disposition: form-data; name=\"voice\"; filename=\"temp.opus\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\nOPUS14" +
        sep + part("list", "") + "\r\n--0xKhTmLbOuNdArY--\r\n";
    EXPECT_EQ(body->toString(), expected);

    // A missing photo, or a voice file that is not the recordings folder's file of the
    // item's own reply id, gives no part.
    for (const Value& hostile :
         {Value::dictionary({{"pic_id", "missing"}}),
          Value::dictionary({{"pic_id", "../fb_base.plist"}}),
          Value::dictionary({{"reply_id", "RV2"}, {"audio", wav}}),
          Value::dictionary({{"reply_id", "RV1"}, {"audio", "/etc/passwd"}})}) {
        // Set afresh for each form, since the call may have replaced it.
        boundary = FDDataManager::kBoundary;
        const auto other = data_->parseDictionaryData(hostile, &boundary, nullptr);
        ASSERT_TRUE(other);
        // Only file parts carry a file name, so its absence shows that no photo or voice bytes
        // went in. The body itself is still made; the other fields are not lost.
        EXPECT_EQ(other->toString().find("filename="), std::string::npos) << hostile.description();
    }
}

// The plain synchronous exchange, here from the main thread: the method and the bytes as
// given (no form, no Content-Type of its own, so the loader's default for a body), and the
// reply's body or the failure handed to the block on the calling thread before the call
// returns.
TEST_F(FDDataManagerTest, SynchronousRequestSendsTheBytesAsTheyAre) {
    service_.reply("/raw", R"({"status":201})");
    // Starts as not called, so a block that never ran can be told from one that got neither data
    // nor error.
    struct Result {
        bool called = false;
        std::optional<Data> data;
        std::optional<NSError> error;
        std::thread::id thread;
    };
    // The block writes to a local by reference. That works only because the exchange calls it
    // before returning, which is the very promise under test.
    auto send = [](const std::string& url, const std::string& method,
                   const std::optional<Data>& body) {
        Result result;
        FDDataManager::synchronousRequestData(
            url, method, body, [&result](std::optional<Data> data, std::optional<NSError> error) {
                result = {true, std::move(data), std::move(error), std::this_thread::get_id()};
            });
        return result;
    };
    // The bytes contain "&", "=" and a line break, characters that any form encoding on the way
    // would change.
    Result posted = send(service_.server().url("/raw"), "POST", Data::fromString("a=1&b=\r\n"));
    ASSERT_TRUE(posted.called);
    EXPECT_EQ(posted.thread, std::this_thread::get_id());
    EXPECT_FALSE(posted.error);
    EXPECT_EQ(posted.data, Data::fromString(R"({"status":201})"));
    const auto seen = service_.requestsTo("/raw");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].query, "");
    EXPECT_EQ(seen[0].body, "a=1&b=\r\n");
    EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");  // the loader's default

    Result fetched = send(service_.server().url("/raw"), "GET", std::nullopt);
    EXPECT_EQ(fetched.data, Data::fromString(R"({"status":201})"));
    EXPECT_EQ(service_.requestsTo("/raw").back().method, "GET");

    // A text that is no URL must still reach the block, with an error and no data. A caller
    // waiting for the block would otherwise learn nothing.
    Result bad = send("::not a url", "POST", std::nullopt);
    ASSERT_TRUE(bad.called);
    EXPECT_FALSE(bad.data);
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->domain, NSURLErrorDomain);

    // ULog writes nothing, whatever the log switch says.
    FDFeedback::setLogEnabled(true);
    LogCapture log;
    FDDataManager::ULog("%s %d", "uid", 7);
    // The switch is set through a static call, so it is turned off again to keep later tests from
    // running with the log on.
    FDFeedback::setLogEnabled(false);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FDDataManagerTest, UnsafeNamesFailAndBoundariesInValuesAreReplaced) {
    // Each of these would end the quoted name or its header line early, and the rest of the name
    // would be read as header text.
    for (const char* name : {"a\rb", "a\nb", "a\"b"}) {
        std::string boundary = FDDataManager::kBoundary;
        NSError error;
        EXPECT_FALSE(
            data_->parseDictionaryData(Value::dictionary({{name, "x"}}), &boundary, &error))
            << name;
        EXPECT_EQ(error.domain, "FedoFeedback");
        EXPECT_EQ(error.code, 1000);
    }
    // Every value is checked as it is written: text, a dictionary written as JSON, and
    // the voice part's bytes.
    class BoundaryVoiceCodec : public FDVoiceCodec {
    public:
        bool isAudioEnabled() override { return true; }
        std::optional<Data> wavToOpus(const Data&) override {
            return Data::fromString("\r\n--0xKhTmLbOuNdArY--");
        }
    };
    FDDataManager::confirmDirectory(FDDataManager::recordingsDirectory());
    // The codec is only asked when the file exists under the item's own id, so RB1.wav is written
    // although its content does not matter.
    const std::string wav = FDDataManager::recordingsDirectory() + "/RB1.wav";
    ASSERT_TRUE(writeToFile(Data::fromString("RIFF"), wav, false));
    FDVoiceCodecs::registerCodec(FDVoiceCodecs::kOpus, std::make_shared<BoundaryVoiceCodec>());
    struct Case {
        const char* name;
        Value form;
    };
    const Case cases[] = {
        {"text", Value::dictionary({{"content", "x\r\n--0xKhTmLbOuNdArY--\r\n"}})},
        {"dictionary",
         Value::dictionary({{"remark", Value::dictionary({{"note", "--0xKhTmLbOuNdArY"}})}})},
        {"voice", Value::dictionary({{"reply_id", "RB1"}, {"audio", wav}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with the standard boundary. One already replaced in the case before
        // would no longer clash with the values.
        std::string boundary = FDDataManager::kBoundary;
        const auto body = data_->parseDictionaryData(c.form, &boundary, nullptr);
        ASSERT_TRUE(body);
        // The count below is about the new boundary, so the case ends here if it was not replaced.
        ASSERT_NE(boundary, "0xKhTmLbOuNdArY");
        EXPECT_TRUE(boundary.starts_with("0xKhTmLbOuNdArY-"));
        const std::string text = body->toString();
        EXPECT_TRUE(text.starts_with("--" + boundary + "\r\n"));
        EXPECT_TRUE(text.ends_with("\r\n--" + boundary + "--\r\n"));
        // The boundary occurs only as the delimiters of the body's parts.
        size_t delimiters = 0;
        // Looks for the bare boundary without its dashes and moves on by one character each time,
        // so one hidden inside a value or overlapping another is counted too.
        for (size_t at = text.find(boundary); at != std::string::npos;
             at = text.find(boundary, at + 1))
            ++delimiters;
        // Each field opens with one delimiter and one more closes the body. The text case has 1
        // field and so 2 delimiters; the voice case has 2 fields and 3.
        EXPECT_EQ(delimiters, c.form.asDictionary().size() + 1);
    }
    // Codecs are registered through a static call, so this one is replaced to keep it out of later
    // tests.
    FDVoiceCodecs::registerCodec(FDVoiceCodecs::kOpus, nullptr);

    // Sent, the boundary is named in the request's Content-Type.
    data_->setAppKey("k");
    data_->setUid("u");
    // One item is in the thread and no feedback id is set, and the post goes to "feedback/new". In
    // ClientErrors, where the id is C9, it goes to "reply/new".
    data_->mutableTopicAndReplies().push_back(userItem("C1", 1));
    Outcome outcome;
    data_->postFeedbackReply(Value::dictionary({{"content", "--0xKhTmLbOuNdArY"}}),
                             record(outcome));
    waitFor(outcome);
    const auto seen = service_.requestsTo("/api/v2/feedback/new");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contentType.starts_with(
        "multipart/form-data; charset=utf-8; boundary=0xKhTmLbOuNdArY-"))
        << seen[0].contentType;

    // A field name that cannot be written fails the post and marks the item.
    Outcome refused;
    data_->postFeedbackReply(Value::dictionary({{"bad\"name", "x"}}), record(refused));
    waitFor(refused);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, 1000);
    // The form names no reply id, so the mark falls on the thread's last item.
    EXPECT_TRUE(data_->topicAndReplies().back()["is_failed"].boolValue());
}

TEST_F(FDDataManagerTest, ClientErrors) {
    data_->mutableTopicAndReplies().push_back(userItem("C1", 1));
    // No app key: the uid check fails, so the post fails with 100001 and marks the item.
    Outcome post;
    data_->postFeedbackReply(Value::dictionary({{"content", "x"}}), record(post));
    waitFor(post);
    ASSERT_TRUE(post.error);
    EXPECT_EQ(post.error->domain, "FDFeedback");
    EXPECT_EQ(post.error->code, 100001);
    EXPECT_EQ(post.error->stringForKey("description"), "Network error, uid is nil");
    EXPECT_TRUE(data_->topicAndReplies().back()["is_failed"].boolValue());
    // The missing key is noticed on the device: neither a uid request nor the post itself reached
    // the service.
    EXPECT_TRUE(service_.requests().empty());

    Outcome fetch;
    data_->fetchFeedbackReply(record(fetch));
    waitFor(fetch);
    // The feedback id is checked before the app key. Both are missing here, and the error speaks
    // of the id.
    EXPECT_EQ(fetch.error->code, 1000);
    EXPECT_EQ(fetch.error->stringForKey("description"), "no feedback id found, ignored");
    data_->setFeedbackId("C9");
    // The outcome is emptied before each new call; otherwise the wait could end at once on the
    // last result.
    fetch = {};
    data_->fetchFeedbackReply(record(fetch));
    waitFor(fetch);
    EXPECT_EQ(fetch.error->domain, "FedoFeedback");
    EXPECT_EQ(fetch.error->code, -1);
    EXPECT_EQ(fetch.error->stringForKey("description"), "app key is nil");

    data_->setAppKey("k");
    // The refusal stands in the JSON body, whose "status" becomes the error's code and whose
    // "error_msg" is kept as a value under its own name.
    service_.reply("/api/v2/feedback/reply/show", "{\"status\":500,\"error_msg\":\"down\"}");
    fetch = {};
    data_->fetchFeedbackReply(record(fetch));
    waitFor(fetch);
    EXPECT_EQ(fetch.error->domain, "FedoFeedback");
    EXPECT_EQ(fetch.error->code, 500);
    ASSERT_TRUE(fetch.error->objectForKey<Value>("error_msg"));
    EXPECT_EQ(*fetch.error->objectForKey<Value>("error_msg"), Value("down"));

    // The uid request refused, or answered without a uid.
    service_.reply("/api/v2/user/getuid", "{\"status\":403,\"error_msg\":\"banned\"}");
    bool ok = true;
    std::optional<NSError> checkError;
    std::atomic<bool> checked{false};
    // The flag is stored last, after the answer and the error. A wait that sees it true can
    // therefore read both, even if the block ran on another thread.
    data_->checkUidOnThread(
        [&](bool o, std::optional<NSError> e) { ok = o, checkError = e, checked = true; });
    ASSERT_TRUE(waitFor([&] { return checked.load(); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(checkError->domain, "FDFeedback");
    EXPECT_EQ(checkError->code, 403);
    EXPECT_EQ(checkError->stringForKey("description"), "banned");
    // A status of 200 is not enough. Without a uid in "data" the check ends with the same code,
    // 100001, as a missing app key.
    service_.reply("/api/v2/user/getuid", "{\"status\":200,\"data\":{}}");
    // The flag is still true from the first check and would let the next wait pass before the new
    // answer is in.
    checked = false;
    data_->checkUidOnThread(
        [&](bool o, std::optional<NSError> e) { ok = o, checkError = e, checked = true; });
    ASSERT_TRUE(waitFor([&] { return checked.load(); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(checkError->code, 100001);

    // A post answered by no JSON object counts as no reply.
    data_->setUid("u");
    // Valid JSON, but a list. It is treated like an empty answer and gives code 1000, not a
    // status.
    service_.reply("/api/v2/feedback/reply/new", "[1,2]");
    post = {};
    data_->postFeedbackReply(Value::dictionary({{"content", "x"}}), record(post));
    waitFor(post);
    EXPECT_EQ(post.error->code, 1000);
    EXPECT_EQ(post.error->stringForKey("description"), "response Data is nil");
}

TEST_F(FDDataManagerTest, AFailedPostMarksItsOwnItemEvenWhenRepliesSortedAfterIt) {
    // A developer reply merged while the post was in flight sorts after the posted item.
    data_->mutableTopicAndReplies() = {userItem("R5", 10), userItem("R6", 20), devReply("D7", 30)};
    // No app key or uid is set, so both posts fail at the uid check. R5 is the first item of the
    // thread, and R9 is not in it.
    for (const char* posted : {"R5", "R9"}) {  // its own item; an item that has left the thread
        Outcome post;
        data_->postFeedbackReply(Value::dictionary({{"content", "x"}, {"reply_id", posted}}),
                                 record(post));
        waitFor(post);
        ASSERT_TRUE(post.error);
    }
    std::vector<bool> failed;
    for (const Value& item : data_->topicAndReplies())
        failed.push_back(item["is_failed"].boolValue());
    // R5 alone is marked. Had the mark gone to the last item, as it does for a form without a
    // reply id, D7 would be true; the post for R9 must mark nothing.
    EXPECT_EQ(failed, (std::vector<bool>{true, false, false}));
}

TEST_F(FDDataManagerTest, PostRepliesUpdateTheirItems) {
    // Held by reference, so the checks below see the manager's own list after each reply has
    // changed it.
    auto& thread = data_->mutableTopicAndReplies();
    thread = {userItem("RA", 10), userItem("RB", 20, true), userItem("CZ", 30, true)};
    NSError error;
    // "C": the thread's id, and the last item.
    EXPECT_TRUE(data_->parseFeedbackPostResult(
        Value::dictionary(
            {{"status", 200},
             {"data", Value::dictionary({{"feedback_id", "CZ"}, {"created_at", 99}})}}),
        &error));
    EXPECT_EQ(data_->feedbackId(), "CZ");
    EXPECT_EQ(thread.back()["created_at"], Value(99));
    EXPECT_FALSE(thread.back()["is_failed"].boolValue());
    // Another id: the item with that reply id, moved to the end.
    EXPECT_TRUE(data_->parseFeedbackPostResult(
        Value::dictionary(
            {{"status", 200},
             {"data", Value::dictionary({{"feedback_id", "RA"}, {"created_at", 100}})}}),
        &error));
    EXPECT_EQ(thread.back()["reply_id"], Value("RA"));
    EXPECT_EQ(thread.back()["created_at"], Value(100));
    // No time: the item stays as it is.
    EXPECT_TRUE(data_->parseFeedbackPostResult(
        Value::dictionary({{"status", 200}, {"data", Value::dictionary({{"feedback_id", "RB"}})}}),
        &error));
    EXPECT_EQ(thread[0]["reply_id"], Value("RB"));
    EXPECT_TRUE(thread[0]["is_failed"].boolValue());
    // The service's own status is handed back through the error. The call returns false without
    // needing any "data".
    EXPECT_FALSE(data_->parseFeedbackPostResult(Value::dictionary({{"status", 400}}), &error));
    EXPECT_EQ(error.code, 400);
}

TEST_F(FDDataManagerTest, MergeRules) {
    data_->setAppKey("k");
    data_->setFeedbackId("C1");
    // R2 is the newest at 7000 but failed, so the server has not confirmed its time. The fetch
    // must ask from C1's 5000, or replies between the two would be missed.
    data_->mutableTopicAndReplies() = {userItem("C1", 5000), userItem("R2", 7000, true)};
    // Five entries, of which two may be kept: D1 and D0. The user's own R3, the second D1 and the
    // entry without an id must all be left out.
    service_.replyJSON(
        "/api/v2/feedback/reply/show",
        Value::dictionary(
            {{"status", 200},
             {"data", Value::dictionary({{"result", Value::array({
                                                        devReply("D1", 6000),
                                                        devReply("D0", std::nullopt),
                                                        userItem("R3", 1),
                                                        devReply("D1", 6500),
                                                        Value::dictionary({{"type", "dev_reply"},
                                                                           {"content", "no id"}}),
                                                    })}})}}));
    Outcome fetch;
    data_->fetchFeedbackReply(record(fetch));
    waitFor(fetch);
    EXPECT_FALSE(fetch.error);
    // The newest item that did not fail gives the starting time.
    EXPECT_EQ(FakeFeedbackService::queryFields(service_.requests().back().query)["updated_at"],
              "5000");
    // Items are sorted by time: none for D0, then 5000, 6000 and 7000. The failed R2 keeps its
    // place by its time.
    std::vector<std::string> order;
    for (const Value& item : data_->topicAndReplies())
        order.push_back(item["reply_id"].stringValue());
    EXPECT_EQ(order, (std::vector<std::string>{"D0", "C1", "D1", "R2"}));  // no time first
    ASSERT_EQ(data_->theNewReplies().size(), 2u);
    // The new replies stay in the order of the answer, so D1 comes first here although D0 leads
    // the thread.
    const Value& kept = data_->theNewReplies()[0];
    // The first D1 wins with 6000, and the later 6500 is ignored. Only four of the reply's fields
    // are kept, and "is_failed" is added as false.
    EXPECT_EQ(kept, Value::dictionary({{"type", "dev_reply"},
                                       {"reply_id", "D1"},
                                       {"content", "answer"},
                                       {"created_at", 6000},
                                       {"is_failed", false}}));
    const auto stamp = data_->getDataForKey("fdlasttimeget");
    ASSERT_TRUE(stamp);
    // The stamp is in milliseconds. It can be compared exactly because the fixture's clock moves
    // only when the test moves it.
    EXPECT_EQ(stamp->integerValue(), int64_t(NSDate::date().timeIntervalSince1970 * 1000));

    // Nothing new: the list empties and the stamp stays.
    clock_.advanceBy(60);
    fetch = {};
    data_->fetchFeedbackReply(record(fetch));
    waitFor(fetch);
    EXPECT_TRUE(data_->theNewReplies().empty());
    EXPECT_EQ(data_->getDataForKey("fdlasttimeget"), stamp);
    // Once a stamp exists it takes the place of the newest item's time as the starting point of
    // the next fetch.
    EXPECT_EQ(FakeFeedbackService::queryFields(service_.requests().back().query)["updated_at"],
              std::to_string(stamp->integerValue()));
    EXPECT_EQ(data_->topicAndReplies().size(), 4u);

    // All of it was saved, and loads again.
    data_->waitForSaves();
    device_.restart();
    // The restart gives a new shared manager that reads the files, while data_ still holds the old
    // one. Comparing the two threads shows that nothing was lost on disk.
    auto again = FDDataManager::sharedInstance();
    EXPECT_EQ(again->topicAndReplies(), data_->topicAndReplies());
}

TEST_F(FDDataManagerTest, LoadDropsDuplicatesAndSavesKeepWhatTheyDoNotSet) {
    FDDataManager::confirmDirectory(FDDataManager::fedoRootDirectory());
    Value noId = userItem("x", 3);
    // The key is removed, not emptied. Items without an id cannot be told apart, so the duplicate
    // check has to let them through.
    noId.mutableDictionary().remove("reply_id");
    ASSERT_TRUE(writeToFile(
        Value::dictionary({{"topicAndReplies", Value::array({userItem("A", 1), userItem("A", 2),
                                                             noId, userItem("B", 4)})}}),
        FDDataManager::feedbackContentPath(), true));
    ASSERT_TRUE(writeToFile(Value::dictionary({{"uid", "stored-uid"}, {"feedback_id", "C1"}}),
                            FDDataManager::feedbackBaseInfoPath(), true));
    // The manager reads its files when it is made, so the files are written first and a new one is
    // fetched after the restart.
    device_.restart();
    data_ = FDDataManager::sharedInstance();
    // Four items become three: the second A is dropped and the first, with time 1, stays.
    ASSERT_EQ(data_->topicAndReplies().size(), 3u);
    EXPECT_EQ(data_->topicAndReplies()[0]["created_at"], Value(1));
    EXPECT_FALSE(data_->topicAndReplies()[1].find("reply_id"));  // kept
    EXPECT_EQ(data_->uid(), "stored-uid");

    // A base save without a uid keeps the file's.
    data_->setUid(std::nullopt);
    data_->setUuid("U-1");
    data_->saveFeedbackBaseInfo();
    data_->waitForSaves();
    const auto base = dictionaryWithContentsOfFile(FDDataManager::feedbackBaseInfoPath());
    EXPECT_EQ((*base)["uid"], Value("stored-uid"));
    EXPECT_EQ((*base)["uuid"], Value("U-1"));

    // A save that cannot be written leaves the file as it was.
    const auto before = dataWithContentsOfFile(FDDataManager::feedbackContentPath());
    // A null has no form in a property list, so one such item makes the whole thread impossible to
    // write.
    data_->mutableTopicAndReplies().push_back(
        Value::dictionary({{"reply_id", "N"}, {"bad", Value()}}));
    data_->saveFeedbackContent();
    data_->waitForSaves();
    // Compares the raw bytes, so a file that was emptied or half written would fail as well as one
    // with other content.
    EXPECT_EQ(dataWithContentsOfFile(FDDataManager::feedbackContentPath()), before);
}

TEST_F(FDDataManagerTest, PhotosAreStoredUprightWithinTheScreenWithThumbnails) {
    ASSERT_TRUE(DeviceFacts::update(
        [](DeviceFacts& f) { f.screenWidth = 320, f.screenHeight = 568, f.screenScale = 1; }));
    // The screen's size has changed, so the shared objects are dropped and the manager is fetched
    // again to work with the new facts.
    DeviceFolder::resetSharedInstances();
    data_ = FDDataManager::sharedInstance();
    std::string bigId, smallId;
    data_->handleImageData(plainImage(4000, 3000), [&](std::string id) { bigId = id; });
    data_->handleImageData(plainImage(300, 200), [&](std::string id) { smallId = id; });
    // The ids are handed over when each photo has been stored, so both must be there before any
    // photo is read.
    ASSERT_TRUE(waitFor([&] { return !bigId.empty() && !smallId.empty(); }));
    // The length of a UUID in its usual text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(bigId.size(), 36u);
    auto big = UIImage::imageWithData(*data_->imageDataWithName(bigId));
    ASSERT_TRUE(big);
    // The height is brought from 3000 to the screen's 568 and the width follows: 4000 x 568 / 3000
    // = 757.3. The tolerance of 1 allows for rounding.
    EXPECT_EQ(big->size().height, 568);
    EXPECT_NEAR(big->size().width, 757, 1);
    auto thumb = data_->thumbImageWithName(bigId);
    ASSERT_TRUE(thumb);
    // The thumbnail is measured in pixels of its CGImage: 50 high and about 66.7 wide, the photo's
    // own shape.
    EXPECT_EQ(thumb->CGImage()->height(), 50u);
    EXPECT_NEAR(double(thumb->CGImage()->width()), 4000.0 / 3000 * 50, 1);
    // 300 x 200 already fits a screen of 320 x 568, so it must not be enlarged.
    EXPECT_EQ(UIImage::imageWithData(*data_->imageDataWithName(smallId))->size(),
              (CGSize{300, 200}));
    // Ids that are no file name of the folder name no photo.
    EXPECT_FALSE(data_->imageDataWithName("../fedort/fb_base.plist"));
    EXPECT_FALSE(data_->imageDataWithName("/etc/passwd"));
    EXPECT_FALSE(data_->thumbImageWithName(".."));
}

TEST_F(FDDataManagerTest, OlderStorageIsTakenOverOnce) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // The oldest form has only a written local time, and the thread's feedback id is kept inside
    // the item.
    Value legacy = Value::dictionary({{"type", "user_reply"},
                                      {"reply_id", "C7"},
                                      {"datetime", "2014-05-06 07:08:09"},
                                      {"feedback_id", "FB123"}});
    // This form already has milliseconds, but under "timestamp". It also carries the contact
    // details, which now belong to the user information.
    Value stamped = Value::dictionary({{"type", "dev_reply"},
                                       {"reply_id", "D7"},
                                       {"timestamp", 1400000000000},
                                       {"contact", Value::dictionary({{"im", 123}})}});
    defaults->setObject(Value::array({legacy, stamped}), "FDFBTopicAndReplies");
    data_->upgradeOldData();
    const auto& thread = data_->topicAndReplies();
    ASSERT_EQ(thread.size(), 2u);
    // Asia/Shanghai: 07:08:09 local is 23:08:09 UTC the day before.
    EXPECT_EQ(thread[0]["created_at"], Value(int64_t(1399331289000)));
    EXPECT_EQ(thread[1]["created_at"], Value(int64_t(1400000000000)));
    EXPECT_EQ(data_->feedbackId(), "FB123");
    // The number stays a number; it is not turned into text on the way.
    EXPECT_EQ((*data_->userInformation())["contact"]["im"], Value(123));
    // The old entry is removed once it is taken over, so a second run finds nothing to add again.
    EXPECT_FALSE(defaults->objectForKey("FDFBTopicAndReplies"));

    // The dictionary is passed in directly. Its one item joins the two already there, which gives
    // three, and its ids become the manager's.
    data_->migrateDataBefore2_3(
        Value::dictionary({{"topicAndReplies", Value::array({userItem("R8", 8)})},
                           {"uid", "old-uid"},
                           {"uuid", "old-uuid"}}));
    EXPECT_EQ(data_->topicAndReplies().size(), 3u);
    EXPECT_EQ(data_->uid(), "old-uid");
    EXPECT_EQ(data_->uuid(), "old-uuid");
    EXPECT_FALSE(defaults->objectForKey("FedoFeedbackObject"));
}

TEST_F(FDDataManagerTest, VoiceFilesOfOlderVersionsAreCopiedOnlyInTheirOwnForm) {
    // Plays the folder of an older version, outside the current recordings folder.
    TemporaryDirectory old;
    std::filesystem::create_directories(old.path() + "/wav");
    ASSERT_TRUE(writeToFile(Data::fromString("voice"), old.path() + "/wav/R1.wav", false));
    ASSERT_TRUE(writeToFile(Data::fromString("secret"), old.path() + "/secret.txt", false));
    // Three items try the rule: R1 points to wav/R1.wav, its own file; R2 points to a file of
    // another name and kind; the third names an existing recording, but its id is a path.
    Value own = userItem("R1", 1);
    own.set("audio", old.path() + "/wav/R1.wav");
    Value foreign = userItem("R2", 2);
    foreign.set("audio", old.path() + "/secret.txt");
    Value escaping = userItem("../../x", 3);
    escaping.set("audio", old.path() + "/wav/R1.wav");
    data_->mutableTopicAndReplies() = {own, foreign, escaping};
    data_->migrateWavData();
    std::vector<std::string> copied;
    // A directory iterator throws when the folder is missing, so this also needs the recordings
    // folder to exist after the migration.
    for (const auto& e : std::filesystem::directory_iterator(FDDataManager::recordingsDirectory()))
        copied.push_back(e.path().filename().string());
    // The whole list is compared, so one extra file would fail the test, and "secret.txt" must not
    // turn up under the name R2.wav either.
    EXPECT_EQ(copied, std::vector<std::string>{"R1.wav"});
}
