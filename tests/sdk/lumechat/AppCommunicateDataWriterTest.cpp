// Writing requests and responses into the message dictionary.
// Groups: the writer per record and command (keys present and absent, common keys of
// requests and responses, "account" only when saved, "scene" even when the body was
// refused, classes that are never written); the limits, each at its boundary and one
// past it, counted in UTF-16 units; the objectType table and what a media object must
// carry; where the bytes go on each side of system 7.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "sdk/lumechat/AppCommunicateData.h"
#include "sdk/lumechat/LMMediaMessage.h"
#include "sdk/lumechat/LMRecords.h"
#include "tests/sdk/lumechat/LumechatTestSupport.h"
#include "tests/support/SystemVersionTest.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// These four keys are expected on each accepted message, request or response. "account" is left
// out on purpose: it appears when a conversation account is saved, which the rows of the key table
// don't do.
const std::set<std::string> kCommonKeys = {"command", "returnFromApp", "result", "sdkver"};

// Builds the exact key set a row expects. Starting from a copy leaves the shared constant
// untouched, and a set makes the order in which the writer adds its keys irrelevant to the
// comparison.
std::set<std::string> commonAnd(std::initializer_list<const char*> more) {
    std::set<std::string> keys = kCommonKeys;
    keys.insert(more.begin(), more.end());
    return keys;
}

// The smallest media share the writer accepts, and the baseline for the limit and refusal tests.
// It yields the keys title, objectType and mediaUrl. Each call builds new objects, so a row may
// change or replace parts without touching another row.
std::shared_ptr<LMMediaMessage> webpageShare() {
    auto page = LMWebpageObject::object();
    page->webpageUrl = "https://vesk.example/card/1";
    auto message = LMMediaMessage::message();
    message->title = "一句话";
    message->mediaObject = page;
    return message;
}

// The flat form holds the object's fields directly instead of a media object. Its four fields come
// out as title, objectType, mediaUrl and extInfo, and type 7 is the one the writer gives an
// LMAppExtendObject.
std::shared_ptr<LMMediaInternalMessage> flatAppData() {
    auto flat = LMMediaInternalMessage::message();
    flat->title = "t";
    flat->objectType = 7;
    flat->mediaUrl = "vesk://card/1";
    flat->extInfo = "ext";
    return flat;
}

// How a row writes its record: true when the writer accepted it.
using WriteRecord = std::function<bool(AppCommunicateData& message)>;

// Postpones building and writing until the row runs, so the tables can list different record
// classes behind one signature. The record must be filled before the call, and a null flat message
// selects the one-argument form of ReqToData.
template <class Record>
WriteRecord asRequest(std::function<void(Record&)> fill,
                      std::shared_ptr<LMMediaInternalMessage> flat = nullptr) {
    return [fill, flat](AppCommunicateData& message) {
        auto record = std::make_shared<Record>();
        fill(*record);
        return flat ? message.ReqToData(record, flat) : message.ReqToData(record);
    };
}

// Besides filling the record, this copies its errCode into message.result and sets returnFromApp
// before writing. RespToData takes both from the message, so leaving these lines out would send
// the request defaults, "0" and "1".
template <class Record>
WriteRecord asResponse(std::function<void(Record&)> fill) {
    return [fill](AppCommunicateData& message) {
        auto record = std::make_shared<Record>();
        fill(*record);
        message.returnFromApp = true;
        message.result = record->errCode;
        return message.RespToData(record);
    };
}

// One row of the key table. The key set is compared for equality, so a key the writer adds
// unexpectedly fails the row just as a missing one does.
struct WriterCase {
    const char* name;
    WriteRecord write;
    uint64_t command;
    std::set<std::string> keys;
};

}  // namespace

class AppCommunicateDataWriterTest : public VirtualTimeTest {
protected:
    // As a member it lasts for the whole of each test. On 8.1 the bytes of a media object are
    // written into the dictionary under "fileData", which the expected keys of the object table
    // depend on.
    TemporaryDevice device_;  // system 8.1
};

