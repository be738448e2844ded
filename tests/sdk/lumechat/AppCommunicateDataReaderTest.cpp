// Reading a message dictionary that the Lumechat app (or any app) left.
// Groups: records by command (which commands give which record, with which fields);
// the other readers; limits and malformed numbers (a dictionary over a limit, or with a
// number that is not whole decimal text in range, yields no record).
#include <gtest/gtest.h>

#include <functional>

#include "sdk/lumechat/AppCommunicateData.h"
#include "sdk/lumechat/LMRecords.h"
#include "tests/sdk/lumechat/LumechatTestSupport.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Starts from a complete set of common fields; the pairs in more are set last, so a key given
// again, such as "result", replaces the default. Numbers are written as decimal text, the form the
// reader takes.
Value receivedDictionary(const char* command,
                         std::initializer_list<std::pair<std::string, Value>> more = {}) {
    Value d = Value::dictionary({{"command", command},
                                 {"returnFromApp", "1"},
                                 {"result", "0"},
                                 {"sdkver", "1.5"},
                                 {"openID", "o1"},
                                 {"language", "zh_CN"},
                                 {"country", "CN"}});
    for (const auto& [key, value] : more) d.set(key, value);
    return d;
}

// A show request for the application's own data, as the Lumechat app sends it.
Value showAppData() {
    // objectType "7" marks the application's own data. The file bytes are not part of the
    // dictionary; a test hands them to received() separately.
    return receivedDictionary("1010", {{"objectType", "7"},
                                       {"title", "卡片"},
                                       {"messageExt", "ext"},
                                       {"messageAction", "act"},
                                       {"mediaUrl", "vesk://card/9"},
                                       {"extInfo", "{\"id\":9}"}});
}

std::shared_ptr<AppCommunicateData> received(const Value& dictionary,
                                             std::optional<Data> fileData = std::nullopt) {
    // The dictionary is read here and the bytes are attached afterwards, so it is the later reader
    // calls, not this one, that bring the two together.
    auto message = AppCommunicateData::initWithPropertList(dictionary);
    message->fileData = std::move(fileData);
    return message;
}

}  // namespace

class AppCommunicateDataReaderTest : public VirtualTimeTest {
protected:
    TemporaryDevice device_;
};

TEST_F(AppCommunicateDataReaderTest, ReadsTheCommonFields) {
    Value d = showAppData();
    d.set("account", "lm_8801");
    d.set("result", "-4");
    d.set("scene", "1");
    // A key the reader does not know is no error: it has to come through in propertList, which is
    // compared below with the whole dictionary.
    d.set("unknown", "kept");
    const auto message = received(d);
    EXPECT_EQ(message->command(), 1010u);
    EXPECT_EQ(message->conversationAccount, "lm_8801");
    EXPECT_TRUE(message->returnFromApp);
    EXPECT_EQ(message->result, -4);
    EXPECT_EQ(message->scene, 1);
    EXPECT_EQ(message->openID, "o1");
    EXPECT_EQ(message->sdkVer, "1.5");
    EXPECT_EQ(message->lang, "zh_CN");
    EXPECT_EQ(message->country, "CN");
    ASSERT_TRUE(message->propertList);
    EXPECT_EQ(Value(*message->propertList), d);

    // Absent numbers read 0; "returnFromApp" other than "1" is false.
    const auto bare = received(Value::dictionary({{"command", "2020"}, {"returnFromApp", "yes"}}));
    EXPECT_EQ(bare->result, 0);
    EXPECT_EQ(bare->scene, 0);
    EXPECT_FALSE(bare->returnFromApp);
    EXPECT_FALSE(bare->openID);
}

