// The library's entry points on a simulated phone, with the Lumechat app as a test double
// (LumechatPeerApp) that notes the URLs it is opened with and reads the pasteboards itself.
// Groups: registration and the install checks; requests sent inside their URLs (login,
// payment, profile, web view, cards) and through the pasteboard (shares, the login before
// system 7, a failed open); answers (login, payment, cards, pasteboard messages by command,
// the conversation account); query parsing; a share answered end to end.
#include <gtest/gtest.h>

#include "platform/foundation/NSJSONSerialization.h"
#include "sdk/lumechat/LMApi.h"
#include "sdk/lumechat/LMApiSettings.h"
#include "sdk/lumechat/NSString+LMApiNSStringURLArgumentsAdditions.h"
#include "shell/peers/LumechatPeerApp.h"
#include "tests/sdk/lumechat/LMApiTestSupport.h"
#include "tests/sdk/lumechat/LumechatTestSupport.h"

namespace {

// The common start of the URLs the Lumechat app is opened with. Requests sent inside their URLs
// add their own path and query, while pasteboard requests add just "sendreq/?".
const std::string kLMApiRoot = "lumechat://app/lm3a9d1c/";

// Optional texts, because a value never set and an empty one are separate cases in the login test.
std::shared_ptr<SendAuthReq> lmApiLogin(std::optional<std::string> scope,
                                        std::optional<std::string> state) {
    auto req = std::make_shared<SendAuthReq>();
    req->scope = std::move(scope);
    req->state = std::move(state);
    return req;
}

// A share with no picture or file data: its content is the link, which the record carries as
// "mediaUrl".
std::shared_ptr<SendMessageToLMReq> lmApiWebpageShare() {
    auto page = LMWebpageObject::object();
    page->webpageUrl = "http://127.0.0.1:8080/card/77";
    auto share = std::make_shared<SendMessageToLMReq>();
    share->message = LMMediaMessage::message();
    share->message->title = "一张卡片";
    share->message->description = "写字的地方";
    share->message->mediaObject = page;
    share->scene = LMSceneMoments;
    return share;
}

// Builds the message the Lumechat app leaves behind. Numbers are texts here, as in the library's
// own records. The "1" under returnFromApp marks an answer; messages that ask something of the
// application are written out in the tests with "0".
Value lmApiAnswer(const char* command, const char* result = "0") {
    return Value::dictionary(
        {{"command", command}, {"returnFromApp", "1"}, {"result", result}, {"sdkver", "1.5"}});
}

}  // namespace

// Adds the Lumechat app and a send helper to the library's fixture. start() decides whether the
// app is installed, and sent() turns a request into the URL that came out at the other end.
class LMApiTest : public LMApiFixture {
protected:
    // Registers, with the Lumechat app installed when asked.
    void start(bool installed = true) {
        // The double's existence is what counts as installed, so without it the pointer stays null
        // and the install checks answer no.
        if (installed) lumechatApp_ = std::make_unique<LumechatPeerApp>();
        LMApi::registerApp(kLMApiAppID);
    }
    // Sends the request and answers the URL the Lumechat app was opened with ("" for none).
    std::string sent(const std::shared_ptr<BaseReq>& req, bool* answer = nullptr) {
        // The count is remembered so that an URL from an earlier request is not mistaken for this
        // one's.
        const size_t before = lumechatApp_ ? lumechatApp_->openedURLs().size() : 0;
        const bool ok = LMApi::sendReq(req);
        if (answer) *answer = ok;
        // Opening an URL only queues it; the double notes it when the queue is delivered, so this
        // has to come before the comparison below.
        deliverURLs();
        if (!lumechatApp_ || lumechatApp_->openedURLs().size() == before) return "";
        // An URL that reached the app must go with a yes from sendReq. For the opposite case,
        // callers pass answer and check it themselves.
        EXPECT_TRUE(ok);
        return lumechatApp_->openedURLs().back();
    }
    std::unique_ptr<LumechatPeerApp> lumechatApp_;
};

