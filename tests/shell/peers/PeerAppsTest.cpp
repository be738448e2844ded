// Groups: the Lumechat app's answers to a login request (approved as an account with a
// code the local server trades once, declined, refused by the service, a request it
// must not answer); the Vozo app's answers (a token the server's profile call takes,
// cancelled); starting both for an address.
#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/device/SpringBoard.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "shell/peers/PeerApps.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"
#include "tools/devserver/DevServer.h"

namespace {

// Serves as a URL scheme as it stands: SetUp registers it for the asking app, and a Lumechat
// answer starts with this ID followed by "://".
constexpr const char* kPeerTestAppID = "lm5a17c03e9b42d6f8";
// Not a scheme by itself: the registration and the expected Vozo answer both put "vz" in front, so
// the two places must stay in step.
constexpr const char* kPeerTestAppKey = "4719305862";
constexpr const char* kPeerTestBundle = "com.vesk.peer-test";

}  // namespace

// Plays the app that asks for logins. A request leaves through SpringBoard::openURL, a peer app
// created by the test answers it with help from the local server, and the answer returns through
// the openURL hook into received_, where ask() picks it up. The peer app must exist before ask()
// or askVozo() is called.
class PeerAppsTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        DevServer::Options options;
        options.pictureFolder = dir_.file("pictures");
        options.closeAfterEachReply = true;  // stopping waits for no kept connection
        server_ = std::make_unique<DevServer>(options);
        std::string error;
        // Port 0 lets the system pick a free port, so the number in use is known only from the
        // return value.
        port_ = server_->start(0, &error);
        ASSERT_GT(port_, 0) << error;
        // The app that asks for logins and receives the answers.
        ASSERT_TRUE(SpringBoard::installApplication(
            {kPeerTestBundle, "Vesk", {kPeerTestAppID, std::string("vz") + kPeerTestAppKey}}));
        SpringBoard::ApplicationHooks hooks;
        // Both lists grow together, so sources_.back() names the sender of received_.back(). The
        // hook captures this, which is why TearDown drops running_ while the fixture is still
        // whole.
        hooks.openURL = [this](const NSURL& url, const std::string& source) {
            received_.push_back(url.absoluteString());
            sources_.push_back(source);
        };
        running_ = SpringBoard::launchApplication(kPeerTestBundle, hooks);
    }
    void TearDown() override {
        running_.reset();
        server_.reset();
        VirtualTimeTest::TearDown();
    }

    std::string address() const { return server_->baseURL(); }

    // Opens the URL from the asking app and waits for the one answer.
    std::string ask(const std::string& url) {
        // Counted before the URL is opened, so an answer that arrives during the openURL call is
        // still noticed. If none comes, the result is an empty string, which fails the callers'
        // prefix checks.
        const size_t before = received_.size();
        EXPECT_TRUE(SpringBoard::openURL(*NSURL::URLWithString(url), kPeerTestBundle));
        if (!clock_.runUntil([&] { return received_.size() > before; })) return {};
        return received_.back();
    }

    // Blocks on a real HTTP request. A failed connection and a body that is not JSON both give a
    // null Value. The HTTP status is not looked at, so a refusal with a JSON body reaches the
    // caller like any other reply.
    Value serverGet(const std::string& pathAndQuery) {
        httplib::Client client("127.0.0.1", port_);
        httplib::Result result = client.Get(pathAndQuery);
        if (!result) return Value();
        return NSJSONSerialization::JSONObjectWithData(result->body).value_or(Value());
    }

    // The Vozo login request as the Vozo library writes it, answered by the Vozo app;
    // the answer's transfer dictionary.
    std::optional<Value> askVozo(const std::string& id) {
        const Value request =
            Value::dictionary({{"__class", "VZAuthorizeRequest"},
                               {"requestID", id},
                               {"redirectURI", "https://api.vozo.com/oauth2/default.html"},
                               {"scope", "all"}});
        // The request has to be on the pasteboard before the URL is opened: the URL carries only
        // the id and the SDK version, and the id is what leads to the items.
        EXPECT_TRUE(VozoPeerApp::writeItems(
            "request", id,
            VozoPeerApp::itemsFor(
                request, std::nullopt,
                Value::dictionary({{"appKey", kPeerTestAppKey}, {"bundleID", kPeerTestBundle}}))));
        const std::string answer =
            ask("vozovava://request?id=" + id + "&sdkversion=" + VozoPeerApp::kSDKVersion);
        const std::string prefix = std::string("vz") + kPeerTestAppKey + "://response?id=";
        if (!answer.starts_with(prefix)) {
            ADD_FAILURE() << answer;
            return std::nullopt;
        }
        // Takes what stands between the prefix and the first "&": "R7&x=1" after the prefix gives
        // "R7". With no "&" the length is still huge, so substr takes the rest.
        const std::string responseID =
            answer.substr(prefix.size(), answer.find('&') - prefix.size());
        // The answer is spread over several items, so those without a transferObject are passed
        // over. The object itself is an archived dictionary and has to be unarchived.
        for (const Value& item : VozoPeerApp::itemsOnPasteboard("response", responseID))
            if (const Value* object = item.find("transferObject"))
                return NSKeyedUnarchiver::unarchiveObjectWithData(object->asData());
        // No failure is recorded here, so callers must assert that they got a value before they
        // read it.
        return std::nullopt;
    }

    TemporaryDevice device_;
    // Holds the server's picture folder and is declared before server_, so it is destroyed after
    // it.
    TemporaryDirectory dir_;
    std::unique_ptr<DevServer> server_;
    int port_ = 0;
    std::shared_ptr<SpringBoard::RunningApplication> running_;
    std::vector<std::string> received_, sources_;
};