// The command follows from the record and, for shares and content answers, also from the body:
// text gives 1020 and media gives 1010. Optional fields left unset produce no key. The login
// answer sets a code as well, but just its state is expected in the dictionary.
TEST_F(AppCommunicateDataWriterTest, WritesEachRecordUnderItsCommandWithItsKeys) {
    const WriterCase cases[] = {
        {.name = "login request",
         .write =
             asRequest<SendAuthReq>([](auto& r) { r.scope = "snsapi_userinfo", r.state = "s1"; }),
         .command = 1030,
         .keys = commonAnd({"scope", "state"})},
        {.name = "login request without state",
         .write = asRequest<SendAuthReq>([](auto& r) { r.scope = "snsapi_userinfo"; }),
         .command = 1030,
         .keys = commonAnd({"scope"})},
        {.name = "text share",
         .write = asRequest<SendMessageToLMReq>(
             [](auto& r) { r.bText = true, r.text = "hello", r.scene = 1, r.openID = "o1"; }),
         .command = 1020,
         .keys = commonAnd({"title", "scene", "openID"})},
        {.name = "web-page share, no openID",
         .write = asRequest<SendMessageToLMReq>([](auto& r) { r.message = webpageShare(); }),
         .command = 1010,
         .keys = commonAnd({"title", "objectType", "mediaUrl", "scene"})},
        {.name = "content request with its locale",
         .write = asRequest<GetMessageFromLMReq>(
             [](auto& r) { r.openID = "o1", r.lang = "zh_CN", r.country = "CN"; }),
         .command = 2000,
         .keys = commonAnd({"openID", "language", "country"})},
        {.name = "content request, bare",
         .write = asRequest<GetMessageFromLMReq>([](auto&) {}),
         .command = 2000,
         .keys = kCommonKeys},
        {.name = "show request with a flat message",
         .write = asRequest<ShowMessageFromLMReq>(
             [](auto& r) { r.openID = "o1", r.lang = "en", r.country = "US"; }, flatAppData()),
         .command = 1010,
         .keys = commonAnd(
             {"title", "objectType", "mediaUrl", "extInfo", "openID", "language", "country"})},
        {.name = "show request without one: its own message is not written",
         .write = asRequest<ShowMessageFromLMReq>([](auto& r) {
             // The media message is set here to show that it has no influence: without a flat
             // message, no title, objectType or mediaUrl is expected, and the write still
             // succeeds.
             r.message = webpageShare(), r.openID = "o1", r.lang = "en", r.country = "US";
         }),
         .command = 1010,
         .keys = commonAnd({"openID", "language", "country"})},
        {.name = "launch request with a flat message",
         .write = asRequest<LaunchFromLMReq>([](auto& r) { r.openID = "o1"; }, flatAppData()),
         .command = 2040,
         .keys = commonAnd({"title", "objectType", "mediaUrl", "extInfo", "openID"})},
        {.name = "launch request without one",
         .write = asRequest<LaunchFromLMReq>([](auto& r) { r.lang = "en"; }),
         .command = 2040,
         .keys = commonAnd({"language"})},
        {.name = "login answer",
         .write = asResponse<SendAuthResp>(
             [](auto& r) { r.errCode = -4, r.state = "s1", r.code = "c"; }),
         .command = 2030,
         .keys = commonAnd({"state"})},
        {.name = "content answer, text",
         .write = asResponse<GetMessageFromLMResp>([](auto& r) { r.bText = true, r.text = "hi"; }),
         .command = 1020,
         .keys = commonAnd({"title"})},
        {.name = "content answer, media",
         .write = asResponse<GetMessageFromLMResp>([](auto& r) { r.message = webpageShare(); }),
         .command = 1010,
         .keys = commonAnd({"title", "objectType", "mediaUrl"})},
        {.name = "show answer",
         .write = asResponse<ShowMessageFromLMResp>([](auto&) {}),
         .command = 1070,
         .keys = kCommonKeys},
        {.name = "share answer with its locale",
         .write = asResponse<SendMessageToLMResp>([](auto& r) { r.lang = "en", r.country = "US"; }),
         .command = 2020,
         .keys = commonAnd({"language", "country"})},
    };
    // Each row gets a new message, because keys left by an earlier row would break the exact
    // comparison.
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppCommunicateData message;
        EXPECT_TRUE(c.write(message));
        EXPECT_EQ(message.command(), c.command);
        // The command is held twice, as a number on the message and as text in the dictionary, and
        // the two must agree. For the login request that is 1030 and "1030".
        EXPECT_EQ(writtenText(message, "command"), std::to_string(c.command));
        EXPECT_EQ(writtenText(message, "sdkver"), "1.5");
        EXPECT_EQ(writtenKeys(message), c.keys);
    }
}