class LMApiSystemsTest : public LMApiTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The fixture builds the phone with this version, which decides whether a share's file and the
    // login go over the pasteboard in the old way.
    std::string systemVersion() const override { return GetParam(); }
    // Compares as text: "6.1" sorts before "7" and "8.1" after it. This holds for versions with a
    // one-digit major number, as used here.
    bool beforeSystem7() const { return std::string(GetParam()) < "7"; }
};
INSTANTIATE_TEST_SUITE_P(Systems, LMApiSystemsTest, ::testing::Values("6.1", "8.1"),
                         [](const auto& test) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // so the version with its dot cannot serve as the suffix.
                             return std::string(test.param) == "6.1" ? "System6" : "System8";
                         });

TEST_F(LMApiTest, RegistrationKeepsTheIdAndTheInstallCheckAsksThePhone) {
    EXPECT_FALSE(LMApi::isLMAppInstalled());  // no id yet
    EXPECT_FALSE(LMApi::openLMApp());
    EXPECT_FALSE(LMApi::registerApp(""));
    EXPECT_EQ(LMApi::registeredAppID(), "");

    EXPECT_TRUE(LMApi::registerApp(kLMApiAppID));
    // The id alone is not enough: the phone must also have an application that answers the
    // Lumechat URL.
    EXPECT_FALSE(LMApi::isLMAppInstalled());
    EXPECT_FALSE(LMApi::isLMAppSupportApi());
    // A refused empty id leaves the earlier one in place, as the next check shows.
    EXPECT_FALSE(LMApi::registerApp(""));
    EXPECT_EQ(LMApi::registeredAppID(), kLMApiAppID);

    // Nothing is registered again: the library asks the phone at each call, so an app installed
    // later is noticed.
    lumechatApp_ = std::make_unique<LumechatPeerApp>();
    EXPECT_TRUE(LMApi::isLMAppInstalled());
    EXPECT_TRUE(LMApi::isLMAppSupportApi());
    EXPECT_EQ(LMApi::getApiVersion(), "1.5");
    EXPECT_TRUE(LMApi::openLMApp());
    deliverURLs();
    // Opening the app uses the root alone, with no request behind it.
    EXPECT_EQ(lumechatApp_->openedURLs(), std::vector<std::string>{kLMApiRoot});

    EXPECT_EQ(LMApi::getLMAppInstallUrl(), "https://itunes.apple.com/cn/app/id1034500000?mt=8");
    // The override answers the value it replaces, so that the end of the test can put it back and
    // later tests see the usual host.
    const auto previous =
        LMApiSettings::setOverride(LMApiSettings::kAppStoreHost, "http://127.0.0.1:9/");
    // The override ends in a slash and the path is joined without doubling it.
    EXPECT_EQ(LMApi::getLMAppInstallUrl(), "http://127.0.0.1:9/cn/app/id1034500000?mt=8");
    LMApiSettings::setOverride(LMApiSettings::kAppStoreHost, previous);
}

