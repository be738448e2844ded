// Groups: identity (ids, pasteboard names, announcing URLs); items (which, in which
// order, holding what); checks (directions, userInfo size and form, responses with a
// failure status); pairing of requests and responses.
#include <gtest/gtest.h>

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSUUID.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZBaseResponse.h"
#include "sdk/vozo/VZDataTransferObject.h"
#include "sdk/vozo/VZPaymentRequest.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "tests/sdk/vozo/VozoTestSupport.h"

namespace {

std::shared_ptr<VozovAVA3rdApp> describedApp(const char* appKey, const char* bundleID) {
    auto app = std::make_shared<VozovAVA3rdApp>();
    app->appKey = appKey;
    app->bundleID = bundleID;
    return app;
}

size_t archivedSize(const Value& value) {
    // A value that cannot be archived counts as size 0 rather than stopping the test.
    return NSKeyedArchiver::archivedDataWithRootObject(value).value_or(Data()).length();
}

Value userInfoWithBlob(size_t bytes) {
    // The blob's length is the one thing that varies, so a test can choose the archive's size to
    // the byte.
    return Value::dictionary({{"blob", Data(std::vector<uint8_t>(bytes, 7))}});
}

}  // namespace

class VZDataTransferObjectTest : public VirtualTimeTest {
protected:
    TemporaryDevice device_;
};

TEST_F(VZDataTransferObjectTest, NewObjectsHaveFreshIdsAndTheLibraryVersion) {
    auto request = VZAuthorizeRequest::request();
    auto response = VZBaseResponse::response();
    ASSERT_TRUE(request->requestID && response->responseID);
    EXPECT_TRUE(NSUUID::fromString(*request->requestID));
    // The round trip fails if the id is not in the form that UUIDString writes, for example in its
    // letter case.
    EXPECT_EQ(*request->requestID, NSUUID::fromString(*request->requestID)->UUIDString());
    EXPECT_NE(request->requestID, VZAuthorizeRequest::request()->requestID);
    // objectID stands for a different field by kind: requestID in a request, responseID in a
    // response. A new response has no requestID yet, and the plain transfer object at the end has
    // no id at all.
    EXPECT_EQ(request->objectID(), request->requestID);
    EXPECT_EQ(response->objectID(), response->responseID);
    EXPECT_FALSE(response->requestID);
    EXPECT_EQ(response->statusCode, 0);
    EXPECT_EQ(request->sdkVersion, "003133000");
    EXPECT_TRUE(request->shouldOpenVozoAppInstallPageIfNotInstalled);
    EXPECT_TRUE(request->shouldShowWebViewForAuthIfCannotSSO);
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ(VZDataTransferObject::UUID().size(), 36u);

    response->setObjectID("R");
    EXPECT_EQ(response->responseID, "R");
    EXPECT_EQ(VZDataTransferObject().objectID(), std::nullopt);
}