TEST_F(AppCommunicateDataReaderTest, ShowRequestOnlyForAppDataWithUrlInformationAndBytes) {
    const Data bytes{9, 8, 7};
    const auto req = std::dynamic_pointer_cast<ShowMessageFromLMReq>(
        received(showAppData(), bytes)->DataToReq());
    ASSERT_TRUE(req);
    EXPECT_EQ(req->openID, "o1");
    EXPECT_EQ(req->lang, "zh_CN");
    EXPECT_EQ(req->country, "CN");
    ASSERT_TRUE(req->message);
    EXPECT_EQ(req->message->title, "卡片");
    EXPECT_EQ(req->message->messageExt, "ext");
    const auto extend = std::dynamic_pointer_cast<LMAppExtendObject>(req->message->mediaObject);
    ASSERT_TRUE(extend);
    EXPECT_EQ(extend->url, "vesk://card/9");
    EXPECT_EQ(extend->extInfo, "{\"id\":9}");
    EXPECT_EQ(extend->fileData, bytes);

    Value page = showAppData();
    // Only the type number changes, to 5, so the refusal cannot come from another field.
    page.set("objectType", "5");
    EXPECT_FALSE(received(page)->DataToReq());
    EXPECT_TRUE(received(page)->mediaMessage());  // a web page reads, but is no show request
}

struct RecordByCommandCase {
    const char* name;
    Value dictionary;
    // Gets both results for the same message, so a row can also demand that the other side is
    // null.
    std::function<bool(const std::shared_ptr<BaseReq>&, const std::shared_ptr<BaseResp>&)> check;
};

// Each message is put through both converters, and at most one may answer: 2000 and 2040 give a
// request, 2010, 2020 and 2030 an answer, the rest nothing. 1030 has a reader of its own,
// authRequest, tested further down.
TEST_F(AppCommunicateDataReaderTest, GivesTheRecordOfItsCommand) {
    const RecordByCommandCase cases[] = {
        {"2040: launch request, message of only extension and action",
         receivedDictionary("2040", {{"messageExt", "e"},
                                     {"messageAction", "a"},
                                     {"title", "t"},
                                     {"objectType", "7"},
                                     {"mediaUrl", "u"}}),
         [](auto req, auto resp) {
             // The dictionary also holds a title, a type and a URL, yet a launch request must
             // leave them out and carry a message without a media object.
             auto launch = std::dynamic_pointer_cast<LaunchFromLMReq>(req);
             return launch && !resp && launch->openID == "o1" && launch->lang == "zh_CN" &&
                    launch->country == "CN" && launch->message &&
                    launch->message->messageExt == "e" && launch->message->messageAction == "a" &&
                    !launch->message->title && !launch->message->mediaObject;
         }},
        {"2000: content request", receivedDictionary("2000"),
         [](auto req, auto resp) {
             auto get = std::dynamic_pointer_cast<GetMessageFromLMReq>(req);
             return get && !resp && get->openID == "o1" && get->lang == "zh_CN" &&
                    get->country == "CN";
         }},
        {"2030: login answer with its error code only",
         receivedDictionary("2030", {{"result", "-4"}, {"state", "s1"}}),
         [](auto req, auto resp) {
             // The dictionary holds a state and a language, and neither may reach this record.
             // authResp, a separate reader of the same command, is the one that returns the state.
             auto auth = std::dynamic_pointer_cast<SendAuthResp>(resp);
             return !req && auth && auth->errCode == -4 && !auth->state && !auth->lang;
         }},
        {"2020: share answer, error code only", receivedDictionary("2020", {{"result", "-2"}}),
         [](auto req, auto resp) {
             // Command 2020 drops the language and country although the dictionary has both; 2010
             // in the next row carries them over.
             auto send = std::dynamic_pointer_cast<SendMessageToLMResp>(resp);
             return !req && send && send->errCode == -2 && !send->lang && !send->country;
         }},
        {"2010: share answer with language and country",
         receivedDictionary("2010", {{"result", "0"}}),
         [](auto req, auto resp) {
             auto send = std::dynamic_pointer_cast<SendMessageToLMResp>(resp);
             return !req && send && send->errCode == 0 && send->lang == "zh_CN" &&
                    send->country == "CN";
         }},
        {"1070: nothing", receivedDictionary("1070"),
         [](auto req, auto resp) { return !req && !resp; }},
        {"1030: nothing", receivedDictionary("1030", {{"scope", "s"}}),
         [](auto req, auto resp) { return !req && !resp; }},
        {"no command",
         [] {
             Value d = showAppData();
             d.mutableDictionary().remove("command");
             return d;
         }(),
         [](auto req, auto resp) { return !req && !resp; }},
        {"not a dictionary", Value::array({"command", "2000"}),
         [](auto req, auto resp) { return !req && !resp; }},
    };
    for (const RecordByCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = received(c.dictionary);
        EXPECT_TRUE(c.check(message->DataToReq(), message->DataToResp()));
    }
}