TEST_F(LMApiTest, LoginTravelsInItsURLWithScopeAndStateEscaped) {
    start();
    struct Case {
        const char* name;
        std::optional<std::string> scope, state;
        const char* url;  // after the root; nullptr: refused
    };
    // A missing state still sends an empty "state=", while a scope that is missing or empty
    // refuses the login. In the second case "&", "=", "/" and the space become %26, %3D, %2F and
    // %20, so "a&b=c/d e" stays one value.
    const Case cases[] = {
        {"the application's own", "snsapi_userinfo", "123",
         "auth/?scope=snsapi_userinfo&state=123"},
        {"characters that would split the query", "a&b=c/d e", "s&t=/ u",
         "auth/?scope=a%26b%3Dc%2Fd%20e&state=s%26t%3D%2F%20u"},
        {"no state", "snsapi_userinfo", std::nullopt, "auth/?scope=snsapi_userinfo&state="},
        {"empty scope", "", "123", nullptr},
        {"no scope", std::nullopt, "123", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        // sent() gives an empty text when nothing was opened, which is the expected result for a
        // refused login.
        EXPECT_EQ(sent(lmApiLogin(c.scope, c.state), &ok), c.url ? kLMApiRoot + c.url : "");
        EXPECT_EQ(ok, c.url != nullptr);
    }
    EXPECT_FALSE(LumechatPeerApp::peekMessage(kLMApiAppID));  // nothing on a pasteboard

    // With the Lumechat app installed, the login that could fall back to the web goes there.
    ASSERT_TRUE(LMApi::sendAuthReq(lmApiLogin("snsapi_userinfo", "9"), nullptr, lumechat()));
    deliverURLs();
    EXPECT_EQ(lumechatApp_->openedURLs().back(),
              kLMApiRoot + "auth/?scope=snsapi_userinfo&state=9");
    // A null request is refused even though the app is installed.
    EXPECT_FALSE(LMApi::sendAuthReq(nullptr, nullptr, lumechat()));
}

TEST_F(LMApiTest, PaymentNeedsAllItsTextsAndSignsWithSHA1) {
    start();
    // Builds a new order on each call, so blanking one text below leaves the others intact. The
    // "&" in the prepay id and the "=" in the package show that values are escaped.
    auto order = [] {
        auto req = std::make_shared<PayReq>();
        req->partnerId = "3817264055";
        req->prepayId = "lm7730&02";
        req->nonceStr = "Q4ZR7T1KVN83XW0MCP5HJD2S9BGL6FYE";
        req->timeStamp = 1420070400;
        req->package = "Sign=VeskPay";
        req->sign = "7E2A91D04C5B38F6A0D1E9C72B4F8356";
        return req;
    };
    // The URL is compared as a whole, so the order of the parameters counts too. signType is no
    // field set on the request; the library adds it as the last one.
    EXPECT_EQ(sent(order()),
              kLMApiRoot +
                  "pay/?nonceStr=Q4ZR7T1KVN83XW0MCP5HJD2S9BGL6FYE&package=Sign%3DVeskPay"
                  "&partnerId=3817264055&prepayId=lm7730%2602&timeStamp=1420070400"
                  "&sign=7E2A91D04C5B38F6A0D1E9C72B4F8356&signType=SHA1");
    // Pointers to members let one loop blank each of the five texts in turn; a single empty one is
    // enough to refuse the payment.
    for (auto field : {&PayReq::package, &PayReq::partnerId, &PayReq::prepayId, &PayReq::sign,
                       &PayReq::nonceStr}) {
        auto req = order();
        (*req).*field = "";
        // Starts as the opposite of the expected answer, so the check below can only pass if
        // sent() stored a result.
        bool ok = true;
        EXPECT_EQ(sent(req, &ok), "");
        EXPECT_FALSE(ok);
    }
}

TEST_F(LMApiTest, OfficialAccountRequestsKeepTheirLimits) {
    start();
    auto profile = [](std::optional<std::string> name, std::optional<std::string> ext) {
        auto req = std::make_shared<JumpToBizProfileReq>();
        req->username = std::move(name);
        req->extMsg = std::move(ext);
        req->profileType = 1;
        return req;
    };
    auto web = [](int32_t type, std::optional<std::string> name, std::optional<std::string> ext) {
        auto req = std::make_shared<JumpToBizWebviewReq>();
        req->webType = type;
        req->tousrname = std::move(name);
        req->extMsg = std::move(ext);
        return req;
    };
    struct Case {
        const char* name;
        std::shared_ptr<BaseReq> req;
        std::string url;  // after the root; empty: refused
    };
    // Names need 1 to 1024 units, an extension of 2049 units is refused, and a web view is
    // accepted with type 0 but not with type 1. An empty or missing extension drops the "extmsg"
    // parameter altogether, unlike the login's state, which stays in the URL with no value.
    const Case cases[] = {
        {"profile", profile("gh_1&x", "hello world"),
         "openprofile/?username=gh_1%26x&profiletype=1&extmsg=hello%20world"},
        {"profile, empty extension", profile("gh_1", ""),
         "openprofile/?username=gh_1&profiletype=1"},
        {"profile, 1024-unit name", profile(std::string(1024, 'n'), std::nullopt),
         "openprofile/?username=" + std::string(1024, 'n') + "&profiletype=1"},
        {"profile, 1025-unit name", profile(std::string(1025, 'n'), std::nullopt), ""},
        {"profile, 2049-unit extension", profile("gh_1", std::string(2049, 'e')), ""},
        {"profile, no name", profile(std::nullopt, "x"), ""},
        {"web view", web(0, "gh_2", "a=b"),
         "jumptobizwebview/?webtype=0&tousername=gh_2&extmsg=a%3Db"},
        {"web view, no extension", web(0, "gh_2", std::nullopt),
         "jumptobizwebview/?webtype=0&tousername=gh_2"},
        {"web view, type 1", web(1, "gh_2", std::nullopt), ""},
        {"web view, empty name", web(0, "", std::nullopt), ""},
        {"web view, 2049-unit extension", web(0, "gh_2", std::string(2049, 'e')), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sent(c.req), c.url.empty() ? "" : kLMApiRoot + c.url);
    }
}

TEST_F(LMApiTest, CardsTravelAsEscapedJSON) {
    start();
    auto card = [](std::optional<std::string> id, std::optional<std::string> ext) {
        auto item = std::make_shared<LMCardItem>();
        item->cardId = std::move(id);
        item->extMsg = std::move(ext);
        return item;
    };
    auto req = std::make_shared<AddCardToLMCardPackageReq>();
    // The first card has no extension and the second has one that is JSON itself, so its quotes
    // must survive both the JSON encoding and the URL escaping.
    req->cardAry = {card("pX8&1", std::nullopt), card("pX8 2", "{\"code\":\"12\"}")};
    const std::string url = sent(req);
    // Here the path's "/?" is escaped along with the JSON, so the text after the root has to be
    // unescaped as one piece before it can be split.
    ASSERT_TRUE(url.starts_with(kLMApiRoot + "cardpackage%2F%3F")) << url;
    const auto tail = lmApi_stringByUnescapingFromURLArgument(url.substr(kLMApiRoot.size()));
    ASSERT_TRUE(tail && tail->starts_with("cardpackage/?")) << url;
    // 13 is the length of "cardpackage/?"; what follows it is the JSON.
    const auto json = NSJSONSerialization::JSONObjectWithData(tail->substr(13));
    ASSERT_TRUE(json);
    // The cards are flattened into one dictionary with numbered keys, id0 and ext0 for the first.
    // A missing extension is sent as an empty text, not left out.
    EXPECT_EQ(
        *json,
        Value::dictionary(
            {{"id0", "pX8&1"}, {"ext0", ""}, {"id1", "pX8 2"}, {"ext1", "{\"code\":\"12\"}"}}));
    // Sending changes the caller's object: the extension that was unset now holds an empty text.
    EXPECT_EQ(req->cardAry[0]->extMsg, "");  // filled in on the card itself

    struct Case {
        const char* name;
        std::vector<std::shared_ptr<LMCardItem>> cards;
    };
    // One bad card refuses the whole request, even next to a good one, as the 1025-unit id shows.
    // The list must hold at least one card and not more than 40.
    const Case refused[] = {
        {"none", {}},
        {"41", std::vector<std::shared_ptr<LMCardItem>>(41, card("id", "x"))},
        {"a 1025-unit id", {card("ok", ""), card(std::string(1025, 'i'), "")}},
        {"an empty id", {card("", "x")}},
        {"a 2049-unit extension", {card("id", std::string(2049, 'e'))}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        auto bad = std::make_shared<AddCardToLMCardPackageReq>();
        bad->cardAry = c.cards;
        bool ok = true;
        EXPECT_EQ(sent(bad, &ok), "");
        EXPECT_FALSE(ok);
    }
    // Keeps the two cards from above and fills up to 40 with the same shared card. Together with
    // the refused 41 this fixes the limit, and it shows that repeated cards are allowed.
    req->cardAry.resize(40, card("id", "x"));
    EXPECT_NE(sent(req), "");
}

TEST_P(LMApiSystemsTest, SharesAreReadByTheLumechatApp) {
    start();
    const Data jpeg = *lumechatPicture()->JPEGRepresentation(0.8);
    // The URL only tells the app that a request is waiting; the content itself is on the
    // pasteboard.
    EXPECT_EQ(sent(pictureShareRequest(jpeg, "一张图")), kLMApiRoot + "sendreq/?");
    auto seen = LumechatPeerApp::peekMessage(kLMApiAppID);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->dictionary["command"], Value("1010"));
    EXPECT_EQ(seen->dictionary["objectType"], Value("2"));
    EXPECT_EQ(seen->dictionary["title"], Value("一张图"));
    // Before system 7 the picture's bytes travel apart from the record, so the double reports them
    // as fileBytes. From 7 on they are a value inside the record.
    if (beforeSystem7())
        EXPECT_EQ(seen->fileBytes, jpeg);
    else
        EXPECT_EQ(seen->dictionary["fileData"], Value(jpeg));

    EXPECT_EQ(sent(lmApiWebpageShare()), kLMApiRoot + "sendreq/?");
    // The second share has taken the first one's place, so this reads the web page and not the
    // picture.
    seen = LumechatPeerApp::peekMessage(kLMApiAppID);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->dictionary["objectType"], Value("5"));
    EXPECT_EQ(seen->dictionary["mediaUrl"], Value("http://127.0.0.1:8080/card/77"));
    EXPECT_EQ(seen->dictionary["scene"], Value("1"));
}