TEST_F(VZDataTransferObjectTest, PasteboardNamesAndURLsCarryTheTransferTypeAndId) {
    // The name is the transfer type followed by the MD5 of the id in capital hex digits, here the
    // well-known digest of abc. The id itself does not appear in it.
    EXPECT_EQ(VZBaseRequest::pasteboardNameWithID("abc"),
              "vozovava_request_900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(VZBaseResponse::pasteboardNameWithID("abc"),
              "vozovava_response_900150983CD24FB0D6963F7D28E17F72");
    // Five characters with a zero byte after abc, yet the name is the one for abc: the digest
    // stops at the first zero byte. The subclass keeps the prefix of its base kind.
    EXPECT_EQ(VZAuthorizeResponse::pasteboardNameWithID(std::string("abc\0x", 5)),
              "vozovava_response_900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(VZBaseRequest::openVozoAppSchemeWithID("X"),
              "vozovava://request?id=X&sdkversion=003133000");
    // The scheme is vz followed by the app key; what comes after it has the same form as in the
    // vozovava URL above.
    EXPECT_EQ(VZBaseResponse::open3rdAppSchemeWithID("Y", "K"),
              "vzK://response?id=Y&sdkversion=003133000");

    auto request = VZPaymentRequest::request();
    // A fixed id replaces the random one, so that the instance methods can be held against the
    // same literals as the static ones.
    request->requestID = "abc";
    EXPECT_EQ(request->pasteboardName(), "vozovava_request_900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(request->openVozoAppScheme(), "vozovava://request?id=abc&sdkversion=003133000");
    EXPECT_EQ(request->open3rdAppSchemeWithAppKey("3718"),
              "vz3718://request?id=abc&sdkversion=003133000");
}

TEST_F(VZDataTransferObjectTest, ItemsAreTheTransferDictionaryCompanionsAndVersionInOrder) {
    auto request = VZAuthorizeRequest::request();
    request->redirectURI = "https://vesk.example/cb";
    std::vector<Value> items = request->transferObjectsForPasteboard();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].asDictionary().keys(), std::vector<std::string>{"transferObject"});
    EXPECT_EQ(unarchivedItem(items[0], "transferObject"),
              Value::dictionary({{"__class", "VZAuthorizeRequest"},
                                 {"requestID", *request->requestID},
                                 {"redirectURI", "https://vesk.example/cb"}}));
    // The version goes as its plain bytes, not through the archiver as the other items do.
    EXPECT_EQ(items[1], Value::dictionary({{"sdkVersion", Data::fromString("003133000")}}));

    request->setUserInfo(Value::dictionary({{"card", "42"}}));
    request->app = describedApp("3718", "com.vesk.app");
    items = request->transferObjectsForPasteboard();
    ASSERT_EQ(items.size(), 4u);
    std::vector<std::string> keys;
    for (const Value& item : items) {
        // One key for each item, which the next line relies on when it takes the first.
        ASSERT_EQ(item.size(), 1u);
        keys.push_back(item.asDictionary().keys()[0]);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"transferObject", "userInfo", "app", "sdkVersion"}));
    EXPECT_EQ(unarchivedItem(items[1], "userInfo"), Value::dictionary({{"card", "42"}}));
    EXPECT_EQ(unarchivedItem(items[2], "app"),
              Value::dictionary({{"appKey", "3718"}, {"bundleID", "com.vesk.app"}}));

    // Either companion alone.
    request->setUserInfo(std::nullopt);
    // transferObject, app and sdkVersion remain.
    EXPECT_EQ(request->transferObjectsForPasteboard().size(), 3u);

    // What cannot be archived (text that is not UTF-8) does not travel; without its
    // transfer dictionary the object writes nothing, and what the user copied stays.
    request->setUserInfo(Value::dictionary({{"bad", std::string("\xff")}}));
    EXPECT_EQ(request->transferObjectsForPasteboard().size(), 3u);
    // redirectURI is part of the transfer dictionary itself, so this time no item at all is made,
    // not even the app or the version.
    request->redirectURI = std::string("\xff");
    EXPECT_TRUE(request->transferObjectsForPasteboard().empty());
    ASSERT_TRUE(UIPasteboard::generalPasteboard()->setString("copied"));
    EXPECT_FALSE(request->writeToPasteboard());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "copied");
}

TEST_F(VZDataTransferObjectTest, EachSideRefusesTheKindsItMayNotSendOrReceive) {
    struct Case {
        std::shared_ptr<VZDataTransferObject> object;
        // The expected message, or nothing where the check passes.
        std::optional<std::string> beforeSend, afterReceive;
    };
    // A fresh response with status 0 is refused below as a plain VZBaseResponse, so it is the
    // changed status alone that lets these two through.
    auto failed = VZBaseResponse::response();
    failed->statusCode = -1;
    auto unsupported = VZBaseResponse::response();
    unsupported->statusCode = -99;
    const Case cases[] = {
        {std::make_shared<VZDataTransferObject>(), "不允许发送此种类型的数据 VZDataTransferObject",
         "不允许接收此种类型的数据 VZDataTransferObject"},
        {VZBaseRequest::request(), "不允许发送此种类型的数据 VZBaseRequest",
         "不允许接收此种类型的数据 VZBaseRequest"},
        {VZBaseResponse::response(), "不允许发送此种类型的数据 VZBaseResponse",
         "不允许接收此种类型的数据 VZBaseResponse"},
        // A failure passes without checks, whichever way it goes.
        {failed, std::nullopt, std::nullopt},
        {unsupported, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->className());
        EXPECT_EQ(c.object->validateBeforeSend(), c.beforeSend);
        EXPECT_EQ(c.object->validateAfterReceive(), c.afterReceive);
    }
}

