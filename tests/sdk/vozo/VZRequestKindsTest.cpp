// Groups: directions (which kinds each side sends and receives, which response answers
// which request); checks of each kind at and past its limits; transfer dictionaries
// (every kind round-trips, the share request's keys, the share response's login keys);
// mapping by class name (only the kinds of the reading direction); constructors.
#include <gtest/gtest.h>

#include <functional>

#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZBaseMediaObject.h"
#include "sdk/vozo/VZImageObject.h"
#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZOrderObject.h"
#include "sdk/vozo/VZPaymentRequest.h"
#include "sdk/vozo/VZProvideMessageForVozoRequest.h"
#include "sdk/vozo/VZSDKAppRecommendRequest.h"
#include "sdk/vozo/VZSDKNormalWebRequest.h"
#include "sdk/vozo/VZSendMessageToVozoRequest.h"
#include "sdk/vozo/VZTransferClass.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "tests/sdk/vozo/VozoTestSupport.h"

namespace {

// Gives the form in which an object travels, starting from an empty dictionary so that each key in
// the result was written by the object itself. Tests compare these forms as whole values.
Value transferDictionary(const VZDataTransferObject& object) {
    Value d = Value::emptyDictionary();
    object.storeToDictionary(d.mutableDictionary());
    return d;
}

// A login answer that passes the receive checks. Each call builds a new object, so a test can
// clear one field to provoke one error without touching other tests. The date is fixed, which
// keeps comparisons repeatable.
std::shared_ptr<VZAuthorizeResponse> grantedLogin() {
    auto login = VZAuthorizeResponse::response();
    login->userID = "1404376560";
    login->accessToken = "2.00abc";
    login->expirationDate = NSDate::dateWithTimeIntervalSince1970(1'700'000'000);
    login->refreshToken = "2.00ref";
    return login;
}

// Sets the text and leaves image and media empty, so a check that fails on such a message can only
// be about its text.
std::shared_ptr<VZMessageObject> textMessage(std::string text) {
    auto message = VZMessageObject::message();
    message->text = std::move(text);
    return message;
}

}  // namespace

class VZRequestKindsTest : public VirtualTimeTest {
protected:
    TemporaryDevice device_;
};

TEST_F(VZRequestKindsTest, EachKindTravelsOneWayAndKnowsItsAnswer) {
    // The two flags are seen from this side: sent means that the app may send the kind to the Vozo
    // app, received that it may accept it from there. Rows for responses leave answeredBy null,
    // and the loop does not read it for them.
    struct Case {
        std::shared_ptr<VZDataTransferObject> object;
        bool sent, received;
        const char* answeredBy;  // requests only
    };
    // Two rows are easy to get wrong. The plain page kinds travel in neither direction, and both
    // page requests name VZBaseResponse as their answer although response classes of their own are
    // listed right below them.
    const Case cases[] = {
        {VZAuthorizeRequest::request(), true, false, "VZAuthorizeResponse"},
        {VZAuthorizeResponse::response(), false, true, nullptr},
        {VZSendMessageToVozoRequest::request(), true, false, "VZSendMessageToVozoResponse"},
        {VZSendMessageToVozoResponse::response(), false, true, nullptr},
        {VZProvideMessageForVozoRequest::request(), false, true, "VZProvideMessageForVozoResponse"},
        {VZProvideMessageForVozoResponse::response(), true, false, nullptr},
        {VZPaymentRequest::request(), true, false, "VZPaymentResponse"},
        {VZPaymentResponse::response(), false, true, nullptr},
        {VZSDKAppRecommendRequest::request(), true, false, "VZBaseResponse"},
        {VZSDKAppRecommendResponse::response(), false, true, nullptr},
        {VZSDKNormalWebRequest::request(), false, false, "VZBaseResponse"},
        {VZSDKNormalWebResponse::response(), false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->className());
        EXPECT_EQ(c.object->canBeSent(), c.sent);
        EXPECT_EQ(c.object->canBeReceived(), c.received);
        if (auto request = std::dynamic_pointer_cast<VZBaseRequest>(c.object)) {
            EXPECT_STREQ(request->associateResponseClass().name, c.answeredBy);
            // The class record holds a name and a way to make an object. Both are compared with
            // the expected name, so a record whose name and factory disagree fails here.
            auto answer = request->associateResponseClass().make();
            EXPECT_STREQ(answer->className(), c.answeredBy);
            answer->app = request->app;  // the page requests name the running app
            EXPECT_TRUE(request->canAssociateWithResponse(
                *std::dynamic_pointer_cast<VZBaseResponse>(answer)));
            // The recommend request is the one kind here that the Vozo app cannot handle. The name
            // is wrapped in std::string because comparing two char pointers would compare
            // addresses, not text.
            EXPECT_EQ(request->canHandleByVozoClientApp(),
                      std::string(c.object->className()) != "VZSDKAppRecommendRequest");
        }
    }
}

TEST_F(VZRequestKindsTest, ChecksOfEachKind) {
    // A row holds one object, the direction it is checked in and the exact message expected;
    // nullopt means that the check passes.
    struct Case {
        const char* name;
        // A function, not a finished object, so the object is built inside the loop, where the
        // trace already names the row.
        std::function<std::shared_ptr<VZDataTransferObject>()> make;
        bool sending;  // checked as this side sends it, else as it receives it
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {.name = "login with a 1,024-unit redirect and no scope",
         .make =
             [] {
                 auto r = VZAuthorizeRequest::request();
                 // The limit counts characters, not bytes: this one takes three bytes in UTF-8, so
                 // 1,024 of them are 3,072 bytes and still pass. The next row adds one more and
                 // fails.
                 r->redirectURI = repeatedText("中", 1024);
                 return r;
             },
         .sending = true,
         .error = std::nullopt},
        {.name = "login with a 1,025-unit redirect",
         .make =
             [] {
                 auto r = VZAuthorizeRequest::request();
                 r->redirectURI = repeatedText("中", 1025);
                 return r;
             },
         .sending = true,
         .error = "认证请求中的redirectURI不能为空且长度不能大于1K"},
        {.name = "login without a redirect",
         .make = [] { return VZAuthorizeRequest::request(); },
         .sending = true,
         .error = "认证请求中的redirectURI不能为空且长度不能大于1K"},
        {.name = "login with a 1,024-unit scope",
         .make =
             [] {
                 auto r = VZAuthorizeRequest::request();
                 // A valid redirect is needed in the scope rows, since a missing one is an error
                 // of its own and would hide what the scope check says.
                 r->redirectURI = "https://vesk.example/cb";
                 r->scope = repeatedText("中", 1024);
                 return r;
             },
         .sending = true,
         .error = std::nullopt},
        {.name = "login with a 1,025-unit scope",
         .make =
             [] {
                 auto r = VZAuthorizeRequest::request();
                 r->redirectURI = "https://vesk.example/cb";
                 r->scope = repeatedText("中", 1025);
                 return r;
             },
         .sending = true,
         .error = "认证请求中的scope长度不能大于1K"},
        {.name = "granted login",
         .make = [] { return grantedLogin(); },
         .sending = false,
         .error = std::nullopt},
        {.name = "login answer without a user",
         .make =
             [] {
                 auto r = grantedLogin();
                 // User and token are both cleared, yet the expected message names the user. This
                 // pins the order of the checks: user first, then token.
                 r->userID.reset();
                 r->accessToken.reset();
                 return r;
             },
         .sending = false,
         .error = "认证响应中的userID不能为空"},
        {.name = "login answer without a token",
         .make =
             [] {
                 auto r = grantedLogin();
                 r->accessToken.reset();
                 return r;
             },
         .sending = false,
         .error = "认证响应中的accessToken不能为空"},
        {.name = "login answer without an expiration date",
         .make =
             [] {
                 auto r = grantedLogin();
                 // User and token stay filled in, so the date is the one thing left to complain
                 // about.
                 r->expirationDate.reset();
                 return r;
             },
         .sending = false,
         .error = "认证响应中的expirationDate不能为空"},
        {.name = "cancelled login answer without anything",
         .make =
             [] {
                 auto r = VZAuthorizeResponse::response();
                 // With a status other than success the login fields are not required. The same
                 // empty answer with a success status would be refused for its missing user.
                 r->statusCode = -1;
                 return r;
             },
         .sending = false,
         .error = std::nullopt},
        {.name = "share without a message",
         .make = [] { return VZSendMessageToVozoRequest::request(); },
         .sending = true,
         .error = "请求中的消息体不能为空"},
        {.name = "share of a message too long",
         .make =
             [] {
                 return VZSendMessageToVozoRequest::requestWithMessage(
                     textMessage(repeatedText("中", 141)));
             },
         .sending = true,
         .error = "消息文本内容长度必须小于140个汉字"},
        {.name = "share of a text",
         .make = [] { return VZSendMessageToVozoRequest::requestWithMessage(textMessage("一句")); },
         .sending = true,
         .error = std::nullopt},
        {.name = "share result",
         .make = [] { return VZSendMessageToVozoResponse::response(); },
         .sending = false,
         .error = std::nullopt},
        {.name = "provided message missing",
         .make = [] { return VZProvideMessageForVozoResponse::response(); },
         .sending = true,
         .error = "响应中的消息体不能为空"},
        {.name = "provided message empty",
         .make =
             [] {
                 // A message is present here, so this gets past the check for a missing one in the
                 // row above and fails in the message's own check, which wants a text, an image or
                 // a media object.
                 return VZProvideMessageForVozoResponse::responseWithMessage(
                     VZMessageObject::message());
             },
         .sending = true,
         .error = "消息中文本内容、图片内容和多媒体内容必须至少有一项不能为空"},
        {.name = "payment without an order",
         .make = [] { return VZPaymentRequest::request(); },
         .sending = true,
         .error = "请求中的订单结构不能为空"},
        {.name = "payment of an order without its string",
         .make = [] { return VZPaymentRequest::requestWithOrder(VZOrderObject::order()); },
         .sending = true,
         .error = "必须传递订单参数串"},
        {.name = "payment result without fields",
         .make = [] { return VZPaymentResponse::response(); },
         .sending = false,
         .error = std::nullopt},
        {.name = "provide-message request sent from this side",
         .make = [] { return VZProvideMessageForVozoRequest::request(); },
         .sending = true,
         .error = "不允许发送此种类型的数据 VZProvideMessageForVozoRequest"},
        {.name = "plain page request sent from this side",
         .make = [] { return VZSDKNormalWebRequest::request(); },
         .sending = true,
         .error = "不允许发送此种类型的数据 VZSDKNormalWebRequest"},
        {.name = "login request received from the Vozo app",
         .make = [] { return VZAuthorizeRequest::request(); },
         .sending = false,
         .error = "不允许接收此种类型的数据 VZAuthorizeRequest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = c.make();
        // The last three rows are refused for their direction, with the class name at the end of
        // the message. The login request there has no redirect either, but on receipt the
        // direction is what gets reported. A new kind therefore needs its directions set before
        // its field checks can matter.
        EXPECT_EQ(c.sending ? object->validateBeforeSend() : object->validateAfterReceive(),
                  c.error);
    }
}

// Each object is stored, read back and stored again. The values set up first are there to fill
// optional fields, because an empty field would put nothing to the test.
TEST_F(VZRequestKindsTest, EveryKindRoundTripsItsTransferDictionary) {
    auto login = VZAuthorizeRequest::request();
    login->redirectURI = "https://vesk.example/cb";
    login->scope = "all";

    auto image = VZImageObject::object();
    image->imageData = Data{0x89, 'P', 'N', 'G'};
    auto picture = VZMessageObject::message();
    picture->text = "配图";
    picture->imageObject = image;
    // The media object goes into a message of its own, so the list has one share with an image and
    // one with music, and both nested forms are read back.
    auto music = VZMusicObject::object();
    music->objectID = "m";
    music->title = "歌";
    music->musicUrl = "https://m/1";
    auto song = VZMessageObject::message();
    song->mediaObject = music;

    auto shareResult = VZSendMessageToVozoResponse::response();
    shareResult->authResponse = grantedLogin();
    // The share has a status of its own, separate from that of the login it carries; setting both
    // parts shows that they do not get in each other's way.
    shareResult->statusCode = -8;
    auto order = VZOrderObject::order();
    order->orderString = "partner=1";
    auto paid = VZPaymentResponse::response();
    paid->payStatusCode = "9000";
    paid->payStatusMessage = "成功";
    auto answered = grantedLogin();
    // A response carries the ID of the request it answers, and that ID has to survive the trip for
    // the two to be matched.
    answered->requestID = "REQ";

    // New request and response kinds belong in this list; the base classes are in it too, as they
    // can be mapped in their own right.
    const std::shared_ptr<VZDataTransferObject> objects[] = {
        login,
        answered,
        VZSendMessageToVozoRequest::requestWithMessage(picture),
        VZSendMessageToVozoRequest::requestWithMessage(song),
        shareResult,
        VZProvideMessageForVozoRequest::request(),
        VZProvideMessageForVozoResponse::responseWithMessage(picture),
        VZPaymentRequest::requestWithOrder(order),
        paid,
        VZSDKAppRecommendRequest::request(),
        VZSDKAppRecommendResponse::response(),
        VZSDKNormalWebRequest::request(),
        VZSDKNormalWebResponse::response(),
        VZBaseRequest::request(),
        VZBaseResponse::response(),
    };
    for (const auto& object : objects) {
        SCOPED_TRACE(object->className());
        const Value form = transferDictionary(*object);
        // The class name stored under "__class" is what the reading side uses to choose the class
        // to make, so it must be the exact name that className() reports.
        EXPECT_EQ(form["__class"], Value(object->className()));
        std::shared_ptr<VZDataTransferObject> back;
        // Each base class maps only kinds of its own direction and gives null for the others, so
        // the reader has to be picked by the object's transfer type.
        if (std::string(object->transferType()) == "request")
            back = VZBaseRequest::mappedObjectWithDictionary(form);
        else
            back = VZBaseResponse::mappedObjectWithDictionary(form);
        ASSERT_TRUE(back);
        EXPECT_STREQ(back->className(), object->className());
        EXPECT_EQ(back->objectID(), object->objectID());
        // Comparing the two stored forms covers nested objects and each key that was written,
        // without listing fields per kind. A field takes part only once it is stored and has been
        // given a value above.
        EXPECT_EQ(transferDictionary(*back), form);
    }

    // The login made while sharing travels as four keys of the share result.
    const Value form = transferDictionary(*shareResult);
    // The keys are flat: the dot is part of the key's text, and there is no nested dictionary
    // under "authResponse". Renaming one would break the exchange with the side that reads or
    // writes it.
    EXPECT_EQ(form["authResponse.userID"], Value("1404376560"));
    EXPECT_EQ(form["authResponse.accessToken"], Value("2.00abc"));
    EXPECT_EQ(form["authResponse.expirationDate"], Value::date(1'700'000'000));
    EXPECT_EQ(form["authResponse.refreshToken"], Value("2.00ref"));
    EXPECT_EQ(form["statusCode"], Value(-8));
    auto back = std::dynamic_pointer_cast<VZSendMessageToVozoResponse>(
        VZBaseResponse::mappedObjectWithDictionary(form));
    // The cast is tested before the login is reached through it, as the cast gives null if another
    // class was made.
    ASSERT_TRUE(back && back->authResponse);
    EXPECT_EQ(back->authResponse->expirationDate, shareResult->authResponse->expirationDate);
}

TEST_F(VZRequestKindsTest, AShareRequestCarriesOnlyItsMessage) {
    auto login = VZAuthorizeRequest::request();
    login->redirectURI = "https://vesk.example/cb";
    // The login request and the token are handed over together with the message, but the
    // comparison below is with a whole dictionary, so either of them turning up as an extra key
    // would fail the test.
    auto request =
        VZSendMessageToVozoRequest::requestWithMessage(textMessage("一句"), login, "2.00tok");
    // Passing a login request switches the composer fallback on; the form that takes just a
    // message leaves it off.
    EXPECT_TRUE(request->shouldShowComposerIfCannotShareInVZApp);
    EXPECT_FALSE(VZSendMessageToVozoRequest::requestWithMessage(textMessage("x"))
                     ->shouldShowComposerIfCannotShareInVZApp);
    // The request ID differs from object to object, so it is taken from the request instead of
    // being written out. The message is nested and carries its own "__class", which lets the
    // reader rebuild it.
    EXPECT_EQ(
        transferDictionary(*request),
        Value::dictionary(
            {{"__class", "VZSendMessageToVozoRequest"},
             {"requestID", *request->requestID},
             {"message", Value::dictionary({{"text", "一句"}, {"__class", "VZMessageObject"}})}}));
}

TEST_F(VZRequestKindsTest, AShareResultHasALoginOnlyWithItsUser) {
    // Token, date and refresh token are present and only the user is missing. The user decides
    // whether a login is made at all, so the other three keys are ignored and authResponse stays
    // null.
    const Value withoutUser = Value::dictionary({{"__class", "VZSendMessageToVozoResponse"},
                                                 {"responseID", "R"},
                                                 {"authResponse.accessToken", "t"},
                                                 {"authResponse.expirationDate", Value::date(1)},
                                                 {"authResponse.refreshToken", "r"}});
    auto read = std::dynamic_pointer_cast<VZSendMessageToVozoResponse>(
        VZBaseResponse::mappedObjectWithDictionary(withoutUser));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->authResponse);

    // A login the response already has is kept.
    auto existing = VZSendMessageToVozoResponse::response();
    existing->authResponse = grantedLogin();
    Value withUser = withoutUser;
    // The dictionary now has what it takes to make a login, so the old user ID surviving below
    // shows that the existing login wins, not that the keys were unusable.
    withUser.set("authResponse.userID", "other");
    existing->loadFromDictionary(withUser.asDictionary());
    EXPECT_EQ(existing->authResponse->userID, "1404376560");
}

// The class name comes from outside the app, so mapping must answer null for a name of the wrong
// direction, an unknown kind or a value of the wrong type, and must not make an object of some
// other class.
TEST_F(VZRequestKindsTest, ClassNamesMapOnlyWithinTheirDirection) {
    struct Case {
        const char* name;
        Value dictionary;
        // The two expectations belong to the two readers; a null means that the reader must make
        // nothing from the dictionary.
        const char* asRequest;  // class made, or nullptr
        const char* asResponse;
    };
    // VZMessageObject and VZDataTransferObject are real classes, yet they are neither requests nor
    // responses, so both readers refuse them. The last two rows hold a number where the name
    // should be, and a plain string in place of the dictionary.
    const Case cases[] = {
        {"a request kind", Value::dictionary({{"__class", "VZPaymentRequest"}}), "VZPaymentRequest",
         nullptr},
        {"a response kind", Value::dictionary({{"__class", "VZPaymentResponse"}}), nullptr,
         "VZPaymentResponse"},
        {"the base request", Value::dictionary({{"__class", "VZBaseRequest"}}), "VZBaseRequest",
         nullptr},
        {"no class", Value::dictionary({{"requestID", "X"}}), nullptr, nullptr},
        {"a class of no kind", Value::dictionary({{"__class", "VZMessageObject"}}), nullptr,
         nullptr},
        {"the transfer base", Value::dictionary({{"__class", "VZDataTransferObject"}}), nullptr,
         nullptr},
        {"a class name that is no text", Value::dictionary({{"__class", 7}}), nullptr, nullptr},
        {"no dictionary", Value("VZPaymentRequest"), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = VZBaseRequest::mappedObjectWithDictionary(c.dictionary);
        auto response = VZBaseResponse::mappedObjectWithDictionary(c.dictionary);
        // Null on either side becomes an empty string, so "nothing made" and "nothing expected"
        // compare as equal, and a mismatch prints the class name that was made.
        EXPECT_EQ(request ? std::string(request->className()) : "", c.asRequest ? c.asRequest : "");
        EXPECT_EQ(response ? std::string(response->className()) : "",
                  c.asResponse ? c.asResponse : "");
    }
    // The lookup takes the direction as a second argument, so a name that exists still gives
    // nothing when asked for under the other direction.
    EXPECT_FALSE(VZTransferClass::named("VZAuthorizeResponse", "request"));
    EXPECT_TRUE(VZTransferClass::named("VZAuthorizeResponse", "response"));
}

TEST_F(VZRequestKindsTest, PageRequestsDescribeTheRunningAppFromTheStart) {
    // Both elements are converted to the base pointer by hand, because a braced list in a
    // range-based for needs one common element type.
    for (const std::shared_ptr<VZBaseRequest>& request :
         {std::shared_ptr<VZBaseRequest>(
              VZSDKAppRecommendRequest::requestWithUIDs({"1", "2"}, "tok")),
          std::shared_ptr<VZBaseRequest>(VZSDKNormalWebRequest::request())}) {
        SCOPED_TRACE(request->className());
        // The app description is there straight after construction, before any send. Login
        // requests are made without one, as the check after the loop shows.
        ASSERT_TRUE(request->app);
        EXPECT_EQ(request->app->bundleID, "com.vesk.app");
    }
    EXPECT_FALSE(VZAuthorizeRequest::request()->app);
    auto invite = VZSDKAppRecommendRequest::requestWithUIDs({"1", "2"}, "tok");
    // The user IDs keep the order in which they were given.
    EXPECT_EQ(invite->uids, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(invite->access_token, "tok");
}