// For a request nothing is set on the message, so "0" and "1" are its defaults. The scene is
// written as "0" although the share never sets it, which means a missing scene key can't stand for
// scene zero.
TEST_F(AppCommunicateDataWriterTest, RequestsSayOneAndResponsesTheirErrorCode) {
    AppCommunicateData request;
    auto share = std::make_shared<SendMessageToLMReq>();
    share->bText = true;
    share->text = "hello";
    ASSERT_TRUE(request.ReqToData(share));
    EXPECT_EQ(writtenText(request, "returnFromApp"), "0");
    EXPECT_EQ(writtenText(request, "result"), "1");
    EXPECT_EQ(writtenText(request, "scene"), "0");

    AppCommunicateData response;
    // Both values are put on the message and not on the record, whose errCode is left alone. The
    // "-2" read back below therefore shows that the writer takes the result from message.result.
    response.returnFromApp = true;
    response.result = -2;
    ASSERT_TRUE(response.RespToData(std::make_shared<SendMessageToLMResp>()));
    EXPECT_EQ(writtenText(response, "returnFromApp"), "1");
    EXPECT_EQ(writtenText(response, "result"), "-2");
}

// Without a saved account the key must be absent, not present with an empty text. Comparing
// against std::nullopt tells these two apart.
TEST_F(AppCommunicateDataWriterTest, AccountTravelsOnlyWhenOneIsSaved) {
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved" : "none");
        AppCommunicateData message;
        if (saved) message.conversationAccount = "lm_8801";
        ASSERT_TRUE(message.RespToData(std::make_shared<ShowMessageFromLMResp>()));
        EXPECT_EQ(writtenText(message, "account"),
                  saved ? std::optional<std::string>("lm_8801") : std::nullopt);
    }
}

// A refused write can still leave a dictionary behind. Callers have to go by the returned bool,
// because the presence of scene, openID or the dictionary itself doesn't mean that the message is
// complete.
TEST_F(AppCommunicateDataWriterTest, ShareCarriesItsSceneEvenWhenTheBodyWasRefused) {
    auto share = std::make_shared<SendMessageToLMReq>();
    share->scene = 1;
    share->openID = "o1";
    share->message = webpageShare();
    // 513 ASCII letters are 513 UTF-16 units, one past the title limit of 512. The rest of the
    // share stays valid, so the title alone causes the refusal.
    share->message->title = repeated("x", 513);
    AppCommunicateData message;
    EXPECT_FALSE(message.ReqToData(share));
    EXPECT_EQ(writtenText(message, "scene"), "1");
    EXPECT_EQ(writtenText(message, "openID"), "o1");
    EXPECT_FALSE(writtenText(message, "title"));
}

// The same message goes through five refusals in a row, so the final check shows that none of them
// created a dictionary. This differs from a share with a refused body, which does leave one.
TEST_F(AppCommunicateDataWriterTest, RecordsOfOtherKindsAreNotWritten) {
    AppCommunicateData message;
    EXPECT_FALSE(message.ReqToData(std::make_shared<PayReq>()));
    EXPECT_FALSE(message.ReqToData(std::make_shared<JumpToBizProfileReq>()));
    EXPECT_FALSE(message.ReqToData(nullptr));
    EXPECT_FALSE(message.RespToData(std::make_shared<PayResp>()));
    EXPECT_FALSE(message.RespToData(std::make_shared<BaseResp>()));
    EXPECT_FALSE(message.propertList);
}

// Limits. Each row sets one field to a text or bytes of the given size on a share that is
// otherwise valid; the limit passes and one more is refused.
struct LimitCase {
    const char* name;
    size_t limit;
    // Receives a share that already carries a valid web page message. A setter may change one
    // field, switch the share to text or replace the media object, but the result must be valid
    // apart from the size under test.
    std::function<void(SendMessageToLMReq& share, size_t size)> set;
};