// Before system 7 the login is a pasteboard message; from 7 it never touches one.
TEST_P(LMApiSystemsTest, LoginBeforeSystem7IsAPasteboardMessage) {
    start();
    const std::string url = sent(lmApiLogin("snsapi_userinfo", "123"));
    const auto seen = LumechatPeerApp::peekMessage(kLMApiAppID);
    if (beforeSystem7()) {
        // The same URL as for a share, so the app can tell the two apart only by the command in
        // the message, 1030 against 1010.
        EXPECT_EQ(url, kLMApiRoot + "sendreq/?");
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->dictionary["command"], Value("1030"));
        EXPECT_EQ(seen->dictionary["scope"], Value("snsapi_userinfo"));
    } else {
        // The condition is the system version alone: the same request now carries scope and state
        // in the URL and leaves the pasteboard empty.
        EXPECT_EQ(url, kLMApiRoot + "auth/?scope=snsapi_userinfo&state=123");
        EXPECT_FALSE(seen);
    }
}

// Without the Lumechat app nothing opens the URL: the message just written is taken off
// the pasteboard again, so no other app reads the share.
TEST_P(LMApiSystemsTest, FailedOpenTakesTheMessageBackOff) {
    start(false);
    // The message is written before the open is tried, so a failure has to undo the write; the
    // checks below look for leftovers.
    EXPECT_FALSE(LMApi::sendReq(pictureShareRequest(*lumechatPicture()->JPEGRepresentation(0.8))));
    EXPECT_FALSE(LumechatPeerApp::peekMessage(kLMApiAppID));
    if (beforeSystem7()) {
        // Before system 7 the picture's bytes have a pasteboard of their own, which has to be
        // emptied along with the record. A pasteboard that is absent and one that is empty both
        // pass.
        EXPECT_EQ(LumechatPeerApp::content("lumechat_file").value_or(Data()).length(), 0u);
    } else {
        EXPECT_EQ(LumechatPeerApp::content("").value_or(Data()).length(), 0u);
    }
    // A message the record cannot become writes nothing at all.
    auto empty = std::make_shared<SendMessageToLMReq>();
    // Marked as a text share but with no text in it, which the library refuses before it writes
    // anything.
    empty->bText = true;
    empty->text = "";
    EXPECT_FALSE(LMApi::sendReq(empty));
}

