// Groups: the outside pages (every address the app's settings name for them answers its own
// page; a missing one, asked for by a browser, a page that says so); Vozo's login page (its
// accounts, an approval whose token the services and the application server take, a
// cancel, the requests it refuses, text it escapes); the feedback service (a thread from
// the uid to the developers' reply, sending again, photos, contact details, refusals); the
// app's settings.
#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/CCDigest.h"
#include "tests/support/TemporaryDirectory.h"
#include "tools/devserver/DevCommandLine.h"
#include "tools/devserver/DevFeedback.h"
#include "tools/devserver/DevOutsideLogin.h"
#include "tools/devserver/DevPages.h"
#include "tools/devserver/DevServer.h"

namespace {

// feedback() sends this key as "appkey", and the service takes it. A key of the same length with
// other characters gets 403 and a call with no key gets 400, both checked in
// FeedbackRefusesInTheServicesForm.
constexpr const char* kStandInAppKey = "4eab17eac96d0b818fac181b";

// A plain copy of the parts of a response the tests look at. A status of 0 is no HTTP status: it
// means the request got no response at all, so a server that is down fails a status check instead
// of crashing the test.
struct StandInAnswer {
    int status = 0;
    std::string contentType, body, location;
    // A null Value when the body does not parse as JSON, as with the HTML pages.
    Value json;
};

// Copies everything out of the result, so callers can pass a temporary from client.Get or
// client.Post and keep the answer after the client is gone.
StandInAnswer standInAnswer(const httplib::Result& result) {
    StandInAnswer a;
    if (!result) return a;
    a.status = result->status;
    // get_header_value gives an empty string for a header that is not there. The tests rely on
    // this below: an empty location means the server sent no redirect.
    a.contentType = result->get_header_value("Content-Type");
    a.body = result->body;
    a.location = result->get_header_value("Location");
    // The body is tried as JSON whatever its Content-Type says, and a failed parse is no error
    // here. A test that expected JSON then fails on the field it reads, with the body in its
    // message.
    a.json = NSJSONSerialization::JSONObjectWithData(result->body).value_or(Value());
    return a;
}

// The pairs of an address's query.
std::map<std::string, std::string> standInQuery(const std::string& address) {
    // An address without a question mark gives an empty map, so a redirect that lost its query
    // shows up as missing pairs.
    std::map<std::string, std::string> pairs;
    const size_t question = address.find('?');
    if (question == std::string::npos) return pairs;
    httplib::Params params;
    // Undoes the percent escapes as well as splitting the pairs, so the values can be compared
    // with plain text. It lives in httplib's detail namespace, which is not its public interface,
    // so look here first when an update of the library does not build.
    httplib::detail::parse_query_text(address.substr(question + 1), params);
    // Params is a multimap and may hold a name twice. Copied into a map, the last value of a
    // repeated name wins.
    for (const auto& [key, value] : params) pairs[key] = value;
    return pairs;
}

// Bytes of a real JPEG, one flat colour of 120 by 80 pixels. The photo test needs data that
// decodes as a picture, since the service answers 400 to a photo part that holds none.
std::string standInPhoto() {
    auto context = CGBitmapContext::create(120, 80, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaNoneSkipFirst);
    context->setRGBFillColor(0.8, 0.4, 0.2, 1);
    context->fillRect({{0, 0}, {120, 80}});
    UIImage image(context->createImage(), 1, UIImageOrientationUp);
    return image.JPEGRepresentation(0.8)->toString();
}

}  // namespace