TEST_F(AppCommunicateDataReaderTest, NoCommandLeavesTheMessageUnfilled) {
    Value d = showAppData();
    d.mutableDictionary().remove("command");
    const auto message = received(d);
    // A missing command reads as 0, and nothing else is filled in even though the other keys are
    // valid: the command is the gate for the whole dictionary.
    EXPECT_EQ(message->command(), 0u);
    EXPECT_FALSE(message->propertList);
    EXPECT_FALSE(message->openID);
    EXPECT_FALSE(message->mediaMessage());
}

TEST_F(AppCommunicateDataReaderTest, OtherReadersTakeTheirOwnCommand) {
    EXPECT_EQ(received(receivedDictionary("1020", {{"title", "hello"}}))->textMessage(), "hello");
    EXPECT_FALSE(received(receivedDictionary("2020", {{"title", "hello"}}))->textMessage());

    const auto auth =
        received(receivedDictionary("1030", {{"scope", "snsapi_userinfo"}, {"state", "s1"}}))
            ->authRequest();
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->scope, "snsapi_userinfo");
    EXPECT_EQ(auth->state, "s1");
    // A login request without a scope is no request; the state alone does not suffice.
    EXPECT_FALSE(received(receivedDictionary("1030", {{"state", "s1"}}))->authRequest());

    const auto answer = received(receivedDictionary("2030", {{"state", "s1"}}))->authResp();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->state, "s1");

    const Data bytes{1, 2};
    // The flat message holds type, URL and bytes side by side, with no media object to cast, and
    // the type as a number: "7" becomes 7.
    const auto flat = received(showAppData(), bytes)->mediaInternalMessage();
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->objectType, 7u);
    EXPECT_EQ(flat->title, "卡片");
    EXPECT_EQ(flat->messageAction, "act");
    EXPECT_EQ(flat->mediaUrl, "vesk://card/9");
    EXPECT_EQ(flat->extInfo, "{\"id\":9}");
    EXPECT_EQ(flat->fileData, bytes);
    Value noType = showAppData();
    // Without a type neither the flat message nor the one with a media object is given.
    noType.mutableDictionary().remove("objectType");
    EXPECT_FALSE(received(noType)->mediaInternalMessage());
    EXPECT_FALSE(received(noType)->mediaMessage());
}