// ---- Lumechat ----

TEST_F(PeerAppsTest, LumechatApprovesAsTheAccountWithACodeThatCountsOnce) {
    LumechatPeerApp lumechat;
    lumechat.approveLoginsAs(address(), "lin");
    // The state stands for "a b&c". Sent back unescaped, its "&" would split the answer's query
    // and the ends_with check below would fail.
    const std::string answer = ask(std::string("lumechat://app/") + kPeerTestAppID +
                                   "/auth/?scope=snsapi_userinfo&state=a%20b%26c");
    const std::string prefix = std::string(kPeerTestAppID) + "://oauth?code=";
    ASSERT_TRUE(answer.starts_with(prefix)) << answer;
    EXPECT_TRUE(answer.ends_with("&state=a%20b%26c")) << answer;  // the state as it was sent
    EXPECT_EQ(sources_.back(), LumechatPeerApp::kBundleIdentifier);
    const std::string code = answer.substr(prefix.size(), answer.find('&') - prefix.size());

    // Kept as one string so that both trades are identical and only the spent code can explain the
    // different replies.
    const std::string trade =
        std::string("/lumechat/sns/oauth2/access_token?appid=") + kPeerTestAppID +
        "&secret=9c9da7c50ad8d87a5d76d94cfa37a860&code=" + code + "&grant_type=authorization_code";
    Value token = serverGet(trade);
    EXPECT_EQ(token["unionid"].asString(), "lmu-lin-0001") << token;
    EXPECT_EQ(serverGet(trade)["errorcode"].integerValue(), 71407);  // the same code again
    // Each request gets a code of its own.
    const std::string second = ask(std::string("lumechat://app/") + kPeerTestAppID +
                                   "/auth/?scope=snsapi_userinfo&state=123");
    EXPECT_TRUE(second.starts_with(prefix));
    // Searches the whole answer for the first code. An empty first code would be found at position
    // 0, so this also fails if no code was given.
    EXPECT_EQ(second.find(code), std::string::npos);
}