// GoogleTest builds a new fixture for each test, so each starts with its own server, port and
// picture folder. Uids, threads and tokens made in one test do not exist in the next, which lets
// several tests reuse ids such as "Cmine" and "device-1".
class DevStandInsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DevServer::Options options;
        options.pictureFolder = dir_.file("pictures");
        server_ = std::make_unique<DevServer>(options);
        std::string error;
        // Port 0 lets the system pick a free one, so test runs side by side do not collide. The
        // real port is known only after start returns, which is why origin_ and redirect_ are
        // worked out below and not before.
        port_ = server_->start(0, &error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_GT(port_, 0) << error;
        origin_ = "http://127.0.0.1:" + std::to_string(port_);
        // Where the app, set up with this server's settings, has Vozo's login page send it
        // back to.
        for (const auto& [key, value] : DevServer::appSettings(origin_))
            if (key == "VozoAPIBaseURL") redirect_ = value + "/oauth2/default.html";
    }

    // httplib's client does not follow redirects unless told to. The login tests depend on that:
    // they read the 302 and its Location here, where a following client would return whatever the
    // target answered.
    StandInAnswer get(const std::string& pathAndQuery) {
        httplib::Client client("127.0.0.1", port_);
        return standInAnswer(client.Get(pathAndQuery));
    }
    // A call of the feedback service with the library's base form ("appkey", and "oid" of
    // the first device unless the fields name another).
    StandInAnswer feedback(const std::string& path, httplib::Params fields,
                           const std::optional<std::string>& photo = std::nullopt) {
        // emplace on a multimap adds a pair beside one of the same name instead of replacing it. A
        // caller that put its own "appkey" in the fields would send two, so the tests of a wrong
        // or absent key use a client directly.
        fields.emplace("appkey", kStandInAppKey);
        // The count check is what lets a test speak for another device: without it the request
        // would carry both the caller's oid and "device-1".
        if (!fields.count("oid")) fields.emplace("oid", "device-1");
        httplib::Client client("127.0.0.1", port_);
        // These two calls read and go as GET with the fields in the query. Any other path is
        // posted as a multipart form, the shape that can also carry a photo.
        if (path == "/user/getuid" || path == "/feedback/reply/show")
            return standInAnswer(client.Get("/api/v2" + path, fields, httplib::Headers()));
        httplib::MultipartFormDataItems parts;
        // An empty file name and content type make the part an ordinary form field.
        for (const auto& [key, value] : fields) parts.push_back({key, value, "", ""});
        // The part is labelled as plain bytes whatever it holds. The refusal test sends text that
        // is no picture under this same name and type, so the service has to judge by the bytes.
        if (photo) parts.push_back({"pic", *photo, "temp.jpeg", "application/octet-stream"});
        return standInAnswer(client.Post("/api/v2" + path, parts));
    }
    // Registers the device if need be and returns its uid; asking again for the same oid gives the
    // same one. Calls that name a uid need one handed out here, as an invented one is refused. The
    // check is EXPECT because GoogleTest's ASSERT macros return without a value and do not fit a
    // function that returns one.
    std::string uid(const std::string& oid = "device-1") {
        StandInAnswer a = feedback("/user/getuid", {{"resolution", "750*1334"}, {"oid", oid}});
        EXPECT_EQ(a.json["status"].integerValue(), 200) << a.body;
        return a.json["data"]["uid"].stringValue();
    }

    // No call hands this clock to the server, yet the thread test finds the service's created_at
    // equal to its wall time. Members are destroyed in reverse order, so the server goes first,
    // while the clock and the folder still exist.
    VirtualClock clock_;
    TemporaryDirectory dir_;
    std::unique_ptr<DevServer> server_;
    int port_ = 0;
    std::string origin_;
    // The address registered for app key 4719305862 on this server. The login page compares it
    // whole, so tests should build on this value and not write their own.
    std::string redirect_;
};

// ---- Pages ----

TEST_F(DevStandInsTest, EveryPageTheSettingsNameIsServed) {
    // Setting name to the start of the page's title. The check below looks for the opening tag
    // plus this text without the closing tag, so a page title may go on after it.
    const std::map<std::string, std::string> titles = {
        {"PrivacyArticleURL", "Vesk 隐私条款"},
        {"AboutArticleURL", "关于Vesk"},
        {"LumechatAccountArticleURL", "Vesk的Lumechat公众号"},
        {"SponsorArticleURL", "赞助Vesk"},
        {"VozoProfileURL", "Veskapp"},
        {"Vozo.FAQPage", "Vozo常见问题"},
        {"AppStoreURL", "Vesk - 应用商店"},
    };
    // Counts the settings that matched. A page setting dropped from appSettings would simply not
    // come up in the loop, and the comparison with titles.size() after it is what catches that.
    size_t pages = 0;
    for (const auto& [key, address] : DevServer::appSettings(origin_)) {
        auto title = titles.find(key);
        // appSettings also names service addresses that are not pages, and those are passed over.
        if (title == titles.end()) continue;
        SCOPED_TRACE(key);
        ++pages;
        // Fatal because the next line cuts origin_.size() characters off the address. With another
        // origin in front, the cut would leave a wrong path or throw.
        ASSERT_TRUE(address.starts_with(origin_ + "/")) << address;
        StandInAnswer page = get(address.substr(origin_.size()));
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
        EXPECT_NE(page.body.find("<title>" + title->second), std::string::npos) << page.body;
        EXPECT_EQ(page.body.find("<script"), std::string::npos);
        EXPECT_EQ(page.body.find("src="), std::string::npos);  // nothing loaded from elsewhere
    }
    EXPECT_EQ(pages, titles.size());
    // The pages of Vozo's phone-number login, as the library addresses them.
    EXPECT_NE(
        get("/vozo/dpool/ttt/h5/regagreement.php?from=h5&lang=zh_CN").body.find("Vozo使用协议"),
        std::string::npos);
    EXPECT_NE(get("/vozo/reg/privacyagreement?from=h5&wm=5172").body.find("Vozo隐私条款"),
              std::string::npos);
    EXPECT_NE(get("/feedback_sdk_webview/questions.html?appkey=x").body.find("常见问题"),
              std::string::npos);
    // get() does not ask for HTML, and a missing article under /pages/ still answers with the page
    // text. The JSON refusal in the next test is for an address outside that folder.
    StandInAnswer missing = get("/pages/nothing.html");
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body.find("页面不存在"), std::string::npos);
}