TEST_F(VZDataTransferObjectTest, UserInfoMustArchiveToAtMostTenMegabytes) {
    auto request = VZAuthorizeRequest::request();
    request->redirectURI = "https://vesk.example/cb";
    EXPECT_EQ(request->validateUserInfo(), std::nullopt);  // none

    // The archive's size beyond the blob does not change between these sizes.
    const size_t overhead = archivedSize(userInfoWithBlob(10'000'000)) - 10'000'000;
    const Value atLimit = userInfoWithBlob(VZDataTransferObject::kMaxUserInfoBytes - overhead);
    const Value overLimit =
        userInfoWithBlob(VZDataTransferObject::kMaxUserInfoBytes - overhead + 1);
    // Checked with ASSERT because the cases below prove nothing if the sizes miss the border.
    ASSERT_EQ(archivedSize(atLimit), 10'485'760u);
    ASSERT_EQ(archivedSize(overLimit), 10'485'761u);

    request->setUserInfo(atLimit);
    // An archive of exactly the limit is accepted.
    EXPECT_EQ(request->validateUserInfo(), std::nullopt);
    EXPECT_EQ(request->validateBeforeSend(), std::nullopt);
    request->setUserInfo(overLimit);
    EXPECT_EQ(request->validateUserInfo(), "userInfo中的数据序列化后必须小于10M");
    EXPECT_EQ(request->validateBeforeSend(), "userInfo中的数据序列化后必须小于10M");

    // Text that is not UTF-8 has no archive.
    request->setUserInfo(Value::dictionary({{"bad", std::string("\xff\xfe")}}));
    EXPECT_EQ(request->validateBeforeSend(), "userInfo中的数据必须是可序列化的");
    // The userInfo check comes before the kind's own.
    request->redirectURI.reset();
    EXPECT_EQ(request->validateBeforeSend(), "userInfo中的数据必须是可序列化的");
    request->setUserInfo(std::nullopt);
    // With the userInfo gone, the message for the missing redirect URI comes through.
    EXPECT_EQ(request->validateBeforeSend(), "认证请求中的redirectURI不能为空且长度不能大于1K");
}

TEST_F(VZDataTransferObjectTest, ARequestPairsWithResponsesOfItsKindFromTheSameApp) {
    auto request = VZAuthorizeRequest::request();
    auto response = VZAuthorizeResponse::response();
    // Two unset apps count as equal, so this pair matches on kind alone.
    EXPECT_TRUE(request->canAssociateWithResponse(*response));  // neither names an app
    EXPECT_FALSE(request->canAssociateWithResponse(*VZBaseResponse::response()));
    EXPECT_FALSE(request->canAssociateWithResponse(*VZPaymentResponse::response()));
    // A plain request takes any response.
    EXPECT_TRUE(VZBaseRequest::request()->canAssociateWithResponse(*response));

    request->app = describedApp("3718", "com.vesk.app");
    // An app named on one side only does not match.
    EXPECT_FALSE(request->canAssociateWithResponse(*response));
    response->app = describedApp("3718", "com.vesk.app");
    // The name is not part of the comparison; the bundle id, changed further down, is.
    response->app->name = "another name";
    EXPECT_TRUE(request->canAssociateWithResponse(*response));
    response->app->bundleID = "com.other.app";
    EXPECT_FALSE(request->canAssociateWithResponse(*response));
}