// The multi-byte rows pin down the unit of counting. 10240 CJK characters take 30720 bytes in
// UTF-8 and still pass. For the emoji title, 512 units are 256 emoji, and 513 are the same 256
// followed by one "a".
TEST_F(AppCommunicateDataWriterTest, EveryLimitPassesAtItsBoundaryAndRefusesOneMore) {
    const auto url = [](size_t n) { return "https://" + repeated("a", n - 8); };
    // Music without its page URL is refused whatever else it has, so a short valid one is set
    // first. Returning the object lets a row then set the one URL it measures.
    const auto music = [](SendMessageToLMReq& s) {
        auto object = LMMusicObject::object();
        object->musicUrl = "https://m.example/1";
        s.message->mediaObject = object;
        return object;
    };
    const LimitCase cases[] = {
        {.name = "text share",
         .limit = 10240,
         .set = [](auto& s, size_t n) { s.bText = true, s.text = repeated("a", n); }},
        {.name = "text share in CJK, counted in UTF-16 units",
         .limit = 10240,
         .set = [](auto& s, size_t n) { s.bText = true, s.text = repeated("字", n); }},
        {.name = "title",
         .limit = 512,
         .set = [](auto& s, size_t n) { s.message->title = repeated("字", n); }},
        {.name = "title of emoji, two units each (odd sizes end in one more unit)",
         .limit = 512,
         .set = [](auto& s,
                   size_t n) { s.message->title = repeated("😀", n / 2) + repeated("a", n % 2); }},
        {.name = "description",
         .limit = 1024,
         .set = [](auto& s, size_t n) { s.message->description = repeated("d", n); }},
        {.name = "thumbnail bytes",
         .limit = 32768,
         .set = [](auto& s, size_t n) { s.message->thumbData = jpegOfExactly(n); }},
        {.name = "tag name",
         .limit = 64,
         .set = [](auto& s, size_t n) { s.message->mediaTagName = repeated("T", n); }},
        {.name = "extension text",
         .limit = 2048,
         .set = [](auto& s, size_t n) { s.message->messageExt = repeated("e", n); }},
        {.name = "action text",
         .limit = 2048,
         .set = [](auto& s, size_t n) { s.message->messageAction = repeated("a", n); }},
        {.name = "web page URL",
         .limit = 10240,
         .set =
             [url](auto& s, size_t n) {
                 // The cast is unchecked and holds because webpageShare() put an LMWebpageObject
                 // there. If that baseline changes its kind of object, this row has to change with
                 // it.
                 std::static_pointer_cast<LMWebpageObject>(s.message->mediaObject)->webpageUrl =
                     url(n);
             }},
        {.name = "music low-band URL",
         .limit = 10240,
         .set = [url, music](auto& s, size_t n) { music(s)->musicLowBandUrl = url(n); }},
        {.name = "music data URL",
         .limit = 10240,
         .set = [url, music](auto& s, size_t n) { music(s)->musicDataUrl = url(n); }},
        {.name = "music low-band data URL",
         .limit = 10240,
         .set = [url, music](auto& s, size_t n) { music(s)->musicLowBandDataUrl = url(n); }},
        {.name = "video low-band URL",
         .limit = 10240,
         .set =
             [url](auto& s, size_t n) {
                 auto video = LMVideoObject::object();
                 // The main URL is kept short and valid, so that the low-band URL alone decides
                 // whether the share passes.
                 video->videoUrl = "https://v.example/1";
                 video->videoLowBandUrl = url(n);
                 s.message->mediaObject = video;
             }},
        {.name = "extra information",
         .limit = 2048,
         .set =
             [](auto& s, size_t n) {
                 // Extra information is enough for this kind of object to be accepted, so neither
                 // a URL nor file bytes are needed here.
                 auto extend = LMAppExtendObject::object();
                 extend->extInfo = repeated("i", n);
                 s.message->mediaObject = extend;
             }},
        {.name = "file extension",
         .limit = 64,
         .set =
             [](auto& s, size_t n) {
                 auto file = LMFileObject::object();
                 // A few bytes of content accompany the extension, so the row measures an ordinary
                 // file object whose extension is the only part that grows.
                 file->fileData = Data{1, 2, 3};
                 file->fileExtension = repeated("x", n);
                 s.message->mediaObject = file;
             }},
        {.name = "picture bytes",
         .limit = 10'485'760,
         .set =
             [](auto& s, size_t n) {
                 auto image = LMImageObject::object();
                 // The filler is no picture, yet the row expects it to pass at the limit: the
                 // bytes of an image object are measured but not decoded. A thumbnail differs,
                 // which is why its row uses jpegOfExactly().
                 image->imageData = Data(std::vector<uint8_t>(n, 0x5A));
                 s.message->mediaObject = image;
             }},
        {.name = "emoticon bytes",
         .limit = 10'485'760,
         .set =
             [](auto& s, size_t n) {
                 auto emoticon = LMEmoticonObject::object();
                 emoticon->emoticonData = Data(std::vector<uint8_t>(n, 0x5A));
                 s.message->mediaObject = emoticon;
             }},
    };
    for (const LimitCase& c : cases) {
        // Both sizes matter: the first catches a limit set too low or compared with "less than",
        // the second one set too high. For the tag name these are 64 and 65.
        for (const size_t size : {c.limit, c.limit + 1}) {
            SCOPED_TRACE(std::string(c.name) + (size == c.limit ? " at the limit" : " one past"));
            // The share is rebuilt for each size, because the setters change it and some of them
            // replace its media object.
            auto share = std::make_shared<SendMessageToLMReq>();
            share->message = webpageShare();
            c.set(*share, size);
            AppCommunicateData message;
            EXPECT_EQ(message.ReqToData(share), size == c.limit);
        }
    }
}