TEST_F(PeerAppsTest, LumechatAnswersWithoutACodeWhenDeclinedOrRefused) {
    LumechatPeerApp lumechat;
    const std::string request =
        std::string("lumechat://app/") + kPeerTestAppID + "/auth/?scope=snsapi_userinfo&state=123";
    lumechat.approveLoginsAs(address(), "nobody");  // an account the service does not know
    // A refusal is still answered, with the state but no code parameter, so the asking app is not
    // left waiting.
    const std::string refused = ask(request);
    EXPECT_TRUE(refused.starts_with(std::string(kPeerTestAppID) + "://oauth?")) << refused;
    EXPECT_EQ(refused.find("code="), std::string::npos) << refused;
    EXPECT_TRUE(refused.ends_with("&state=123"));

    lumechat.declineLogins();
    // Unlike a refusal, declining does send a code parameter, holding the fixed word authdeny.
    EXPECT_EQ(ask(request), std::string(kPeerTestAppID) + "://oauth?code=authdeny&state=123");

    // Not a login, or an app id that cannot name a scheme: noted, not answered.
    lumechat.approveLoginsAs(address(), "lin");
    const size_t before = received_.size();
    for (const char* url : {"lumechat://app/lm5a17c03e9b42d6f8/sendreq/?",
                            "lumechat://app/lm%3A%2F%2Fx/auth/?scope=s&state=1"})
        ASSERT_TRUE(LumechatPeerApp::openURL(url));
    // Four URLs in all: the refused request, the declined one and the two from the loop.
    clock_.runUntil([&] { return lumechat.openedURLs().size() >= 4; });
    // Gives a wrongly sent answer the chance to arrive before received_ is compared.
    clock_.settle();
    EXPECT_EQ(lumechat.openedURLs().size(), 4u);
    EXPECT_EQ(received_.size(), before);
}

// ---- Vozo ----

TEST_F(PeerAppsTest, VozoApprovesWithATokenTheProfileCallTakes) {
    VozoPeerApp vozo;
    vozo.approveLoginsAs(address(), "lin");
    std::optional<Value> response = askVozo("Q1");
    ASSERT_TRUE(response);
    EXPECT_EQ((*response)["__class"].asString(), "VZAuthorizeResponse");
    EXPECT_EQ((*response)["statusCode"].integerValue(), 0);
    EXPECT_EQ((*response)["requestID"].asString(), "Q1");
    EXPECT_EQ((*response)["userID"].asString(), "5820001");
    // Compared with the test clock's wall time, since the test runs on virtual time.
    EXPECT_GT((*response)["expirationDate"].dateValue(), clock_.wallTime());
    // Spending the token at the server shows that the server knows it, which the response's fields
    // alone would not.
    Value show =
        serverGet("/vozo/2/users/show.json?access_token=" + (*response)["accessToken"].asString() +
                  "&uid=5820001");
    EXPECT_EQ(show["name"].asString(), "林间") << show;

    vozo.declineLogins();
    response = askVozo("Q2");
    ASSERT_TRUE(response);
    EXPECT_EQ((*response)["statusCode"].integerValue(), VozoPeerApp::kStatusCancelled);
    // The key must be absent altogether; an empty token would fail here.
    EXPECT_EQ(response->find("accessToken"), nullptr);
}

// ---- Both ----

TEST_F(PeerAppsTest, StartsBothAppsForTheServersAddress) {
    // An address that is not HTTP gives no peer apps at all.
    EXPECT_EQ(startPeerApps("file:///tmp/x"), nullptr);
    {
        // The inner braces end this object's life before the last two checks, which expect both
        // schemes to be gone.
        std::unique_ptr<PeerApps> peers = startPeerApps(address());
        ASSERT_TRUE(peers);
        const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
        // Each service has its own path under the server's scheme, host and port.
        EXPECT_EQ(peers->lumechatServiceURL(), origin + "/lumechat");
        EXPECT_EQ(peers->vozoServiceURL(), origin + "/vozo");
        EXPECT_TRUE(SpringBoard::canOpenURL(*NSURL::URLWithString("lumechat://")));
        EXPECT_TRUE(SpringBoard::canOpenURL(*NSURL::URLWithString("vozovava://")));
        std::optional<Value> response = askVozo("Q3");
        ASSERT_TRUE(response);
        EXPECT_EQ((*response)["userID"].asString(), "5820001");  // lin unless told otherwise
    }
    // Gone with the object.
    EXPECT_FALSE(SpringBoard::canOpenURL(*NSURL::URLWithString("lumechat://")));
    EXPECT_FALSE(SpringBoard::canOpenURL(*NSURL::URLWithString("vozovava://")));
}