TEST_F(LMApiTest, LoginAnswersFollowTheirQuery) {
    start();
    struct Case {
        const char* name;
        const char* url;
        int32_t errCode;
        std::optional<std::string> code, errStr, state, lang, country;
    };
    // The code decides the result: a real one gives 0, "authdeny" gives -4 with the reason as the
    // error text and no code, and a missing one gives -1. Values are handed on as they stand in
    // the URL, so "a%26b%3D" is not unescaped; an application comparing the state must allow for
    // that.
    const Case cases[] = {
        {"a code", "lm3a9d1c://oauth?code=0a1b2c&state=123&lang=zh_CN&country=CN", 0, "0a1b2c",
         std::nullopt, "123", "zh_CN", "CN"},
        {"refused", "lm3a9d1c://oauth?code=authdeny&reason=user%20said%20no", -4, std::nullopt,
         "user%20said%20no", std::nullopt, std::nullopt, std::nullopt},
        {"no code", "lm3a9d1c://oauth?state=x", -1, std::nullopt, std::nullopt, "x", std::nullopt,
         std::nullopt},
        {"no query", "lm3a9d1c://oauth", -1, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"the state as it came", "lm3a9d1c://oauth?code=9&state=a%26b%3D", 0, "9", std::nullopt,
         "a%26b%3D", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that lastResp cannot answer with the response of the case
        // before.
        lumechat()->resps.clear();
        // A refused or empty login still counts as handled: the yes means that the URL was the
        // library's, not that the login worked.
        ASSERT_TRUE(LMApi::handleOpenURL(*NSURL::URLWithString(c.url), lumechat()));
        const auto resp = lumechat()->lastResp<SendAuthResp>();
        ASSERT_TRUE(resp);
        EXPECT_EQ(resp->errCode, c.errCode);
        EXPECT_EQ(resp->code, c.code);
        EXPECT_EQ(resp->errStr, c.errStr);
        EXPECT_EQ(resp->state, c.state);
        EXPECT_EQ(resp->lang, c.lang);
        EXPECT_EQ(resp->country, c.country);
    }
}

TEST_F(LMApiTest, PaymentAndCardAnswers) {
    start();
    ASSERT_TRUE(LMApi::handleOpenURL(
        *NSURL::URLWithString("lm3a9d1c://pay/?returnKey=rk1&ret=-2&notifyStr=cancelled"),
        lumechat()));
    const auto paid = lumechat()->lastResp<PayResp>();
    ASSERT_TRUE(paid);
    // "ret" becomes the error code, and "notifyStr" the error text.
    EXPECT_EQ(paid->errCode, -2);
    EXPECT_EQ(paid->returnKey, "rk1");
    EXPECT_EQ(paid->errStr, "cancelled");
    // The bare prefix is no payment answer: with no message waiting, nothing is taken.
    lumechat()->resps.clear();
    EXPECT_FALSE(LMApi::handleOpenURL(*NSURL::URLWithString("lm3a9d1c://pay/"), lumechat()));
    EXPECT_TRUE(lumechat()->resps.empty());

    // Four entries, of which two are usable: the one with an empty card_id and the plain text are
    // skipped, leaving p1 and p2. The last has no card_ext and gives is_succ as a text, where the
    // first gives it as a number.
    const std::string info = lmApi_stringByEscapingForURLArgument(
        R"([{"card_id":"p1","card_ext":"e1","is_succ":1},{"card_id":"","is_succ":1},"text",)"
        R"({"card_id":"p2","is_succ":"0"}])");
    struct Case {
        const char* name;
        std::string query;
        int32_t errCode;
        std::vector<std::string> ids;
    };
    // Card info that is missing, broken or not an array gives an empty list, yet the delegate
    // still gets a response. Without an errCode in the query, the code is 0, as in the last case.
    const Case cases[] = {
        {"cards", "errCode=0&addCardInfo=" + info, 0, {"p1", "p2"}},
        {"no card info", "errCode=3", 3, {}},
        {"card info that is no JSON", "errCode=0&addCardInfo=%7Bnot", 0, {}},
        {"a JSON object",
         "addCardInfo=" + lmApi_stringByEscapingForURLArgument(R"({"card_id":"p1"})"),
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LMApi::handleOpenURL(
            *NSURL::URLWithString("lm3a9d1c://cardPackage/?" + c.query), lumechat()));
        const auto cards = lumechat()->lastResp<AddCardToLMCardPackageResp>();
        ASSERT_TRUE(cards);
        EXPECT_EQ(cards->errCode, c.errCode);
        std::vector<std::string> ids;
        for (const auto& card : cards->cardAry) ids.push_back(card->cardId.value_or(""));
        EXPECT_EQ(ids, c.ids);
        // Only the first case has two cards. Both forms of is_succ arrive as a number in
        // cardState: 1 from the number and 0 from the text "0".
        if (c.ids.size() == 2) {
            EXPECT_EQ(cards->cardAry[0]->extMsg, "e1");
            EXPECT_EQ(cards->cardAry[0]->cardState, 1u);
            EXPECT_EQ(cards->cardAry[1]->cardState, 0u);
        }
    }
}

TEST_P(LMApiSystemsTest, PasteboardMessagesAreHandedOverByCommand) {
    start();
    const NSURL url = *NSURL::URLWithString("lm3a9d1c://platformId=lumechat");
    // No delegate: nothing is read.
    LumechatPeerApp::leaveMessage(kLMApiAppID, lmApiAnswer("2020"));
    EXPECT_FALSE(LMApi::handleOpenURL(url, nullptr));
    // The message must still be waiting; with a delegate, as in the loop below, handling the URL
    // consumes it.
    EXPECT_TRUE(LumechatPeerApp::peekMessage(kLMApiAppID));

    struct Case {
        const char* name;
        Value message;
        bool taken;
        const char* record;  // "req:<class>" or "resp:<class>", or "" for no call
    };
    // The command picks the class handed to the delegate, and 2010 and 2020 both lead to a share
    // answer. An acknowledgement is taken without any call. The show request without its data is
    // refused, but its message is used up all the same.
    const Case cases[] = {
        {"a share answer", lmApiAnswer("2020", "-2"), true, "resp:SendMessageToLMResp"},
        {"a share answer with its locale", lmApiAnswer("2010"), true, "resp:SendMessageToLMResp"},
        {"a login answer", lmApiAnswer("2030"), true, "resp:SendAuthResp"},
        {"a request for content",
         Value::dictionary({{"command", "2000"},
                            {"returnFromApp", "0"},
                            {"result", "1"},
                            {"sdkver", "1.5"},
                            {"language", "zh_CN"}}),
         true, "req:GetMessageFromLMReq"},
        {"a launch",
         Value::dictionary({{"command", "2040"},
                            {"returnFromApp", "0"},
                            {"result", "1"},
                            {"sdkver", "1.5"},
                            {"messageExt", "x"}}),
         true, "req:LaunchFromLMReq"},
        {"an acknowledgement", lmApiAnswer("1070"), true, ""},
        {"a show request without application data",
         Value::dictionary({{"command", "1010"},
                            {"returnFromApp", "0"},
                            {"result", "1"},
                            {"sdkver", "1.5"},
                            {"objectType", "5"},
                            {"mediaUrl", "http://127.0.0.1/p"}}),
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumechat()->reqs.clear();
        lumechat()->resps.clear();
        // Each case leaves its own message, because the previous one was consumed.
        LumechatPeerApp::leaveMessage(kLMApiAppID, c.message);
        EXPECT_EQ(LMApi::handleOpenURL(url, lumechat()), c.taken);
        EXPECT_FALSE(LumechatPeerApp::peekMessage(kLMApiAppID));  // consumed either way
        std::string record;
        if (!lumechat()->reqs.empty()) {
            // The class is turned into a text so that a wrong one shows up by name in the failure
            // message; "req:?" stands for a class not expected here.
            const auto& req = lumechat()->reqs.back();
            record = std::dynamic_pointer_cast<GetMessageFromLMReq>(req) ? "req:GetMessageFromLMReq"
                     : std::dynamic_pointer_cast<LaunchFromLMReq>(req)   ? "req:LaunchFromLMReq"
                                                                         : "req:?";
        }
        if (!lumechat()->resps.empty()) {
            const auto& resp = lumechat()->resps.back();
            record = std::dynamic_pointer_cast<SendAuthResp>(resp) ? "resp:SendAuthResp"
                     : std::dynamic_pointer_cast<SendMessageToLMResp>(resp)
                         ? "resp:SendMessageToLMResp"
                         : "resp:?";
        }
        EXPECT_EQ(record, c.record);
        // For an empty expected text the first character is the terminator, so the count must be
        // 0. Otherwise there must be exactly one call, which also catches a message reported
        // twice.
        EXPECT_EQ(lumechat()->reqs.size() + lumechat()->resps.size(), c.record[0] ? 1u : 0u);
    }
    // Nothing waiting, or a URL of another app: not the library's.
    EXPECT_FALSE(LMApi::handleOpenURL(url, lumechat()));
    // A message is left on purpose, so the refusal that follows comes from the foreign scheme and
    // not from an empty pasteboard.
    LumechatPeerApp::leaveMessage(kLMApiAppID, lmApiAnswer("2020"));
    EXPECT_FALSE(LMApi::handleOpenURL(*NSURL::URLWithString("lm77f002://x"), lumechat()));
}

// The account of a received message rides on the next packed message, then is gone.
TEST_F(LMApiTest, ConversationAccountGoesOnTheNextMessageOnly) {
    start();
    Value received = lmApiAnswer("2020");
    received.set("account", "lm_acc_17");
    LumechatPeerApp::leaveMessage(kLMApiAppID, received);
    // What follows the scheme does not matter here; the answer comes from the waiting message.
    ASSERT_TRUE(LMApi::handleOpenURL(*NSURL::URLWithString("lm3a9d1c://x"), lumechat()));
    // Kept by the library after the delegate was called, until the next message is packed.
    EXPECT_EQ(LMApi::savedConversationAccount(), "lm_acc_17");

    const Data jpeg = *lumechatPicture()->JPEGRepresentation(0.8);
    ASSERT_NE(sent(pictureShareRequest(jpeg)), "");
    EXPECT_EQ(LumechatPeerApp::peekMessage(kLMApiAppID)->dictionary["account"], Value("lm_acc_17"));
    // Packing the share used the account up. If it stayed, later shares would be tied to a
    // conversation they do not belong to.
    EXPECT_EQ(LMApi::savedConversationAccount(), std::nullopt);
    // A second, identical share, so the only thing that can differ is the account.
    ASSERT_NE(sent(pictureShareRequest(jpeg)), "");
    EXPECT_FALSE(LumechatPeerApp::peekMessage(kLMApiAppID)->dictionary.find("account"));
}

TEST(LMApiParseTest, QueriesSplitAtAmpersandsAndTheFirstEquals) {
    using Params = std::map<std::string, std::string>;
    struct Case {
        const char* query;
        Params params;
    };
    // A value ends at a second "=", so "b=2=3" gives "2" and the rest is lost. A part without "="
    // is dropped, the later of two equal keys wins, and an empty key or value is kept. Nothing is
    // unescaped: "%26" stays as it is, so an escaped "&" never splits a value.
    const Case cases[] = {
        {"a=1&b=2=3", {{"a", "1"}, {"b", "2"}}},
        {"code=abc&state=x", {{"code", "abc"}, {"state", "x"}}},
        {"flag&y=1", {{"y", "1"}}},
        {"k=1&k=2", {{"k", "2"}}},
        {"e=&=v", {{"e", ""}, {"", "v"}}},
        {"s=%26", {{"s", "%26"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(LMApi::parseURLParams(c.query), c.params);
    }
}

// Register, share a picture; the Lumechat app reads the share and answers with a share
// response and the application's URL; the application's delegate hears errCode 0.
TEST_P(LMApiSystemsTest, ShareIsAnsweredThroughTheApplicationsURL) {
    start();
    std::optional<LumechatPeerApp::Message> read;
    // The answer runs when the double is handed an URL, which happens inside deliverURLs below. It
    // captures by reference, so the variable read must outlive that call.
    lumechatApp_->setAnswer([&](const NSURL& url) {
        // Reacts only to the share's own URL, so any other URL leaves no answer behind.
        if (url.absoluteString() != kLMApiRoot + "sendreq/?") return;
        // The share must be read before the answer is left, because the answer goes to the same
        // application's pasteboard and would take its place.
        read = LumechatPeerApp::peekMessage(kLMApiAppID);
        LumechatPeerApp::leaveMessage(kLMApiAppID, lmApiAnswer("2020"));
        LumechatPeerApp::openURL("lm3a9d1c://platformId=lumechat");
    });
    ASSERT_TRUE(LMApi::sendReq(pictureShareRequest(*lumechatPicture()->JPEGRepresentation(0.8))));
    // One call covers both directions: the share's URL reaches the Lumechat app, and the URL
    // opened from its answer reaches the application.
    deliverURLs();
    // Unset would mean that the Lumechat app was never asked, or that it found no message.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dictionary["command"], Value("1010"));
    // Exactly one URL came back, and the next check shows that the library recognised it as its
    // own.
    EXPECT_EQ(app_->urls, std::vector<std::string>{"lm3a9d1c://platformId=lumechat"});
    EXPECT_EQ(app_->handled, std::vector<bool>{true});
    const auto resp = lumechat()->lastResp<SendMessageToLMResp>();
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->errCode, 0);
}