// All rows share one dictionary and differ only in objectType, which picks the class and so the
// meaning of the shared keys: mediaUrl "u1" turns up as imageUrl for 2, musicUrl for 3, videoUrl
// for 4 and webpageUrl for 5. Type 7, the application's own data, is covered by the show request
// test.
TEST_F(AppCommunicateDataReaderTest, EveryMediaObjectKindReadsBack) {
    const Data bytes{4, 2};
    struct KindCase {
        const char* objectType;
        std::function<bool(const LMMediaObject&)> check;
    };
    const KindCase cases[] = {
        {"2",
         [&](const LMMediaObject& o) {
             auto* x = dynamic_cast<const LMImageObject*>(&o);
             return x && x->imageUrl == "u1" && x->imageData == bytes;
         }},
        {"3",
         [](const LMMediaObject& o) {
             auto* x = dynamic_cast<const LMMusicObject*>(&o);
             return x && x->musicUrl == "u1" && x->musicLowBandUrl == "u2" &&
                    x->musicDataUrl == "u3" && x->musicLowBandDataUrl == "u4";
         }},
        {"4",
         [](const LMMediaObject& o) {
             auto* x = dynamic_cast<const LMVideoObject*>(&o);
             return x && x->videoUrl == "u1" && x->videoLowBandUrl == "u2";
         }},
        {"5",
         [](const LMMediaObject& o) {
             auto* x = dynamic_cast<const LMWebpageObject*>(&o);
             return x && x->webpageUrl == "u1";
         }},
        {"6",
         [&](const LMMediaObject& o) {
             auto* x = dynamic_cast<const LMFileObject*>(&o);
             return x && x->fileExtension == "pdf" && x->fileData == bytes;
         }},
        {"8",
         [&](const LMMediaObject& o) {
             auto* x = dynamic_cast<const LMEmoticonObject*>(&o);
             return x && x->emoticonData == bytes;
         }},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.objectType);
        const auto message = received(receivedDictionary("1010", {{"objectType", c.objectType},
                                                                  {"mediaUrl", "u1"},
                                                                  {"mediaLowBandUrl", "u2"},
                                                                  {"mediaDataUrl", "u3"},
                                                                  {"mediaLowBandDataUrl", "u4"},
                                                                  {"fileExt", "pdf"}}),
                                      bytes)
                                 ->mediaMessage();
        // Both pointers are tested before the check function gets a reference to the object; a
        // failure here ends the test, so later kinds are not tried.
        ASSERT_TRUE(message && message->mediaObject);
        EXPECT_TRUE(c.check(*message->mediaObject));
    }
    // 0, 1 and 9 lie outside the kinds read here, 2 to 8. The last value is 2^64 - 1, which still
    // fits an unsigned 64-bit number, so it has to be refused as a kind and must not wrap to a
    // small one.
    for (const char* outside : {"0", "1", "9", "18446744073709551615"}) {
        SCOPED_TRACE(outside);
        EXPECT_FALSE(
            received(receivedDictionary("1010", {{"objectType", outside}, {"mediaUrl", "u1"}}))
                ->mediaMessage());
    }
}

// Each row spoils a valid show request for app data; none of them may give a record.
struct SpoiledCase {
    const char* name;
    const char* key;
    Value value;
    std::optional<Data> fileData = std::nullopt;
};

TEST_F(AppCommunicateDataReaderTest, OverALimitOrAMalformedNumberGivesNoRecord) {
    // The sizes are each one past what the second half of the test accepts, so the two halves pin
    // the limit from both sides: title 512 passes, 513 fails. The number rows show that the whole
    // text has to be plain decimal digits, with a minus sign where negative values are allowed; a
    // plus sign, space, tail, fraction or exponent is not skipped or rounded. 18446744073709551626
    // is 2^64 + 10, so cutting it to 64 bits would leave 10.
    const SpoiledCase cases[] = {
        {"title 513", "title", repeated("字", 513)},
        {"description 1025", "description", repeated("d", 1025)},
        {"thumbnail 32769 bytes", "thumbData", Data(std::vector<uint8_t>(32769, 1))},
        {"tag name 65", "mediaTagName", repeated("t", 65)},
        {"extension 2049", "messageExt", repeated("e", 2049)},
        {"action 2049", "messageAction", repeated("a", 2049)},
        {"URL 10241", "mediaUrl", repeated("u", 10241)},
        {"extra information 2049", "extInfo", repeated("i", 2049)},
        {"bytes 10,485,761", "title", "t", Data(std::vector<uint8_t>(10'485'761, 1))},
        {"command with a tail", "command", "1010x"},
        {"command with a sign", "command", "+1010"},
        {"command with a space", "command", " 1010"},
        {"command as a fraction", "command", "1010.0"},
        {"command past 64 bits", "command", "18446744073709551626"},
        {"command as a number value", "command", int64_t(1010)},
        {"command empty", "command", ""},
        {"result past 32 bits", "result", "2147483648"},
        {"result not a number", "result", "ok"},
        {"scene in exponent form", "scene", "1e0"},
        {"objectType with a tail", "objectType", "7 "},
        {"objectType negative", "objectType", "-7"},
    };
    for (const SpoiledCase& c : cases) {
        SCOPED_TRACE(c.name);
        Value d = showAppData();
        // Replaces the valid value under that key; for the row with too many bytes the key only
        // gets another valid title.
        d.set(c.key, c.value);
        // Rows without bytes of their own get one byte, far below the limit, so the spoilt key is
        // what the readers have to object to.
        const auto message = received(d, c.fileData.value_or(Data{1}));
        // A bad result or scene has to stop both readers just as a bad objectType does, although
        // neither number describes the media.
        EXPECT_FALSE(message->DataToReq());
        EXPECT_FALSE(message->mediaInternalMessage());
    }
    // At the limits the same fields read.
    Value full = showAppData();
    // 字 takes three bytes in UTF-8, so this title is 1536 bytes long and still passes: the limit
    // counts characters, not bytes.
    full.set("title", repeated("字", 512));
    full.set("description", repeated("d", 1024));
    full.set("thumbData", Data(std::vector<uint8_t>(32768, 1)));
    full.set("mediaTagName", repeated("t", 64));
    full.set("messageExt", repeated("e", 2048));
    full.set("messageAction", repeated("a", 2048));
    full.set("mediaUrl", repeated("u", 10240));
    full.set("extInfo", repeated("i", 2048));
    full.set("result", "-2147483648");
    // 10 x 1024 x 1024 bytes, exactly 10 MiB.
    const auto message = received(full, Data(std::vector<uint8_t>(10'485'760, 1)));
    EXPECT_TRUE(message->DataToReq());
    EXPECT_TRUE(message->mediaInternalMessage());
    // The lowest 32-bit value has to come through whole; parsing the digits into 32 bits first and
    // negating afterwards would overflow on 2147483648.
    EXPECT_EQ(message->result, INT32_MIN);
}