// The scope, the state of a request and the state of an answer are tried on separate messages, so
// a refusal names the field at fault. 1024 CJK characters are 3072 bytes in UTF-8 and still fit,
// so here too units are counted, not bytes.
TEST_F(AppCommunicateDataWriterTest, LoginTextsAreLimitedToTenTwentyFourUnits) {
    for (const size_t size : {size_t(1024), size_t(1025)}) {
        SCOPED_TRACE(size);
        const bool fits = size == 1024;
        auto scoped = std::make_shared<SendAuthReq>();
        scoped->scope = repeated("s", size);
        auto stated = std::make_shared<SendAuthReq>();
        // A login request without a scope is refused, so a valid one is needed for the state to
        // decide the outcome.
        stated->scope = "snsapi_userinfo";
        stated->state = repeated("字", size);
        auto answer = std::make_shared<SendAuthResp>();
        answer->state = repeated("s", size);
        AppCommunicateData a, b, c;
        EXPECT_EQ(a.ReqToData(scoped), fits);
        EXPECT_EQ(b.ReqToData(stated), fits);
        EXPECT_EQ(c.RespToData(answer), fits);
    }
    // The scope is required, while the state may be missing, as the key table shows.
    AppCommunicateData noScope;
    EXPECT_FALSE(noScope.ReqToData(std::make_shared<SendAuthReq>()));
}

// Each row spoils one thing in a share that would otherwise be accepted. An absent text and an
// empty one are refused alike, and a media object must be of a known kind and carry the field that
// kind requires.
TEST_F(AppCommunicateDataWriterTest, RefusesAnEmptyTextAThumbnailThatIsNoImageAndNoObject) {
    struct Refusal {
        const char* name;
        std::function<void(SendMessageToLMReq&)> set;
    };
    const Refusal cases[] = {
        {"empty text", [](auto& s) { s.bText = true, s.text = ""; }},
        {"no text", [](auto& s) { s.bText = true; }},
        {"no message", [](auto& s) { s.message = nullptr; }},
        {"100 bytes that are no image",
         [](auto& s) { s.message->thumbData = Data(std::vector<uint8_t>(100, 0x42)); }},
        {"no media object", [](auto& s) { s.message->mediaObject = nullptr; }},
        {"an object of no kind",
         [](auto& s) { s.message->mediaObject = std::make_shared<LMMediaObject>(); }},
        {"web page without URL",
         [](auto& s) { s.message->mediaObject = LMWebpageObject::object(); }},
        {"music without its page URL",
         [](auto& s) {
             // A data URL alone doesn't make a valid music object. The page URL, musicUrl, is the
             // one it can't do without.
             auto music = LMMusicObject::object();
             music->musicDataUrl = "https://m.example/1.mp3";
             s.message->mediaObject = music;
         }},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        auto share = std::make_shared<SendMessageToLMReq>();
        share->message = webpageShare();
        c.set(*share);
        AppCommunicateData message;
        EXPECT_FALSE(message.ReqToData(share));
    }
}

// Media object kinds, each with every field it carries set.
struct ObjectTypeCase {
    const char* name;
    // The object is built when the row runs. The lambdas that capture the local bytes by reference
    // are valid because they are called in the same test that owns those bytes.
    std::function<std::shared_ptr<LMMediaObject>()> make;
    const char* objectType;
    std::set<std::string> objectKeys;  // beside "objectType"
};