// An address the server has no page at: a browser asking for a page (its Accept names HTML)
// gets a page that says so, which a web view shows as a page; any other client the JSON
// refusal the app's calls read.
TEST_F(DevStandInsTest, AMissingAddressAnswersABrowserWithAPage) {
    const std::string browser = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    const struct {
        const char* name;
        const char* path;
        std::string accept;
        bool page;
    } cases[] = {
        {"no such address, a browser", "/nothing/here", browser, true},
        {"an article's name without its type, a browser", "/pages/about", browser, true},
        {"a profile that is no number, a browser", "/vozo/u/someone", browser, true},
        {"no such article, a browser", "/pages/nothing.html", browser, true},
        {"no such address, a client of any type", "/nothing/here", "*/*", false},
        {"no such address, a client of JSON", "/nothing/here", "application/json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Client client("127.0.0.1", port_);
        StandInAnswer a = standInAnswer(client.Get(c.path, {{"Accept", c.accept}}));
        EXPECT_EQ(a.status, 404);
        if (c.page) {
            EXPECT_EQ(a.contentType, "text/html; charset=utf-8");
            EXPECT_NE(a.body.find("<title>页面不存在</title>"), std::string::npos) << a.body;
            EXPECT_NE(a.body.find("这个地址没有页面。"), std::string::npos) << a.body;
        } else {
            EXPECT_EQ(a.contentType, "application/json; charset=utf-8");
            // The app server's refusals use "errormsg", while the feedback service's use
            // "error_msg". Since json gives an empty text for a name that is not there, mixing
            // them up shows as a failed comparison.
            EXPECT_EQ(a.json["errormsg"].asString(), "没有这个地址") << a.body;
        }
    }
}

// ---- Vozo's login page ----

TEST_F(DevStandInsTest, VozoLoginPageSignsInTheAccountChosen) {
    // One query serves the page, the approval and the cancel, since each of them checks client_id
    // and redirect_uri afresh. The redirect is escaped because it is an address inside another
    // address's query.
    const std::string query =
        "?response_type=code&client_id=4719305862&redirect_uri=" + DevPages::queryValue(redirect_) +
        "&scope=all";
    StandInAnswer page = get("/vozo/oauth2/authorize" + query);
    ASSERT_EQ(page.status, 200);
    for (const char* name : {"林间", "Kestrel", "Orion", "Comet", "取消"})
        EXPECT_NE(page.body.find(name), std::string::npos) << name;
    // Each account is a link relative to the page.
    EXPECT_NE(page.body.find("href=\"authorize/approve?client_id=4719305862&amp;redirect_uri="),
              std::string::npos)
        << page.body;

    StandInAnswer approved = get("/vozo/oauth2/authorize/approve" + query + "&account=orion");
    ASSERT_EQ(approved.status, 302) << approved.body;
    ASSERT_TRUE(approved.location.starts_with(redirect_ + "?")) << approved.location;
    // The login's outcome travels in the query of the redirect, so the token and the uid are read
    // from Location and not from a body.
    auto pairs = standInQuery(approved.location);
    EXPECT_EQ(pairs["uid"], "5820014");
    // stoll throws on empty text, so a missing expires_in ends the test with an exception here,
    // not with a comparison.
    EXPECT_GT(std::stoll(pairs["expires_in"]), 0);
    EXPECT_FALSE(pairs["refresh_token"].empty());
    // The token is one the Vozo service and the application server take for Orion.
    StandInAnswer show =
        get("/vozo/2/users/show.json?access_token=" + pairs["access_token"] + "&uid=5820014");
    EXPECT_EQ(show.json["name"].asString(), "Orion") << show.body;
    httplib::Client client("127.0.0.1", port_);
    // The adjacent literals join into one string, so the digest is taken over 358200143. The
    // platuid sent below, 5820014, is part of it, and a test for another account needs both
    // changed together.
    StandInAnswer login = standInAnswer(client.Post(
        "/vesk/loginfromotherplatform", httplib::Params{{"username", "Orion"},
                                                        {"gender", "M"},
                                                        {"actype", "3"},
                                                        {"ac", CCDigest::md5("35820014"
                                                                             "3")
                                                                   .hexString()},
                                                        {"platuid", "5820014"},
                                                        {"accesstoken", pairs["access_token"]},
                                                        {"v", "2"}}));
    EXPECT_EQ(login.status, 200) << login.body;
    EXPECT_EQ(login.json["user"]["username"].asString(), "Orion");

    StandInAnswer cancelled = get("/vozo/oauth2/authorize/cancel" + query);
    ASSERT_EQ(cancelled.status, 302);
    // The assignment replaces the whole map. Filling it in place would leave the approval's
    // access_token behind and spoil the last check.
    pairs = standInQuery(cancelled.location);
    EXPECT_EQ(pairs["error"], "access_denied");
    EXPECT_EQ(pairs["error_code"], std::to_string(DevOutsideLogin::kVozoAccessDenied));
    // count is used because pairs["access_token"] would insert an empty entry and could not tell a
    // missing token from an empty one.
    EXPECT_EQ(pairs.count("access_token"), 0u);
}

TEST_F(DevStandInsTest, VozoLoginPageRefusesWhatItCannotSendBack) {
    // A redirect the server accepts, ready to append after another parameter. The cases that
    // include it are thus refused for their other fault alone: no app, or an unknown account.
    const std::string redirect = "&redirect_uri=" + DevPages::queryValue(redirect_);
    struct Case {
        const char* name;
        std::string pathAndQuery;
    };
    const Case cases[] = {
        {"no app", "/vozo/oauth2/authorize?response_type=code" + redirect},
        {"no redirect", "/vozo/oauth2/authorize?client_id=4719305862"},
        {"a script address",
         "/vozo/oauth2/authorize?client_id=4719305862&redirect_uri=javascript:alert(1)"},
        {"an app's scheme",
         "/vozo/oauth2/authorize?client_id=4719305862&redirect_uri=vesk%3A%2F%2Fx"},
        {"approve an unknown account",
         "/vozo/oauth2/authorize/approve?client_id=4719305862" + redirect + "&account=nobody"},
        {"approve without a redirect",
         "/vozo/oauth2/authorize/approve?client_id=4719305862&account=lin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInAnswer a = get(c.pathAndQuery);
        EXPECT_EQ(a.status, 400);
        // The refusal is shown on the spot. Sending the error to the address given would itself be
        // a redirect to a place the server has not accepted.
        EXPECT_TRUE(a.location.empty());
        EXPECT_NE(a.body.find("Vozo 登录"), std::string::npos);
    }
    // What the query carries shows as text, never as markup.
    StandInAnswer page = get("/vozo/oauth2/authorize?client_id=%3Cb%3Ex%3C%2Fb%3E" + redirect);
    // The client_id decodes to <b>x</b>, which is no registered app, so this is a refusal page
    // that quotes the id.
    EXPECT_EQ(page.status, 400);
    // Both checks are needed: the absence of raw markup alone would also hold for a page that did
    // not show the id at all.
    EXPECT_EQ(page.body.find("<b>x</b>"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
}

// Vozo's login page serves only the apps registered with it, and sends a login back only to
// the address registered for the app, compared whole: anything else gets a page that says
// so, with no token and no redirect, as an authorization server answers.
TEST_F(DevStandInsTest, VozoLoginServesOnlyRegisteredAppsAndTheirAddresses) {
    const std::string port = std::to_string(port_);
    struct Case {
        const char* name;
        std::string client, redirect;
    };
    // Apart from the unregistered app, each case alters one part of the registered address. "More
    // path" and "a query added" would pass a comparison of beginnings. In "a user part" the text
    // before the @ is a user name and password, so the host is really elsewhere.example.
    const Case cases[] = {
        {"an app not registered", "5100000001", redirect_},
        {"another host", "4719305862", "http://elsewhere.example/vozo/oauth2/default.html"},
        {"another port", "4719305862", "http://127.0.0.1:9/vozo/oauth2/default.html"},
        {"https for http", "4719305862", "https://127.0.0.1:" + port + "/vozo/oauth2/default.html"},
        {"another path", "4719305862", origin_ + "/vozo/oauth2/other.html"},
        {"more path", "4719305862", redirect_ + "/x"},
        {"a query added", "4719305862", redirect_ + "?next=http%3A%2F%2Felsewhere.example"},
        {"a user part", "4719305862",
         "http://127.0.0.1:" + port + "@elsewhere.example/vozo/oauth2/default.html"},
    };
    for (const Case& c : cases) {
        // Escaping keeps the whole redirect inside one parameter. Without it, reserved characters
        // in an altered address could be read as part of the outer query and the case would test
        // something else.
        const std::string query = "?client_id=" + DevPages::queryValue(c.client) +
                                  "&redirect_uri=" + DevPages::queryValue(c.redirect);
        // The page, the approval and the cancel each have to refuse by themselves, since a client
        // can ask for the last two without opening the page: 8 cases at 3 addresses, 24 requests.
        for (const char* answer : {"", "/approve", "/cancel"}) {
            SCOPED_TRACE(std::string(c.name) + " " + answer);
            // The comparison goes through std::string because answer is a char pointer, and
            // comparing two pointers would not compare the text.
            StandInAnswer a = get(std::string("/vozo/oauth2/authorize") + answer + query +
                                  (answer == std::string("/approve") ? "&account=orion" : ""));
            EXPECT_EQ(a.status, 400) << a.body;
            EXPECT_TRUE(a.location.empty()) << a.location;
            EXPECT_NE(a.body.find("Vozo 登录"), std::string::npos);
            EXPECT_EQ(a.body.find("authorize/approve"), std::string::npos);  // no accounts
        }
    }
}

// Each app is registered with its own address: a server set up with a second app sends that
// app's logins to its address, and the app's own only to its own.
TEST_F(DevStandInsTest, VozoSendsEachRegisteredAppBackToItsOwnAddress) {
    // A second server beside the fixture's, with its own picture folder so the two do not share
    // files.
    DevServer::Options options;
    options.pictureFolder = dir_.file("apps-pictures");
    // Added to the apps already in the options, not put in their place: the approvals at the end
    // still need 4719305862 registered.
    options.vozoApps.push_back(
        {.appKey = "5100000002", .redirectAddress = "https://app.example/cb"});
    DevServer server(options);
    std::string error;
    const int port = server.start(0, &error);
    ASSERT_GT(port, 0) << error;
    // Built after start because the app's own address contains this server's port, which differs
    // from the fixture's.
    const std::string own =
        "http://127.0.0.1:" + std::to_string(port) + DevServer::kVozoRedirectPath;
    httplib::Client client("127.0.0.1", port);
    auto approve = [&](const std::string& appKey, const std::string& redirect) {
        return standInAnswer(client.Get("/vozo/oauth2/authorize/approve?client_id=" + appKey +
                                        "&redirect_uri=" + DevPages::queryValue(redirect) +
                                        "&account=orion"));
    };
    StandInAnswer second = approve("5100000002", "https://app.example/cb");
    EXPECT_EQ(second.status, 302) << second.body;
    EXPECT_TRUE(second.location.starts_with("https://app.example/cb?access_token="))
        << second.location;
    // Both addresses are registered, but for different apps. The crossed pairs show that an
    // address counts only together with its own app key, not as a member of one common list.
    EXPECT_EQ(approve("5100000002", own).status, 400);
    EXPECT_EQ(approve("4719305862", "https://app.example/cb").status, 400);
    StandInAnswer first = approve("4719305862", own);
    EXPECT_EQ(first.status, 302) << first.body;
    EXPECT_TRUE(first.location.starts_with(own + "?")) << first.location;
}

// ---- The feedback service ----

TEST_F(DevStandInsTest, FeedbackThreadGetsTheDevelopersReply) {
    const std::string device = uid();
    ASSERT_FALSE(device.empty());
    EXPECT_EQ(uid(), device);  // one uid a device

    // The first message uses one id for both the thread and itself, and later replies name the
    // thread by it. The created_at sent here is not kept: the answer carries the service's own
    // time.
    StandInAnswer first = feedback("/feedback/new", {{"uid", device},
                                                     {"feedback_id", "Cone"},
                                                     {"reply_id", "Cone"},
                                                     {"type", "user_reply"},
                                                     {"content", "希望能换字体颜色"},
                                                     {"created_at", "1420070400000"},
                                                     {"is_failed", "0"}});
    ASSERT_EQ(first.json["status"].integerValue(), 200) << first.body;
    EXPECT_EQ(first.json["data"]["feedback_id"].asString(), "Cone");
    const int64_t firstTime = first.json["data"]["created_at"].integerValue();
    // Seconds turned into milliseconds. The comparison can be exact because the virtual clock does
    // not run on between the request and this line.
    EXPECT_EQ(firstTime, int64_t(clock_.wallTime() * 1000));

    // Moves the second message to a later time than the first. The same step before the repeat
    // matters more: a message stored anew would get a created_at 5000 ms later, and the comparison
    // after it would fail.
    clock_.advanceBy(5);
    StandInAnswer second = feedback("/feedback/reply/new", {{"uid", device},
                                                            {"feedback_id", "Cone"},
                                                            {"reply_id", "Rtwo"},
                                                            {"content", "还有竖排的标点"}});
    ASSERT_EQ(second.json["status"].integerValue(), 200) << second.body;
    // The answer to a reply gives the message's own id under "feedback_id", not the thread's, so
    // Rtwo is expected here and not Cone.
    EXPECT_EQ(second.json["data"]["feedback_id"].asString(), "Rtwo");
    // Sent again after a failure that reached the service: answered as before, kept once.
    clock_.advanceBy(5);
    StandInAnswer again = feedback("/feedback/reply/new", {{"uid", device},
                                                           {"feedback_id", "Cone"},
                                                           {"reply_id", "Rtwo"},
                                                           {"content", "还有竖排的标点"}});
    EXPECT_EQ(again.json["data"]["created_at"], second.json["data"]["created_at"]);

    // No uid is sent: the device id that feedback() adds is enough to reach the device's own
    // thread. The very large updated_at does not shorten the list, as the whole thread is expected
    // back.
    StandInAnswer shown = feedback("/feedback/reply/show",
                                   {{"feedback_id", "Cone"}, {"updated_at", "99999999999999"}});
    ASSERT_EQ(shown.json["status"].integerValue(), 200) << shown.body;
    const Value& items = shown.json["data"]["result"];
    // Two messages with one developers' reply each. Had the repeat been stored, the list would be
    // longer. Fatal, since the loop below indexes four items.
    ASSERT_EQ(items.size(), 4u) << shown.body;
    const char* types[] = {"user_reply", "dev_reply", "user_reply", "dev_reply"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]["type"].asString(), types[i]);
        EXPECT_EQ(items[i]["feedback_id"].asString(), "Cone");
        EXPECT_FALSE(items[i]["reply_id"].asString().empty());
    }
    EXPECT_EQ(items[0]["content"].asString(), "希望能换字体颜色");
    EXPECT_EQ(items[1]["content"].asString(), DevFeedback::replyTo("希望能换字体颜色"));
    // The line above takes its expected text from replyTo itself and would hold whatever that
    // returns. This one checks separately that the reply quotes the message.
    EXPECT_NE(items[1]["content"].asString().find("希望能换字体颜色"), std::string::npos);
    EXPECT_EQ(items[1]["created_at"].integerValue(), firstTime + DevFeedback::kReplyDelayMs);
    EXPECT_NE(items[1]["reply_id"], items[3]["reply_id"]);
}

TEST_F(DevStandInsTest, FeedbackTakesPhotosAndContactDetails) {
    const std::string device = uid();
    // No "content" is sent: a photo is enough for a message, while blank text without a photo is
    // refused in the next test.
    StandInAnswer photo =
        feedback("/feedback/new", {{"uid", device}, {"feedback_id", "Cpic"}, {"reply_id", "Cpic"}},
                 standInPhoto());
    ASSERT_EQ(photo.json["status"].integerValue(), 200) << photo.body;
    const StandInAnswer shown = feedback("/feedback/reply/show", {{"feedback_id", "Cpic"}});
    const Value& items = shown.json["data"]["result"];
    ASSERT_EQ(items.size(), 2u);
    // The developers answer a photo alone as they would an empty text. The two items are the
    // message and that reply.
    EXPECT_EQ(items[1]["content"].asString(), DevFeedback::replyTo(""));

    // The contact details are a JSON document carried as text in one form field, so the service
    // has to parse them separately.
    StandInAnswer contact =
        feedback("/user/update",
                 {{"uid", device}, {"userinfo", R"({"contact":{"email":"lin@vesk.test"}})"}});
    EXPECT_EQ(contact.json["status"].integerValue(), 200) << contact.body;
}

TEST_F(DevStandInsTest, FeedbackRefusesInTheServicesForm) {
    const std::string device = uid();
    // Leaves a thread of device-1 for the refusals to aim at and for the count at the end. Fatal,
    // because without it a 404 could just mean that the thread does not exist.
    ASSERT_EQ(
        feedback(
            "/feedback/new",
            {{"uid", device}, {"feedback_id", "Cmine"}, {"reply_id", "Cmine"}, {"content", "x"}})
            .json["status"]
            .integerValue(),
        200);
    // For the requests feedback() cannot make, as it adds the app key and a device id to whatever
    // it sends.
    httplib::Client client("127.0.0.1", port_);
    struct Case {
        const char* name;
        StandInAnswer answer;
        int status;
    };
    // The requests are sent, in this order, while the array is built, so they are all done before
    // the first check. A wrong app key gives 403, a missing or unusable field 400, and an unknown
    // uid or thread 404. Text of spaces and line breaks counts as empty.
    const Case cases[] = {
        {"another app's key",
         standInAnswer(client.Get("/api/v2/user/getuid?appkey=000000000000000000000000&oid=d")),
         403},
        {"no app key", standInAnswer(client.Get("/api/v2/user/getuid?oid=d")), 400},
        {"no device id",
         standInAnswer(client.Get(std::string("/api/v2/user/getuid?appkey=") + kStandInAppKey)),
         400},
        {"unknown uid",
         feedback("/feedback/new",
                  {{"uid", "fdu0"}, {"feedback_id", "Cx"}, {"reply_id", "Cx"}, {"content", "x"}}),
         404},
        {"empty message",
         feedback(
             "/feedback/new",
             {{"uid", device}, {"feedback_id", "Cy"}, {"reply_id", "Cy"}, {"content", "  \n"}}),
         400},
        {"no reply id",
         feedback("/feedback/new", {{"uid", device}, {"feedback_id", "Cz"}, {"content", "x"}}),
         400},
        {"no picture in the photo part",
         feedback("/feedback/new", {{"uid", device}, {"feedback_id", "Cp"}, {"reply_id", "Cp"}},
                  std::string("not a picture")),
         400},
        {"unknown thread",
         feedback(
             "/feedback/reply/new",
             {{"uid", device}, {"feedback_id", "Cnone"}, {"reply_id", "Rx"}, {"content", "x"}}),
         404},
        {"another device's thread",
         feedback("/feedback/reply/new", {{"uid", "fdu-other"},
                                          {"feedback_id", "Cmine"},
                                          {"reply_id", "Rx"},
                                          {"content", "x"}}),
         404},
        {"replies of no thread", feedback("/feedback/reply/show", {{"feedback_id", "Cnone"}}), 404},
        {"contact of an unknown uid",
         feedback("/user/update", {{"uid", "fdu0"}, {"userinfo", "{}"}}), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.answer.status, c.status);
        // The service repeats the HTTP status inside its JSON, and both have to agree for a client
        // that reads just one of them.
        EXPECT_EQ(c.answer.json["status"].integerValue(), c.status) << c.answer.body;
        EXPECT_FALSE(c.answer.json["error_msg"].asString().empty());
    }
    // Nothing refused was kept.
    EXPECT_EQ(
        feedback("/feedback/reply/show", {{"feedback_id", "Cmine"}}).json["data"]["result"].size(),
        2u);
}

// A device reaches only its own contact details and threads, whatever uid it names (uids
// are handed out in order); and a message that would store nothing, its reply id being in
// use for another message, is refused instead of answered as sent.
TEST_F(DevStandInsTest, FeedbackKeepsEachDevicesContactAndThreadsToItself) {
    const std::string mine = uid("device-1");
    const std::string other = uid("device-2");
    // Were the two uids equal, the cases that pit one device against the other would test nothing.
    ASSERT_NE(mine, other);
    ASSERT_EQ(feedback("/feedback/new", {{"uid", mine},
                                         {"feedback_id", "Cmine"},
                                         {"reply_id", "Cmine"},
                                         {"content", "我的留言"}})
                  .json["status"]
                  .integerValue(),
              200);
    struct Case {
        const char* name;
        std::string path;
        httplib::Params fields;
        int status;
    };
    // Naming a uid that belongs to another device gives 403. A thread the device does not own
    // gives 404, the same as one that does not exist, so the answer does not tell which it is. The
    // last three name a reply id already taken, by a message or by the developers' reply, and get
    // 400.
    const Case cases[] = {
        {"another device's contact by its uid",
         "/user/update",
         {{"oid", "device-2"}, {"uid", mine}, {"userinfo", R"({"contact":{"qq":"100"}})"}},
         403},
        {"another device's thread",
         "/feedback/reply/show",
         {{"oid", "device-2"}, {"uid", other}, {"feedback_id", "Cmine"}},
         404},
        {"another device's thread by its uid",
         "/feedback/reply/show",
         {{"oid", "device-2"}, {"uid", mine}, {"feedback_id", "Cmine"}},
         403},
        {"another device's thread without a uid",
         "/feedback/reply/show",
         {{"oid", "device-2"}, {"feedback_id", "Cmine"}},
         404},
        {"a thread by a device without a uid",
         "/feedback/reply/show",
         {{"oid", "device-3"}, {"feedback_id", "Cmine"}},
         404},
        {"a reply in another device's thread by its uid",
         "/feedback/reply/new",
         {{"oid", "device-2"},
          {"uid", mine},
          {"feedback_id", "Cmine"},
          {"reply_id", "Rx"},
          {"content", "x"}},
         403},
        {"a new thread with another device's reply id",
         "/feedback/new",
         {{"oid", "device-2"},
          {"uid", other},
          {"feedback_id", "Cmine2"},
          {"reply_id", "Cmine"},
          {"content", "x"}},
         400},
        {"a new thread with a reply id of the device's other thread",
         "/feedback/new",
         {{"uid", mine}, {"feedback_id", "Cagain"}, {"reply_id", "Cmine"}, {"content", "x"}},
         400},
        {"a reply with the developers' reply id",
         "/feedback/reply/new",
         {{"uid", mine}, {"feedback_id", "Cmine"}, {"reply_id", "DCmine"}, {"content", "x"}},
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StandInAnswer answer = feedback(c.path, c.fields);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.json["status"].integerValue(), c.status) << answer.body;
        EXPECT_FALSE(answer.json["error_msg"].asString().empty());
        // A refusal must not carry the text of the thread it refuses to show.
        EXPECT_EQ(answer.body.find("我的留言"), std::string::npos) << answer.body;
    }
    // Nothing refused was kept: the thread holds its message and the developers' reply, and
    // the threads the refused messages named do not exist.
    EXPECT_EQ(feedback("/feedback/reply/show", {{"uid", mine}, {"feedback_id", "Cmine"}})
                  .json["data"]["result"]
                  .size(),
              2u);
    // Each thread is asked for by the device that tried to start it, Cmine2 by device-2 and Cagain
    // by device-1. The 404 therefore means the thread was not created, not that it belongs to
    // someone else.
    EXPECT_EQ(
        feedback("/feedback/reply/show", {{"oid", "device-2"}, {"feedback_id", "Cmine2"}}).status,
        404);
    EXPECT_EQ(feedback("/feedback/reply/show", {{"feedback_id", "Cagain"}}).status, 404);
    // The device's own calls go on as before.
    EXPECT_EQ(
        feedback("/user/update", {{"uid", mine}, {"userinfo", R"({"contact":{"qq":"1"}})"}}).status,
        200);
}

// ---- The app's settings ----

TEST_F(DevStandInsTest, AppSettingsNameThisServer) {
    std::string error;
    // The arguments come without a program name. With no public address given, the origin is made
    // from the loopback address and the port.
    auto line = DevCommandLine::parse({"--port", "9090", "--app-settings"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->appSettings);
    EXPECT_EQ(line->origin(), "http://127.0.0.1:9090");
    // A fresh parse that replaces the first result, so port 9090 plays no part. The address is
    // kept as written, with its :80, though that is HTTP's default port.
    line = DevCommandLine::parse({"--public-address", "http://192.0.2.7:80"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->origin(), "http://192.0.2.7:80");

    std::map<std::string, std::string> settings;
    // The settings are computed from the origin text alone, so no server needs to listen on port
    // 9090.
    for (const auto& [key, value] : DevServer::appSettings("http://127.0.0.1:9090"))
        settings[key] = value;
    EXPECT_EQ(settings["VozoAPIBaseURL"], "http://127.0.0.1:9090/vozo");
    EXPECT_EQ(settings["Vozo.AuthorizePageHost"], "http://127.0.0.1:9090/vozo");
    EXPECT_EQ(settings["Feedback.ServiceAddress"], "http://127.0.0.1:9090");
    // A bare host and port without the scheme, unlike the addresses above it, so the two kinds of
    // setting cannot be swapped.
    EXPECT_EQ(settings["Feedback.QuestionsHost"], "127.0.0.1:9090");
    EXPECT_EQ(settings.count("ServerBaseURL"), 0u);  // that is vesk --server
}
