// The exchange with the Vozo app through real pasteboard files, on a system with named
// pasteboards (6.1) and on one with the general pasteboard only (8.1).
// Groups: a whole round (request written and announced, read by the Vozo app, its answer
// read back by id with its companions and the request's userInfo, then removed); reading
// by id (another id, transfer objects naming no kind, items that do not decode); the
// lazily loaded userInfo.
#include <gtest/gtest.h>

#include "platform/device/SpringBoard.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZBaseResponse.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "shell/peers/VozoPeerApp.h"
#include "tests/sdk/vozo/VozoTestSupport.h"

namespace {

// The callback scheme checked below is "vz" followed by this key, so the key and the scheme
// "vz3718" installed in SetUp() must change together.
constexpr const char* kAppKey = "3718";

// Holds no responseID and no requestID. Tests that write the items themselves set the ids they
// need; in the full round both are expected in the answer although the handler returns this
// dictionary bare.
Value grantedLoginDictionary() {
    return Value::dictionary({{"__class", "VZAuthorizeResponse"},
                              {"userID", "1404376560"},
                              {"accessToken", "2.00abc"},
                              {"expirationDate", Value::date(1'700'000'000)}});
}

// Takes the text between the first "id=" and the next '&'. In "id=R1&sdkversion=003133000" start
// is 0 and '&' sits at 5, so 5 - 0 - 3 = 2 characters, "R1", are copied. Without a '&' the count
// comes out far beyond the text's end and substr() stops there.
std::string queryID(const std::string& url) {
    const auto query = NSURL::URLWithString(url)->query().value_or("");
    const size_t start = query.find("id=");
    return start == std::string::npos ? ""
                                      : query.substr(start + 3, query.find('&', start) - start - 3);
}

}  // namespace

class VZExchangeTest : public VozoDeviceTest {
protected:
    void SetUp() override {
        VozoDeviceTest::SetUp();
        ASSERT_TRUE(VozovAVA::registerApp(kAppKey));
        // The app under test, answering on its callback scheme.
        ASSERT_TRUE(SpringBoard::installApplication({"com.vesk.app", "Vesk", {"vz3718"}}));
        SpringBoard::ApplicationHooks hooks;
        // The hook captures the fixture and adds one entry to each list per opened URL, so
        // callbacks_[i] and sources_[i] describe the same call.
        hooks.openURL = [this](const NSURL& url, const std::string& source) {
            callbacks_.push_back(url.absoluteString());
            sources_.push_back(source);
        };
        host_ = SpringBoard::launchApplication("com.vesk.app", std::move(hooks));
    }

    // What the facade does to send a request: the user-info cache, then the pasteboard,
    // then the URL.
    void send(VZBaseRequest& request) {
        // Cached under the request's id before the URL goes out, because the answer may be read as
        // soon as the Vozo app replies, and on 8.1 the cache is the only place left to find the
        // userInfo.
        if (request.userInfo())
            VozovAVA::requestUserInfoCache()->set(*request.requestID, *request.userInfo());
        // The items must be in place before the URL is opened, since the URL carries only the id
        // and the version and the Vozo app looks up the rest. A failed ASSERT here leaves send()
        // only; the calling test goes on.
        ASSERT_TRUE(request.writeToPasteboard());
        ASSERT_TRUE(SpringBoard::openURL(*NSURL::URLWithString(request.openVozoAppScheme()),
                                         "com.vesk.app"));
    }

    bool waitForCallbacks(size_t count) {
        return NSRunLoop::mainRunLoop()->runUntil([&] { return callbacks_.size() >= count; }, 5);
    }

    std::vector<std::string> callbacks_, sources_;
    std::shared_ptr<SpringBoard::RunningApplication> host_;
};

// Every TEST_P below runs once for each entry of kVozoSystems; namedPasteboards() tells a test
// body which behaviour to expect.
INSTANTIATE_TEST_SUITE_P(Systems, VZExchangeTest, kVozoSystems, vozoSystemName);

TEST_P(VZExchangeTest, TheVozoAppReadsTheRequestAndItsAnswerComesBackById) {
    VozoPeerApp vozo;
    vozo.setAnswer([](const VozoPeerApp::Request&) { return grantedLoginDictionary(); });

    auto request = VZAuthorizeRequest::request();
    request->redirectURI = "https://vesk.example/cb";
    request->setUserInfo(Value::dictionary({{"from", "login"}}));
    request->app = VozovAVA3rdApp::currentApp();
    send(*request);
    ASSERT_TRUE(vozo.waitForRequests(1));

    // What the Vozo app found.
    const VozoPeerApp::Request& seen = vozo.requests()[0];
    EXPECT_EQ(seen.url, "vozovava://request?id=" + *request->requestID + "&sdkversion=003133000");
    EXPECT_EQ(seen.id, request->requestID);
    EXPECT_EQ(seen.itemKeys,
              (std::vector<std::string>{"transferObject", "userInfo", "app", "sdkVersion"}));
    // The whole dictionary is compared, so a stray key fails too. The userInfo and the app set on
    // the request must not appear inside it, as they travel in items of their own.
    EXPECT_EQ(seen.transferObject, Value::dictionary({{"__class", "VZAuthorizeRequest"},
                                                      {"requestID", *request->requestID},
                                                      {"redirectURI", "https://vesk.example/cb"}}));
    EXPECT_EQ(seen.userInfo, Value::dictionary({{"from", "login"}}));
    ASSERT_TRUE(seen.app);
    EXPECT_EQ((*seen.app)["appKey"], Value(kAppKey));
    EXPECT_EQ((*seen.app)["bundleID"], Value("com.vesk.app"));
    EXPECT_EQ(seen.sdkVersion, "003133000");

    // Its answer, announced on the app's own scheme.
    ASSERT_TRUE(waitForCallbacks(1));
    EXPECT_EQ(sources_[0], VozoPeerApp::kBundleIdentifier);
    const std::string responseID = queryID(callbacks_[0]);
    EXPECT_EQ(callbacks_[0], "vz3718://response?id=" + responseID + "&sdkversion=003133000");

    // The read returns the base type, and the class name stored in the answer decides what is
    // built. The cast gives null for any other kind, so the ASSERT below checks the kind as well.
    auto response = std::dynamic_pointer_cast<VZAuthorizeResponse>(
        VZBaseResponse::objectFromPasteboardWithID(responseID, "003133000"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->responseID, responseID);
    EXPECT_EQ(response->requestID, request->requestID);
    EXPECT_EQ(response->userID, "1404376560");
    EXPECT_EQ(response->accessToken, "2.00abc");
    EXPECT_EQ(response->expirationDate, NSDate::dateWithTimeIntervalSince1970(1'700'000'000));
    EXPECT_EQ(response->sdkVersion, "003133000");
    ASSERT_TRUE(response->app);
    EXPECT_EQ(response->app->bundleID, VozoPeerApp::kBundleIdentifier);
    EXPECT_EQ(response->app->name, "Vozo");
    // The answer itself brings no userInfo. It is found through the answer's requestID, which
    // leads back to the request's pasteboard on 6.1 and to the cache entry made by send() on 8.1.
    EXPECT_EQ(response->requestUserInfo, Value::dictionary({{"from", "login"}}));
    EXPECT_EQ(response->validateAfterReceive(), std::nullopt);

    // From system 7 the request's userInfo survives only in the cache, once.
    auto again = VZBaseResponse::objectFromPasteboardWithID(responseID);
    ASSERT_TRUE(again);
    if (namedPasteboards())
        EXPECT_EQ(again->requestUserInfo, Value::dictionary({{"from", "login"}}));
    else
        EXPECT_EQ(again->requestUserInfo, std::nullopt);
    // send() made an entry on both systems, so it has to be gone on both, including 6.1, where the
    // pasteboard still supplied the userInfo.
    EXPECT_TRUE(VozovAVA::requestUserInfoCache()->empty());

    // Removing the response empties both pasteboards.
    response->removeFromPasteboard();
    EXPECT_TRUE(VozoPeerApp::itemsOnPasteboard("response", responseID).empty());
    EXPECT_TRUE(VozoPeerApp::itemsOnPasteboard("request", *request->requestID).empty());
    if (namedPasteboards()) {
        // Passing false asks for an existing pasteboard only. With true the lookup would create
        // the very one whose absence is being checked.
        EXPECT_FALSE(UIPasteboard::pasteboardWithName(response->pasteboardName(), false));
        EXPECT_FALSE(UIPasteboard::pasteboardWithName(request->pasteboardName(), false));
    }
    EXPECT_FALSE(VZBaseResponse::objectFromPasteboardWithID(responseID));
}

TEST_P(VZExchangeTest, TheCacheServesOnlyWhereTheRequestPasteboardIsGone) {
    auto request = VZAuthorizeRequest::request();
    // Only the cache knows this request: writeToPasteboard() is not called, so there is no request
    // pasteboard to read the userInfo from.
    VozovAVA::requestUserInfoCache()->set(*request->requestID, Value::dictionary({{"k", 1}}));
    const std::string responseID = "RESPONSE-1";
    Value answer = grantedLoginDictionary();
    answer.set("responseID", responseID);
    answer.set("requestID", *request->requestID);
    VozoPeerApp::writeItems("response", responseID, VozoPeerApp::itemsFor(answer));

    auto response = VZBaseResponse::objectFromPasteboardWithID(responseID);
    ASSERT_TRUE(response);
    if (namedPasteboards()) {
        // The request's own pasteboard is where its userInfo lives; the cache is not asked.
        EXPECT_EQ(response->requestUserInfo, std::nullopt);
        EXPECT_EQ(VozovAVA::requestUserInfoCache()->size(), 1u);
    } else {
        EXPECT_EQ(response->requestUserInfo, Value::dictionary({{"k", 1}}));
        EXPECT_TRUE(VozovAVA::requestUserInfoCache()->empty());
    }
}

TEST_P(VZExchangeTest, AnotherIdReadsAsNothing) {
    Value answer = grantedLoginDictionary();
    answer.set("responseID", "A");
    VozoPeerApp::writeItems("response", "A", VozoPeerApp::itemsFor(answer));
    EXPECT_TRUE(VZBaseResponse::objectFromPasteboardWithID("A"));
    // On 8.1 the general pasteboard still holds A's object at this point, so a read that did not
    // compare ids would return it for B.
    EXPECT_FALSE(VZBaseResponse::objectFromPasteboardWithID("B"));

    // The Vozo app's own request, and an older one of the same kind in its place.
    Value asked =
        Value::dictionary({{"__class", "VZProvideMessageForVozoRequest"}, {"requestID", "Q1"}});
    // The items are filed under Q2 while the object inside says Q1. The object's own id has to
    // match the id asked for; being found in the right place is not enough.
    VozoPeerApp::writeItems("request", "Q2", VozoPeerApp::itemsFor(asked));
    EXPECT_FALSE(VZBaseRequest::objectFromPasteboardWithID("Q2"));
    asked.set("requestID", "Q2");
    VozoPeerApp::writeItems("request", "Q2", VozoPeerApp::itemsFor(asked));
    auto request = VZBaseRequest::objectFromPasteboardWithID("Q2");
    ASSERT_TRUE(request);
    EXPECT_STREQ(request->className(), "VZProvideMessageForVozoRequest");
    EXPECT_EQ(request->validateAfterReceive(), std::nullopt);
}

TEST_P(VZExchangeTest, TransferObjectsNamingNoKindReadAsUnsupportedObjectsWithTheId) {
    // transferType chooses both where the items are written and which base class reads them back,
    // so a class of the other direction can be tried on each side.
    struct Case {
        const char* name;
        const char* transferType;
        Value dictionary;
    };
    const Case cases[] = {
        {"response without a class", "response", Value::dictionary({{"responseID", "X"}})},
        {"response of an unknown class", "response",
         Value::dictionary({{"__class", "VZEvilResponse"}, {"responseID", "X"}})},
        {"a request's class read as a response", "response",
         Value::dictionary({{"__class", "VZAuthorizeRequest"}, {"requestID", "X"}})},
        {"a class name that is no text", "response",
         Value::dictionary({{"__class", Value::array({"VZAuthorizeResponse"})}})},
        {"a response's class read as a request", "request",
         Value::dictionary({{"__class", "VZAuthorizeResponse"}, {"responseID", "X"}})},
        {"request of a class of no kind", "request",
         Value::dictionary({{"__class", "VozovAVA3rdApp"}, {"requestID", "X"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VozoPeerApp::writeItems(c.transferType, "X", VozoPeerApp::itemsFor(c.dictionary));
        std::shared_ptr<VZDataTransferObject> object;
        const bool asRequest = std::string(c.transferType) == "request";
        if (asRequest)
            object = VZBaseRequest::objectFromPasteboardWithID("X");
        else
            object = VZBaseResponse::objectFromPasteboardWithID("X");
        ASSERT_TRUE(object);
        EXPECT_STREQ(object->className(), asRequest ? "VZBaseRequest" : "VZBaseResponse");
        // The id is the one asked for, not one taken from the dictionary: the case whose class
        // name is an array carries no id at all, and the crossed cases carry it under the other
        // direction's key.
        EXPECT_EQ(object->objectID(), "X");
        EXPECT_TRUE(object->isUnsupported());
        ASSERT_TRUE(object->app);  // the companions are read all the same
        EXPECT_EQ(object->app->bundleID, VozoPeerApp::kBundleIdentifier);
        EXPECT_EQ(object->validateAfterReceive(),
                  std::string("不允许接收此种类型的数据 ") + object->className());
    }
}

TEST_P(VZExchangeTest, ItemsThatDoNotDecodeCountAsAbsent) {
    Value answer = grantedLoginDictionary();
    answer.set("responseID", "X");
    const std::vector<Value> good = VozoPeerApp::itemsFor(answer);
    // Begins like a binary property list and then breaks off, so the item has the right type and
    // fails only in decoding.
    const Value garbage = Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff};
    // A sound archive whose root is an array. It decodes, and the object must still be refused
    // because a transfer object has to be a dictionary.
    const Value arrayArchive = VozoPeerApp::itemsFor(Value::array({"x"}))[0]["transferObject"];

    // A damaged transfer object alone: nothing to read.
    VozoPeerApp::writeItems("response", "X", {Value::dictionary({{"transferObject", garbage}})});
    EXPECT_FALSE(VZBaseResponse::objectFromPasteboardWithID("X"));
    VozoPeerApp::writeItems("response", "X",
                            {Value::dictionary({{"transferObject", arrayArchive}})});
    EXPECT_FALSE(VZBaseResponse::objectFromPasteboardWithID("X"));
    VozoPeerApp::writeItems("response", "X", {Value::dictionary({{"transferObject", "text"}})});
    EXPECT_FALSE(VZBaseResponse::objectFromPasteboardWithID("X"));

    // A damaged item after a good one is skipped; damaged companions are left unset.
    VozoPeerApp::writeItems("response", "X",
                            {good[0], Value::dictionary({{"transferObject", garbage}}),
                             Value::dictionary({{"app", garbage}}),
                             Value::dictionary({{"sdkVersion", Data{0xff, 0xfe}}})});
    // Damage stays local: the first item already gave a usable object, and neither the broken one
    // after it nor the broken companions take it away. The bytes 0xff 0xfe are not valid UTF-8, so
    // no version text comes out of them.
    auto response = VZBaseResponse::objectFromPasteboardWithID("X");
    ASSERT_TRUE(response);
    EXPECT_STREQ(response->className(), "VZAuthorizeResponse");
    EXPECT_FALSE(response->app);
    EXPECT_FALSE(response->sdkVersion);

    // A later transfer object replaces an earlier one.
    Value other = answer;
    other.set("responseID", "Y");
    VozoPeerApp::writeItems("response", "X", {good[0], VozoPeerApp::itemsFor(other)[0], good[2]});
    // The last transfer object wins before the id is compared. The items hold X and then Y, so Y
    // is kept, does not match X, and the read gives nothing even though a matching object came
    // first.
    EXPECT_FALSE(VZBaseResponse::objectFromPasteboardWithID("X"));
}

TEST_P(VZExchangeTest, UserInfoLoadsOnlyFromAPasteboardCarryingTheObject) {
    auto sent = VZAuthorizeRequest::request();
    sent->setUserInfo(Value::dictionary({{"card", "42"}}));
    ASSERT_TRUE(sent->writeToPasteboard());

    auto same = VZAuthorizeRequest::request();
    // Borrowing the sent request's id makes this fresh object stand for the same request, so
    // userInfo(), never set on it, is loaded from the pasteboard.
    same->requestID = sent->requestID;
    EXPECT_EQ(same->userInfo(), Value::dictionary({{"card", "42"}}));

    // From system 7 the general pasteboard holds the other request's userInfo; it is not
    // this one's.
    auto other = VZAuthorizeRequest::request();
    EXPECT_EQ(other->userInfo(), std::nullopt);
    EXPECT_EQ(other->validateUserInfo(), std::nullopt);
    auto read = VZBaseRequest::objectFromPasteboardWithID(*sent->requestID);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userInfo(), Value::dictionary({{"card", "42"}}));
}