TEST_F(AppCommunicateDataReaderTest, ReadersOfTextsApplyTheirLimits) {
    // The limit of a key depends on the command: as a text message the title may have 10240
    // characters, against 512 in a media message.
    EXPECT_FALSE(
        received(receivedDictionary("1020", {{"title", repeated("a", 10241)}}))->textMessage());
    EXPECT_TRUE(
        received(receivedDictionary("1020", {{"title", repeated("a", 10240)}}))->textMessage());
    EXPECT_FALSE(
        received(receivedDictionary("1030", {{"scope", repeated("s", 1025)}}))->authRequest());
    EXPECT_FALSE(
        received(receivedDictionary("1030", {{"scope", "s"}, {"state", repeated("s", 1025)}}))
            ->authRequest());
    EXPECT_FALSE(
        received(receivedDictionary("2030", {{"state", repeated("s", 1025)}}))->authResp());
    // A launch request also refuses an extension of 2049 characters, as the show request does.
    Value launch = receivedDictionary("2040", {{"messageExt", repeated("e", 2049)}});
    EXPECT_FALSE(received(launch)->DataToReq());
    Value fileExt =
        receivedDictionary("1010", {{"objectType", "6"}, {"fileExt", repeated("x", 65)}});
    // One byte is supplied, so the extension of 65 characters is the only thing wrong with the
    // file message.
    EXPECT_FALSE(received(fileExt, Data{1})->mediaMessage());
    EXPECT_FALSE(received(fileExt, Data{1})->mediaInternalMessage());
}

TEST_F(AppCommunicateDataReaderTest, AWrittenMessageReadsBackThroughItsDictionary) {
    // What the application writes as a content answer, read as the other side would.
    auto extend = LMAppExtendObject::object();
    extend->url = "vesk://card/1";
    extend->extInfo = "x";
    auto resp = std::make_shared<GetMessageFromLMResp>();
    resp->message = LMMediaMessage::message();
    resp->message->title = "t";
    resp->message->mediaObject = extend;
    AppCommunicateData written;
    written.returnFromApp = true;
    written.result = 0;
    ASSERT_TRUE(written.RespToData(resp));
    // Only the dictionary crosses over, as it would between two applications. What one side writes
    // as an answer to a content request the other side receives as a show request, the same record
    // that command 1010 gives. No file bytes are set or handed over, and the record is given all
    // the same.
    const auto read = received(Value(*written.propertList));
    const auto show = std::dynamic_pointer_cast<ShowMessageFromLMReq>(read->DataToReq());
    ASSERT_TRUE(show);
    EXPECT_EQ(show->message->title, "t");
    EXPECT_EQ(std::dynamic_pointer_cast<LMAppExtendObject>(show->message->mediaObject)->url,
              "vesk://card/1");
}