// MakeLinkObject is called directly, so neither the title nor the scene of a share takes part.
// What is left after removing the common keys and objectType comes from the media object alone.
TEST_F(AppCommunicateDataWriterTest, EachObjectKindHasItsTypeAndKeys) {
    const Data bytes{1, 2, 3};
    const ObjectTypeCase cases[] = {
        {"picture",
         [&] {
             auto o = LMImageObject::object();
             o->imageUrl = "u", o->imageData = bytes;
             return o;
         },
         "2",
         {"mediaUrl", "fileData"}},
        {"music",
         [] {
             auto o = LMMusicObject::object();
             o->musicUrl = "u1", o->musicLowBandUrl = "u2", o->musicDataUrl = "u3",
             o->musicLowBandDataUrl = "u4";
             return o;
         },
         "3",
         {"mediaUrl", "mediaLowBandUrl", "mediaDataUrl", "mediaLowBandDataUrl"}},
        {"video",
         [] {
             auto o = LMVideoObject::object();
             o->videoUrl = "u1", o->videoLowBandUrl = "u2";
             return o;
         },
         "4",
         {"mediaUrl", "mediaLowBandUrl"}},
        {"web page",
         [] {
             auto o = LMWebpageObject::object();
             o->webpageUrl = "u";
             return o;
         },
         "5",
         {"mediaUrl"}},
        {"file",
         [&] {
             auto o = LMFileObject::object();
             o->fileExtension = "pdf", o->fileData = bytes;
             return o;
         },
         "6",
         {"fileExt", "fileData"}},
        {"app data",
         [&] {
             auto o = LMAppExtendObject::object();
             o->url = "u", o->extInfo = "i", o->fileData = bytes;
             return o;
         },
         "7",
         {"mediaUrl", "extInfo", "fileData"}},
        {"emoticon",
         [&] {
             auto o = LMEmoticonObject::object();
             o->emoticonData = bytes;
             return o;
         },
         "8",
         {"fileData"}},
        {"web page with an empty URL: present",
         [] {
             auto o = LMWebpageObject::object();
             // An empty URL counts as present: the object is accepted and mediaUrl is written. A
             // web page whose URL was never set is refused, so the check is for absence and not
             // for length.
             o->webpageUrl = "";
             return o;
         },
         "5",
         {"mediaUrl"}},
        {"app data with only extra information",
         [] {
             auto o = LMAppExtendObject::object();
             // One present field is enough for this kind, even when its text is empty, and the
             // fields left unset add no keys.
             o->extInfo = "";
             return o;
         },
         "7",
         {"extInfo"}},
    };
    for (const ObjectTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppCommunicateData message;
        ASSERT_TRUE(message.MakeLinkObject(c.make()));
        EXPECT_EQ(writtenText(message, "objectType"), c.objectType);
        std::set<std::string> keys = writtenKeys(message);
        // Erasing a key that isn't there does nothing, so the comparison holds whether or not this
        // call writes the common keys.
        for (const std::string& common : kCommonKeys) keys.erase(common);
        keys.erase("objectType");
        EXPECT_EQ(keys, c.objectKeys);
    }
}

// Where the bytes of a media object travel.
class AppCommunicateDataBytesTest : public SystemVersionTest {};
INSTANTIATE_TEST_SUITE_P(Systems, AppCommunicateDataBytesTest, kSystemsAroundSeven,
                         systemVersionName);

// The bytes travel in exactly one place. From system 7 they are a data value inside the dictionary
// and message.fileData stays unset; before that the dictionary has no such key and the message
// carries them separately.
TEST_P(AppCommunicateDataBytesTest, PictureBytesGoInsideFromSystemSevenAndBesideBefore) {
    const Data jpeg = *lumechatPicture()->JPEGRepresentation(0.9);
    AppCommunicateData message;
    ASSERT_TRUE(message.ReqToData(pictureShareRequest(jpeg)));
    const Value* inside = message.propertList->find("fileData");
    if (beforeSystem7()) {
        EXPECT_FALSE(inside);
        EXPECT_EQ(message.fileData, jpeg);
    } else {
        // The pointer is tested before isData() is called on it, and ASSERT ends the test here, so
        // the next line never dereferences null.
        ASSERT_TRUE(inside && inside->isData());
        EXPECT_EQ(inside->asData(), jpeg);
        EXPECT_FALSE(message.fileData);
    }
}
