// Groups: the catalogue (every endpoint with its method and reply keys); sessions
// (logins, cookies, session checks, outside-platform logins); refusals (400 with
// "errormsg" naming the parameter or what is missing, 404, 405; every list's paging
// cursor read alike); uploads (stored, served, refused, replaced); paging of the
// home feed; wire forms of a card; persistence in a database file; one server per port
// and database (nothing made on disk by a start that fails); slow clients and kept
// connections; IPv6 hosts; HTTPS.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pem.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/CCDigest.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestCertificates.h"
#include "tools/devserver/DevCommandLine.h"
#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevServer.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

std::string md5(const std::string& text) { return CCDigest::md5(text).hexString(); }

// The digest an own-account session check sends for a moment, from a phone whose
// time zone lies the given seconds east of UTC (nullopt: this machine's zone).
std::string sessionDigest(double secondsSince1970, std::optional<int> utcOffset = std::nullopt) {
    NSDateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    if (utcOffset) formatter.setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(*utcOffset));
    return md5(formatter.stringFromDate(NSDate{secondsSince1970}) + "MhqzqtDzgDohbIwi");
}

// A real JPEG picture, as the client compresses one for an upload.
std::string jpegPicture(size_t width = 320, size_t height = 200) {
    auto context = CGBitmapContext::create(width, height, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaNoneSkipFirst);
    context->setRGBFillColor(0.2, 0.5, 0.8, 1);
    context->fillRect({{0, 0}, {CGFloat(width), CGFloat(height)}});
    UIImage image(context->createImage(), 1, UIImageOrientationUp);
    return image.JPEGRepresentation(0.5)->toString();
}

// Percent-encodes everything but the unreserved characters.
std::string queryString(const std::vector<std::pair<std::string, std::string>>& params) {
    std::string query;
    auto encode = [&query](const std::string& text) {
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                query += static_cast<char>(c);
            } else {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                query += escaped;
            }
        }
    };
    for (const auto& [key, value] : params) {
        query += query.empty() ? "?" : "&";
        encode(key);
        query += "=";
        encode(value);
    }
    return query;
}

// "yyyy-MM-dd HH:mm:ss"
bool isWireDate(const std::string& text) {
    constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i]));
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    return true;
}

size_t fileCount(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.is_regular_file();
    return count;
}

struct Answer {
    int status = 0;
    Value body;
    std::string setCookie;
};

}  // namespace

class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    void start(const std::string& database = ":memory:", int busyTimeoutMs = 5000) {
        DevServer::Options options;
        options.databasePath = database;
        options.busyTimeoutMs = busyTimeoutMs;
        options.pictureFolder = dir_.file("pictures");
        server_ = std::make_unique<DevServer>(options);
        std::string error;
        port_ = server_->start(0, &error);
        ASSERT_GT(port_, 0) << error;
    }

    // A call of an endpoint as the client makes it: "v" = 2 added, GET parameters in
    // the query, POST parameters as a form; cookie names the session sent.
    Answer call(const std::string& method, const std::string& endpoint, Params params,
                const std::string& cookie = {}, bool addVersion = true) {
        if (addVersion) params.emplace_back("v", "2");
        httplib::Client client("127.0.0.1", port_);
        // Logins digest passwords slowly in sanitizer builds on a busy machine.
        client.set_read_timeout(60);
        httplib::Headers headers;
        if (!cookie.empty()) headers.emplace("Cookie", std::string("vesksid=") + cookie);
        httplib::Params form(params.begin(), params.end());
        httplib::Result result =
            method == "GET" ? client.Get("/vesk/" + endpoint + queryString(params), headers)
                            : client.Post("/vesk/" + endpoint, headers, form);
        return answer(result);
    }

    // A multipart upload: the parameters as fields and one picture part "pic", no "v".
    Answer upload(const std::string& endpoint, const Params& params, const std::string& picture,
                  const std::string& cookie) {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60);
        httplib::MultipartFormDataItems items;
        for (const auto& [key, value] : params) items.push_back({key, value, "", ""});
        items.push_back({"pic", picture, "pic.jpg", "image/jpeg"});
        httplib::Headers headers{{"Cookie", "vesksid=" + cookie}};
        return answer(client.Post("/vesk/" + endpoint, headers, items));
    }

    static Answer answer(const httplib::Result& result) {
        Answer a;
        if (!result) return a;
        a.status = result->status;
        a.body = NSJSONSerialization::JSONObjectWithData(result->body).value_or(Value());
        a.setCookie = result->get_header_value("Set-Cookie");
        return a;
    }

    // The session token of a Set-Cookie header.
    static std::string token(const Answer& a) {
        const size_t start = a.setCookie.find("vesksid=");
        if (start == std::string::npos) return {};
        const std::string rest = a.setCookie.substr(start + 8);
        return rest.substr(0, rest.find(';'));
    }

    std::string login(const std::string& mail, const std::string& password) {
        Answer a = call("POST", "vesklogin", {{"ac", mail}, {"p", password}});
        EXPECT_EQ(a.status, 200) << a.body;
        return token(a);
    }

    std::string loginOrion() {
        Answer a = call("POST", "loginfromotherplatform",
                        {{"username", "Orion"},
                         {"gender", "M"},
                         {"actype", "3"},
                         {"ac", md5("3"
                                    "5820014"
                                    "3")},
                         {"platuid", "5820014"},
                         {"accesstoken", "vz-token-orion"}});
        EXPECT_EQ(a.status, 200) << a.body;
        return token(a);
    }

    // The path part of an address the server gave.
    static std::string pathOf(const std::string& url) {
        const size_t host = url.find("//");
        return url.substr(url.find('/', host == std::string::npos ? 0 : host + 2));
    }

    TemporaryDirectory dir_;
    std::unique_ptr<DevServer> server_;
    int port_ = 0;
};

// ---- The catalogue ----

struct EndpointCase {
    const char* name;
    const char* method;  // "GET", "POST", or "M" for a multipart upload
    const char* as;      // "", "lin" (an editor) or "orion" (a Vozo user)
    Params params;
    std::vector<const char*> replyKeys;  // a key ending in "list" must hold entries
};

// Seeded ids: card 1 (林间's, collected and commented), 2 and 13 (林间's, in book 2),
// 4-6 and 14 (Kestrel's), 7-9 (南风's), 12 (Orion's, private); books 1-2 are 林间's.
// Rows that change data come after the rows that read it.
const std::vector<EndpointCase>& endpointCases() {
    static const std::vector<EndpointCase> cases = {
        {"vesklogin",
         "POST",
         "",
         {{"ac", "lin@vesk.test"}, {"p", "linjian-2015"}, {"username", ""}},
         {"user", "booklist"}},
        {"veskregister",
         "POST",
         "",
         {{"ac", "new@vesk.test"}, {"p", "secret-1"}, {"username", "新人"}},
         {"user", "booklist"}},
        {"loginfromotherplatform",
         "POST",
         "",
         {{"username", "Orion"},
          {"gender", "M"},
          {"actype", "3"},
          {"ac", md5("358200143")},
          {"platuid", "5820014"},
          {"smallavatar", "http://img.example/s.png"},
          {"accesstoken", "vz-token-orion"}},
         {"user", "booklist"}},
        {"checksession", "POST", "orion", {{"a", md5("358200143")}, {"t", "3"}}, {}},
        {"veskchecksession", "POST", "lin", {{"e", "lin@vesk.test"}, {"a", "<digest of now>"}}, {}},
        {"getcmd", "GET", "", {{"cmdversion", "0"}}, {"veskcmd"}},
        {"getsplashscreen", "GET", "", {{"screenwidth", "750"}}, {"splashlist"}},
        {"getnoticecount", "GET", "lin", {{"anid", "0"}}, {"noticount"}},
        {"getnoticelist", "GET", "lin", {}, {"noticelist"}},
        {"getfeeds", "POST", "lin", {}, {"textcardlist"}},
        {"gettextcard", "GET", "", {{"cardid", "1"}}, {"textcardid"}},
        {"gettextcardbyuser", "GET", "", {{"uid", "2"}}, {"textcardlist"}},
        {"gettextcardsinbook", "GET", "", {{"bookid", "3"}}, {"textcardlist"}},
        {"getoriginaltextcard", "GET", "", {}, {"textcardlist"}},
        {"getalltextcard", "GET", "", {{"category", "1.000000"}}, {"textcardlist"}},
        {"getcommercialtagtextcarad", "GET", "", {{"commercialtag", "5"}}, {"textcardlist"}},
        {"checkliked", "GET", "lin", {{"cardid", "7"}}, {"l"}},
        {"getcommentbycard", "POST", "", {{"cardid", "1"}}, {"commentlist"}},
        {"getcommentbyuser", "POST", "lin", {}, {"commentlist"}},
        {"getcollectrecord", "GET", "", {{"cardid", "1"}}, {"collectrecordlist"}},
        {"getuserinfoandbooklist", "GET", "", {{"uid", "1"}}, {"user", "booklist"}},
        {"getfollowers", "GET", "", {{"uid", "1"}}, {"userlist"}},
        {"getwriters", "GET", "", {{"uid", "1"}}, {"userlist"}},
        {"search", "GET", "", {{"u", "风"}}, {"userlist"}},
        {"newtextcard",
         "M",
         "lin",
         {{"content", "Hello, 世界。"},
          {"originbookid", "1"},
          {"type", "vkh_0_1_0_0"},
          {"original", "1"},
          {"category", "0"},
          {"priv", "0"}},
         {"textcardid", "picpath"}},
        {"newtextcard_np",
         "POST",
         "lin",
         {{"content", "千里之行，始于足下。"},
          {"originbookid", "1"},
          {"type", "vkv_0_0_0_0"},
          {"original", "0"},
          {"category", "1"},
          {"priv", "0"},
          {"title", "道德经"},
          {"from", "老子"},
          {"commercialtag", "5"},
          {"b", "1"}},
         {"textcardid"}},
        {"newlike", "POST", "lin", {{"cardid", "4"}}, {}},
        {"cancellike", "POST", "lin", {{"cardid", "6"}}, {}},
        {"dislikecard", "POST", "lin", {{"cardid", "5"}}, {}},
        {"recommandcard", "POST", "lin", {{"cardid", "5"}, {"rec", "1"}}, {}},
        {"burycard", "POST", "lin", {{"cardid", "9"}, {"bury", "2"}}, {}},
        {"newcomment",
         "POST",
         "lin",
         {{"content", "好句。"}, {"cardid", "4"}, {"receiverid", "2"}},
         {}},
        {"deletecomment", "POST", "lin", {{"commentid", "2"}}, {}},
        {"collectcard",
         "POST",
         "lin",
         {{"cardid", "14"},
          {"collectuid", "1"},
          {"collectun", "林间"},
          {"collectbookid", "1"},
          {"collectbn", "山水之间"}},
         {}},
        {"follow", "POST", "lin", {{"fid", "4"}}, {}},
        {"updateuserinfo", "M", "lin", {{"username", "林间"}}, {"smallavatar", "largeavatar"}},
        {"updateuserinfo_np",
         "POST",
         "lin",
         {{"username", "林间小屋"}},
         {"smallavatar", "largeavatar"}},
        {"newbook", "M", "lin", {{"bookname", "新文集"}}, {"bookid", "bookname", "picpath"}},
        {"newbook_np", "POST", "lin", {{"bookname", "山水之间"}, {"bookid", "1"}}, {"picpath"}},
        {"deletecard", "POST", "lin", {{"cardid", "2"}}, {}},
        {"deletebook", "POST", "lin", {{"bookid", "2"}}, {}},
    };
    return cases;
}

TEST_F(DevServerTest, AnswersEveryEndpointWithItsMethodAndReplyKeys) {
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    const std::string orion = loginOrion();
    const std::string picture = jpegPicture();
    std::set<std::string> covered;
    for (const EndpointCase& c : endpointCases()) {
        SCOPED_TRACE(c.name);
        covered.insert(c.name);
        const std::string cookie = std::string(c.as) == "lin" ? lin : c.as[0] ? orion : "";
        Params params = c.params;
        for (auto& [key, value] : params)
            if (value == "<digest of now>") value = sessionDigest(Clock::wallTime());
        const bool multipart = std::string(c.method) == "M";
        Answer a = multipart ? upload(c.name, params, picture, cookie)
                             : call(c.method, c.name, params, cookie);
        ASSERT_EQ(a.status, 200) << a.body;
        ASSERT_TRUE(a.body.isDictionary());
        for (std::string_view key : c.replyKeys) {
            SCOPED_TRACE(key);
            ASSERT_NE(a.body.find(key), nullptr) << a.body;
            if (key.ends_with("list")) {
                EXPECT_GT(a.body[key].size(), 0u) << a.body;
            }
        }
        // The other method is refused.
        const std::string other = std::string(c.method) == "GET" ? "POST" : "GET";
        EXPECT_EQ(call(other, c.name, params, cookie).status, 405);
    }
    for (const DevEndpoints::Endpoint& e : DevEndpoints::catalogue())
        EXPECT_TRUE(covered.count(std::string(e.name))) << e.name << " has no row";
}

// ---- Sessions ----

TEST_F(DevServerTest, LoginSetsASessionCookieThatOtherCallsCarry) {
    Answer a = call("POST", "vesklogin", {{"ac", " LIN@vesk.test "}, {"p", "linjian-2015"}});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body["user"]["uid"].asString(), "1");
    EXPECT_EQ(a.body["booklist"].size(), 2u);
    EXPECT_NE(a.setCookie.find("Path=/vesk"), std::string::npos) << a.setCookie;
    EXPECT_NE(a.setCookie.find("HttpOnly"), std::string::npos);
    const std::string session = token(a);
    ASSERT_EQ(session.size(), 64u);

    EXPECT_EQ(call("GET", "getnoticecount", {}, session).status, 200);
    EXPECT_EQ(call("GET", "getnoticecount", {}).status, 400);
    EXPECT_EQ(call("GET", "getnoticecount", {}, std::string(64, 'a')).status, 400);
    // A new login is a new session; the old one still holds.
    EXPECT_NE(login("lin@vesk.test", "linjian-2015"), session);
    EXPECT_EQ(call("GET", "getnoticecount", {}, session).status, 200);
}

TEST_F(DevServerTest, OwnAccountSessionCheckAcceptsOnlyADigestOfAboutNow) {
    const std::string session = login("kestrel@vesk.test", "kestrel-2015");
    const double now = Clock::wallTime();
    struct Case {
        const char* name;
        std::string mail, digest, cookie;
        int status;
    };
    const Case cases[] = {
        {"now", "kestrel@vesk.test", sessionDigest(now), session, 200},
        {"a minute off", "kestrel@vesk.test", sessionDigest(now - 60), session, 200},
        {"a phone in UTC-12:00", "kestrel@vesk.test", sessionDigest(now, -12 * 3600), session, 200},
        {"a phone in UTC+14:00", "kestrel@vesk.test", sessionDigest(now + 90, 14 * 3600), session,
         200},
        {"a phone in UTC+05:45", "kestrel@vesk.test", sessionDigest(now, 5 * 3600 + 2700), session,
         200},
        {"a phone in UTC+14:15", "kestrel@vesk.test", sessionDigest(now, 14 * 3600 + 900), session,
         400},
        {"seven minutes old", "kestrel@vesk.test", sessionDigest(now - 420), session, 400},
        {"a day old", "kestrel@vesk.test", sessionDigest(now - 86400, 0), session, 400},
        {"without the salt", "kestrel@vesk.test", md5("2015-01-01 00:00:00"), session, 400},
        {"another mail", "lin@vesk.test", sessionDigest(now), session, 400},
        {"no cookie", "kestrel@vesk.test", sessionDigest(now), "", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = call("POST", "veskchecksession", {{"e", c.mail}, {"a", c.digest}}, c.cookie);
        EXPECT_EQ(a.status, c.status) << a.body;
        // A successful check renews the session's cookie.
        EXPECT_EQ(token(a), c.status == 200 ? session : "");
    }
}

TEST_F(DevServerTest, OutsideLoginNeedsTheAccessTokenBesideTheHash) {
    struct Case {
        const char* name;
        std::string actype, platuid, ac, token;
        int status;
    };
    const Case cases[] = {
        {"seeded Lumechat user", "2", "lmu-nanfeng-0003", md5("2lmu-nanfeng-00032"),
         "lm-token-nanfeng", 200},
        {"wrong token", "2", "lmu-nanfeng-0003", md5("2lmu-nanfeng-00032"), "lm-token-orion", 400},
        {"no token", "2", "lmu-nanfeng-0003", md5("2lmu-nanfeng-00032"), "", 400},
        {"wrong hash", "2", "lmu-nanfeng-0003", md5("3lmu-nanfeng-00033"), "lm-token-nanfeng", 400},
        {"token of another platform", "3", "lmu-nanfeng-0003", md5("3lmu-nanfeng-00033"),
         "lm-token-nanfeng", 400},
        {"own account type", "1", "lmu-nanfeng-0003", md5("1lmu-nanfeng-00031"), "lm-token-nanfeng",
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = call("POST", "loginfromotherplatform",
                        {{"username", "X"},
                         {"gender", "F"},
                         {"actype", c.actype},
                         {"ac", c.ac},
                         {"platuid", c.platuid},
                         {"accesstoken", c.token}});
        EXPECT_EQ(a.status, c.status) << a.body;
        if (c.status == 200) {
            // The seeded user keeps the name the server holds.
            EXPECT_EQ(a.body["user"]["username"].asString(), "南风");
            EXPECT_EQ(call("POST", "checksession", {{"a", c.ac}, {"t", c.actype}}, token(a)).status,
                      200);
            EXPECT_EQ(call("POST", "checksession", {{"a", c.ac}, {"t", "3"}}, token(a)).status,
                      400);
        } else {
            EXPECT_FALSE(a.body["errormsg"].asString().empty());
            EXPECT_TRUE(token(a).empty());
        }
    }
}

TEST_F(DevServerTest, FirstOutsideLoginRegistersTheUserOnce) {
    auto newcomer = [this] {
        return call("POST", "loginfromotherplatform",
                    {{"username", "Comet"},
                     {"gender", "m"},
                     {"actype", "3"},
                     {"ac", md5("35820099"
                                "3")},
                     {"platuid", "5820099"},
                     {"largeavatar", "javascript:alert(1)"},
                     {"accesstoken", "vz-token-newcomer"}});
    };
    Answer first = newcomer();
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.body["user"]["username"].asString(), "Comet");
    EXPECT_EQ(first.body["user"]["gender"].asString(), "M");
    EXPECT_EQ(first.body["user"].find("largeavatar"), nullptr);  // not an http(s) address
    EXPECT_EQ(first.body["booklist"].size(), 1u);                // a first book to write into
    Answer second = newcomer();
    EXPECT_EQ(second.body["user"]["uid"], first.body["user"]["uid"]);
}

// ---- Refusals ----

TEST_F(DevServerTest, RefusesWithStatus400AndAMessage) {
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    const std::string orion = loginOrion();
    struct Case {
        const char* name;
        const char* method;
        const char* endpoint;
        Params params;
        std::string cookie;
    };
    const Case cases[] = {
        {"wrong password", "POST", "vesklogin", {{"ac", "lin@vesk.test"}, {"p", "linjian"}}, ""},
        {"unknown account", "POST", "vesklogin", {{"ac", "who@vesk.test"}, {"p", "x"}}, ""},
        {"missing password", "POST", "vesklogin", {{"ac", "lin@vesk.test"}}, ""},
        {"taken mail",
         "POST",
         "veskregister",
         {{"ac", "lin@vesk.test"}, {"p", "secret-1"}, {"username", "x"}},
         ""},
        {"short password",
         "POST",
         "veskregister",
         {{"ac", "a@vesk.test"}, {"p", "12345"}, {"username", "x"}},
         ""},
        {"long user name",
         "POST",
         "veskregister",
         {{"ac", "a@vesk.test"}, {"p", "123456"}, {"username", "一二三四五六七八九十一二三"}},
         ""},
        {"not signed in", "POST", "getfeeds", {}, ""},
        {"missing card id", "GET", "gettextcard", {}, ""},
        {"unreadable card id", "GET", "gettextcard", {{"cardid", "1; DROP TABLE cards"}}, ""},
        {"unknown card", "GET", "gettextcard", {{"cardid", "999"}}, ""},
        {"another's private card", "GET", "gettextcard", {{"cardid", "12"}}, lin},
        {"another version", "GET", "getcmd", {{"v", "3"}}, ""},
        {"another's card deleted", "POST", "deletecard", {{"cardid", "4"}}, lin},
        {"collect into another's book",
         "POST",
         "collectcard",
         {{"cardid", "4"}, {"collectuid", "1"}, {"collectbookid", "3"}},
         lin},
        {"collect twice",
         "POST",
         "collectcard",
         {{"cardid", "8"}, {"collectuid", "1"}, {"collectbookid", "2"}},
         lin},
        {"bury without being an editor",
         "POST",
         "burycard",
         {{"cardid", "4"}, {"bury", "2"}},
         orion},
        {"follow oneself", "POST", "follow", {{"fid", "1"}}, lin},
        {"commercial tag not granted",
         "POST",
         "newtextcard_np",
         {{"content", "x"}, {"originbookid", "5"}, {"type", "vkv_0_0_0_0"}, {"commercialtag", "5"}},
         orion},
        {"card into another's book",
         "POST",
         "newtextcard_np",
         {{"content", "x"}, {"originbookid", "1"}, {"type", "vkv_0_0_0_0"}},
         orion},
        {"same book name", "POST", "newbook_np", {{"bookname", " 夜读 "}}, lin},
        {"upload without a picture", "POST", "newbook", {{"bookname", "x"}}, lin},
        {"invalid UTF-8", "GET", "search", {{"u", "\xff\xfe"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Params params = c.params;
        const bool ownVersion = !params.empty() && params[0].first == "v";
        Answer a = call(c.method, c.endpoint, params, c.cookie, !ownVersion);
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_FALSE(a.body["errormsg"].asString().empty()) << a.body;
    }
    // The refusals changed nothing.
    EXPECT_EQ(call("GET", "gettextcard", {{"cardid", "4"}}).status, 200);
    EXPECT_EQ(call("GET", "getuserinfoandbooklist", {{"uid", "1"}}).body["booklist"].size(), 2u);

    Answer unknown = call("GET", "nosuchendpoint", {});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_FALSE(unknown.body["errormsg"].asString().empty());
}

// Refusals of a parameter or of what it names carry the same texts whichever endpoint
// gives them: "缺少参数：" or "参数无效：" with the parameter's name, or what is missing.
TEST_F(DevServerTest, NamesTheParameterOrThingARefusalIsAbout) {
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    const std::string orion = loginOrion();
    const struct {
        const char* method;
        const char* endpoint;
        Params params;
        const std::string& cookie;
        const char* message;
    } cases[] = {
        {"GET", "gettextcard", {}, lin, "缺少参数：cardid"},
        {"GET", "gettextcard", {{"cardid", "1.5"}}, lin, "参数无效：cardid"},
        {"POST", "newlike", {}, lin, "缺少参数：cardid"},
        {"POST", "newlike", {{"cardid", "990"}}, lin, "字句不存在"},
        {"POST", "newlike", {{"cardid", "12"}}, lin, "字句不存在"},
        {"GET", "getuserinfoandbooklist", {}, lin, "缺少参数：uid"},
        {"GET", "getfollowers", {{"uid", "x7"}}, lin, "参数无效：uid"},
        {"GET", "gettextcardbyuser", {{"uid", "990"}}, lin, "用户不存在"},
        {"POST", "follow", {{"fid", "990"}}, lin, "用户不存在"},
        {"GET", "gettextcardsinbook", {{"bookid", "b2"}}, lin, "参数无效：bookid"},
        {"GET", "gettextcardsinbook", {{"bookid", "990"}}, lin, "文集不存在"},
        {"POST", "deletebook", {{"bookid", "3"}}, lin, "没有权限"},
        {"POST", "newbook_np", {{"bookname", "x"}, {"bookid", "q"}}, lin, "参数无效：bookid"},
        {"POST", "deletecomment", {{"commentid", "990"}}, lin, "评论不存在"},
        {"POST", "recommandcard", {{"cardid", "4"}, {"rec", "1"}}, orion, "没有权限"},
        {"POST", "recommandcard", {{"cardid", "4"}, {"rec", "3"}}, lin, "参数无效：rec"},
        {"GET", "getnoticecount", {{"anid", "z"}}, lin, "参数无效：anid"},
        {"GET", "getnoticecount", {{"datetime", ""}}, lin, "参数无效：datetime"},
        {"GET", "getalltextcard", {{"category", "abc"}}, lin, "参数无效：category"},
        {"GET", "getcommercialtagtextcarad", {}, lin, "缺少参数：commercialtag"},
        {"POST", "checksession", {}, lin, "缺少参数：a"},
        {"POST", "getfeeds", {}, "", "请先登录"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + queryString(c.params));
        Answer a = call(c.method, c.endpoint, c.params, c.cookie);
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_EQ(a.body["errormsg"].asString(), c.message);
    }
}

// Every list reads its paging cursor alike: an empty one is no cursor, and one that is not
// a number (or a date, for the lists paged by time) is refused with the cursor's name.
TEST_F(DevServerTest, EveryListReadsItsCursorAlike) {
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    const struct {
        const char* method;
        const char* endpoint;
        const char* cursor;
        Params params;
    } cases[] = {
        {"POST", "getfeeds", "ltid", {}},
        {"POST", "getcommentbycard", "ltid", {{"cardid", "1"}}},
        {"POST", "getcommentbyuser", "ltid", {}},
        {"GET", "getnoticelist", "anid", {}},
        {"GET", "getnoticelist", "bnid", {}},
        {"GET", "getoriginaltextcard", "i", {}},
        {"GET", "getalltextcard", "i", {{"category", "2.000000"}}},
        {"GET", "getcommercialtagtextcarad", "i", {{"commercialtag", "0"}}},
        {"GET", "gettextcardbyuser", "datetime", {{"uid", "1"}}},
        {"GET", "gettextcardsinbook", "datetime", {{"bookid", "1"}}},
        {"GET", "getcollectrecord", "datetime", {{"cardid", "1"}}},
        {"GET", "getfollowers", "datetime", {{"uid", "1"}}},
        {"GET", "getwriters", "datetime", {{"uid", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + c.cursor);
        const Answer first = call(c.method, c.endpoint, c.params, lin);
        ASSERT_EQ(first.status, 200) << first.body;

        Params empty = c.params;
        empty.emplace_back(c.cursor, "");
        const Answer same = call(c.method, c.endpoint, empty, lin);
        EXPECT_EQ(same.status, 200) << same.body;
        EXPECT_EQ(same.body, first.body);

        Params unreadable = c.params;
        unreadable.emplace_back(c.cursor, "7x");
        const Answer refused = call(c.method, c.endpoint, unreadable, lin);
        EXPECT_EQ(refused.status, 400) << refused.body;
        EXPECT_EQ(refused.body["errormsg"].asString(), std::string("参数无效：") + c.cursor);
    }
}

// ---- Uploads ----

TEST_F(DevServerTest, StoresServesAndReplacesUploadedPictures) {
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    const std::string picture = jpegPicture();
    Answer card = upload("newtextcard",
                         {{"content", "山高月小"}, {"originbookid", "1"}, {"type", "vkv_0_0_0_0"}},
                         picture, lin);
    ASSERT_EQ(card.status, 200) << card.body;
    const std::string picpath = card.body["picpath"].asString();
    httplib::Client client("127.0.0.1", port_);
    httplib::Result served = client.Get(pathOf(picpath));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(served->body, picture);
    EXPECT_EQ(call("GET", "gettextcard", {{"cardid", card.body["textcardid"].asString()}})
                  .body["picpath"]
                  .asString(),
              picpath);

    // An edit that keeps the picture names it; one that does not removes it and its file.
    const Params edit = {{"content", "山高月小，水落石出"},
                         {"originbookid", "1"},
                         {"type", "vkv_0_0_0_0"},
                         {"textcardid", card.body["textcardid"].asString()}};
    Params keep = edit;
    keep.emplace_back("picpath", picpath);
    EXPECT_EQ(call("POST", "newtextcard_np", keep, lin).body["picpath"].asString(), picpath);
    EXPECT_EQ(call("POST", "newtextcard_np", edit, lin).body.find("picpath"), nullptr);
    EXPECT_EQ(client.Get(pathOf(picpath))->status, 404);

    // A new avatar comes with a small copy; both load and decode.
    Answer avatar = upload("updateuserinfo", {{"username", "林间"}}, jpegPicture(640, 480), lin);
    ASSERT_EQ(avatar.status, 200) << avatar.body;
    httplib::Result small = client.Get(pathOf(avatar.body["smallavatar"].asString()));
    ASSERT_TRUE(small);
    auto image = UIImage::imageWithData(Data::fromString(small->body));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 132);
    EXPECT_EQ(image->size().height, 99);
    // Removing the avatar answers without avatar addresses.
    Answer removed = call("POST", "updateuserinfo_np", {{"username", "林间"}, {"sin", "1"}}, lin);
    EXPECT_EQ(removed.body, Value::emptyDictionary());
}

TEST_F(DevServerTest, RefusedUploadsLeaveNoFileBehind) {
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    const std::string folder = dir_.file("pictures");
    const size_t before = fileCount(folder);
    // Not a picture; a picture for a card in another's book.
    EXPECT_EQ(upload("newbook", {{"bookname", "x"}}, "GIF89a not really", lin).status, 400);
    EXPECT_EQ(upload("newtextcard", {{"content", "x"}, {"originbookid", "3"}, {"type", "vkv"}},
                     jpegPicture(), lin)
                  .status,
              400);
    EXPECT_EQ(
        upload("newtextcard",
               {{"content", "x"}, {"originbookid", "1"}, {"type", "vkv"}, {"commercialtag", "7"}},
               jpegPicture(), lin)
            .status,
        400);
    EXPECT_EQ(fileCount(folder), before);
    // Pictures are looked up by plain names only.
    httplib::Client client("127.0.0.1", port_);
    EXPECT_EQ(client.Get("/vesk/pic/..%2F..%2Fetc%2Fpasswd")->status, 404);
    EXPECT_EQ(client.Get("/vesk/pic/seed-card-1.jpg")->status, 200);
}

// ---- Paging and wire forms ----

TEST_F(DevServerTest, FeedPagesFollowLtidToTheEnd) {
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    std::vector<int64_t> feedIds;
    Params params;
    for (int page = 0; page < 5; ++page) {
        Answer a = call("POST", "getfeeds", params, lin);
        ASSERT_EQ(a.status, 200);
        const Value& list = a.body["textcardlist"];
        if (list.size() == 0) break;
        EXPECT_LE(list.size(), size_t(DevEndpoints::kCardPage));
        for (const Value& card : list.asArray()) feedIds.push_back(card["feedid"].integerValue());
        params = {{"ltid", list.asArray().back()["feedid"].asString()}};
    }
    // 15 entries for 林间 (own and followed users' cards and collections, and the
    // recommended cards), newest first, each once: a page of 10 and one of 5.
    ASSERT_EQ(feedIds.size(), 15u);
    for (size_t i = 1; i < feedIds.size(); ++i) EXPECT_GT(feedIds[i - 1], feedIds[i]);
    // Orion's private card never shows in another's feed.
    Answer all = call("POST", "getfeeds", {}, login("kestrel@vesk.test", "kestrel-2015"));
    for (const Value& card : all.body["textcardlist"].asArray())
        EXPECT_NE(card["textcardid"].asString(), "12");
}

TEST_F(DevServerTest, CardsTravelInTheClientsWireForm) {
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    const Value card = call("GET", "gettextcard", {{"cardid", "1"}}, lin).body;
    EXPECT_TRUE(isWireDate(card["datetime"].asString())) << card;
    EXPECT_EQ(card["type"].asString(), "vkv_0_0_0_0");
    EXPECT_EQ(card["from"].asString(), "王维《终南别业》");
    // Counters and flags are strings of decimal integers.
    EXPECT_EQ(card["commentcnt"], Value("2"));
    EXPECT_EQ(card["collectcnt"], Value("1"));
    EXPECT_EQ(card["rec"], Value("1"));
    EXPECT_EQ(card["priv"], Value("0"));
    EXPECT_EQ(card["hasliked"], Value("0"));
    EXPECT_EQ(card["creator"]["uid"], Value("1"));
    EXPECT_EQ(card["creator"]["edi"], Value("1"));
    EXPECT_EQ(card["originbook"]["bookid"], Value("1"));
    EXPECT_TRUE(card["originbook"]["picpath"].asString().starts_with("http://127.0.0.1:"));
    // Nobody signed in: no like state, and presence-only flags stay away.
    const Value anonymous = call("GET", "gettextcard", {{"cardid", "4"}}).body;
    EXPECT_EQ(anonymous.find("hasliked"), nullptr);
    EXPECT_EQ(anonymous["creator"].find("edi"), nullptr);
    EXPECT_EQ(anonymous["creator"].find("hasfollowed"), nullptr);
    // In a book it was collected into, a card says who collected it and when.
    const Value inBook = call("GET", "gettextcardsinbook", {{"bookid", "3"}}).body;
    const Value& collected = inBook["textcardlist"][0];
    EXPECT_EQ(collected["textcardid"], Value("1"));
    EXPECT_EQ(collected["f_c_user"]["uid"], Value("2"));
    EXPECT_TRUE(isWireDate(collected["cibdatetime"].asString())) << collected;
}

// ---- Persistence ----

TEST_F(DevServerTest, KeepsDataAndOnlyPasswordDigestsInTheDatabaseFile) {
    server_->stop();
    const std::string database = dir_.file("dev.db");
    start(database);
    Answer a = call("POST", "veskregister",
                    {{"ac", "river@vesk.test"}, {"p", "correct horse"}, {"username", "河"}});
    ASSERT_EQ(a.status, 200) << a.body;
    server_->stop();

    std::ifstream in(database, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("correct horse"), std::string::npos);
    EXPECT_EQ(bytes.find("linjian-2015"), std::string::npos);
    EXPECT_EQ(bytes.find(token(a)), std::string::npos);

    start(database);  // the same file again: nothing seeded twice
    EXPECT_FALSE(login("river@vesk.test", "correct horse").empty());
    EXPECT_EQ(call("GET", "search", {{"u", "林间"}}).body["userlist"].size(), 1u);
}

// ---- A busy database ----

// A second connection to the database file, as another program would hold it.
class OtherConnection {
public:
    explicit OtherConnection(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~OtherConnection() { sqlite3_close(db_); }
    bool exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    int64_t count(const std::string& table) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, ("SELECT count(*) FROM " + table).c_str(), -1, &statement, nullptr);
        const int64_t n =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return n;
    }

private:
    sqlite3* db_ = nullptr;
};

// While another connection holds the database locked, a call waits the busy time-out
// and then answers 500 in the error shape; nothing is stored and no success (nor a
// card id) is claimed. Once the lock is gone the same call succeeds.
TEST_F(DevServerTest, CallsOnALockedDatabaseFailWithoutClaimingSuccess) {
    server_->stop();
    const std::string database = dir_.file("busy.db");
    start(database, 20);
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    struct Case {
        const char* endpoint;
        const char* method;
        Params params;
        const char* lock;   // how the other connection holds the database
        const char* table;  // where a successful call adds a row ("" for none)
    };
    const Case cases[] = {
        {"newtextcard_np",
         "POST",
         {{"content", "锁着的时候写的"}, {"originbookid", "1"}, {"type", "vkh_0_0_0_0"}},
         "BEGIN IMMEDIATE",
         "cards"},
        {"newcomment",
         "POST",
         {{"content", "好句。"}, {"cardid", "4"}},
         "BEGIN IMMEDIATE",
         "comments"},
        {"newbook_np", "POST", {{"bookname", "锁着的文集"}}, "BEGIN IMMEDIATE", "books"},
        {"newlike", "POST", {{"cardid", "8"}}, "BEGIN IMMEDIATE", "likes"},
        // Not even the session can be read: an error, not "please sign in".
        {"getnoticecount", "GET", {}, "BEGIN EXCLUSIVE", ""},
    };
    OtherConnection other(database);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        const int64_t before = *c.table ? other.count(c.table) : 0;
        ASSERT_TRUE(other.exec(std::string(c.lock) + "; INSERT INTO meta VALUES('held', 'x')"));
        Answer a = call(c.method, c.endpoint, c.params, lin);
        EXPECT_EQ(a.status, 500) << a.body;
        EXPECT_FALSE(a.body["errormsg"].asString().empty()) << a.body;
        EXPECT_EQ(a.body.find("textcardid"), nullptr) << a.body;
        ASSERT_TRUE(other.exec("ROLLBACK"));
        if (*c.table) {
            EXPECT_EQ(other.count(c.table), before);
        }

        a = call(c.method, c.endpoint, c.params, lin);
        EXPECT_EQ(a.status, 200) << a.body;
        if (*c.table) {
            EXPECT_EQ(other.count(c.table), before + 1);
        }
    }
}

// ---- Bodies and transport refusals ----

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The longest card the server accepts fits in a form body, and what the transport
// refuses says why, in the error shape.
TEST_F(DevServerTest, TakesTheLongestCardAsAFormAndNamesTransportRefusals) {
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    const std::string longest = repeated("字", 1000);  // about 9 KB, three times that encoded
    Answer a = call("POST", "newtextcard_np",
                    {{"content", longest}, {"originbookid", "1"}, {"type", "vkh_0_0_0_0"}}, lin);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(call("GET", "gettextcard", {{"cardid", a.body["textcardid"].asString()}}, lin)
                  .body["content"]
                  .asString(),
              longest);

    struct Case {
        const char* name;
        httplib::Headers headers;
        std::string body;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"form beyond any text limit",
         {},
         "content=" + std::string(300 << 10, 'a'),
         413,
         "请求内容过长"},
        {"header too large", {{"X-Padding", std::string(9000, 'a')}}, "v=2", 400, "请求格式不正确"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Client client("127.0.0.1", port_);
        httplib::Headers headers = c.headers;
        headers.emplace("Cookie", "vesksid=" + lin);
        Answer refused = answer(
            client.Post("/vesk/newcomment", headers, c.body, "application/x-www-form-urlencoded"));
        EXPECT_EQ(refused.status, c.status) << refused.body;
        EXPECT_EQ(refused.body["errormsg"].asString(), c.message) << refused.body;
    }
}

// ---- One server per port and per database ----

// The files this process holds open (sockets among them).
size_t openFileCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A second server refuses to start on a taken port or on a database another server
// holds, saying why; the first one goes on serving alone.
TEST_F(DevServerTest, RefusesATakenPortOrADatabaseInUse) {
    server_->stop();
    const std::string database = dir_.file("shared.db");
    start(database);
    struct Case {
        const char* name;
        std::string database;
        bool samePort;
        std::string reason;  // part of the error
    };
    const Case cases[] = {
        {"taken port", dir_.file("second.db"), true, std::to_string(port_) + " is already in use"},
        {"database in use", database, false, database + " is in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevServer::Options options;
        options.databasePath = c.database;
        options.pictureFolder = dir_.file(std::string(c.name) + " pictures");
        const size_t filesBefore = openFileCount();
        DevServer second(options);
        std::string error;
        EXPECT_EQ(second.start(c.samePort ? port_ : 0, &error), 0);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Nothing made on disk, and nothing left open (the bound port, the database).
        if (c.samePort) {
            EXPECT_FALSE(std::filesystem::exists(c.database));
        }
        EXPECT_FALSE(std::filesystem::exists(options.pictureFolder));
        EXPECT_EQ(openFileCount(), filesBefore);
    }
    EXPECT_FALSE(login("lin@vesk.test", "linjian-2015").empty());
    // Stopping releases the database for the next server.
    server_->stop();
    start(database);
}

// ---- Slow clients and kept connections ----

// A loopback client that sends what it is given as it stands (a request, or only the start
// of one) and reads the server's bytes as they come. It connects from the loopback address
// given (any of 127.0.0.0/8), so that a test can play several client addresses.
class RawClient {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    RawClient(int port, std::string_view bytes, const char* from = "127.0.0.1")
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            fd_ >= 0 && ::inet_pton(AF_INET, from, &source.sin_addr) == 1 &&
            ::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0 &&
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            send(bytes);
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    bool send(std::string_view bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Reads what has come without waiting; whether the server has ended the connection.
    bool ended() {
        while (readSome(std::chrono::steady_clock::now())) {
        }
        return ended_;
    }
    const std::string& received() const { return received_; }
    // Whether the server holds the connection open with nothing more to read.
    bool open() const {
        char byte;
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
               (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    // Reads until the received bytes hold a reply head (up to its empty line); the head, or
    // empty when the deadline or the end of the connection came first.
    std::string readHead(Deadline deadline) {
        size_t end;
        while ((end = received_.find("\r\n\r\n")) == std::string::npos) {
            if (!readSome(deadline)) return {};
        }
        return received_.substr(0, end + 2);
    }
    // Reads until the server ends the connection; false when the deadline came first.
    bool readToEnd(Deadline deadline) {
        while (!ended_) {
            if (!readSome(deadline)) return ended_;
        }
        return true;
    }

private:
    // Waits for bytes or the end of the connection up to the deadline; false when none came.
    bool readSome(Deadline deadline) {
        if (ended_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd event{fd_, POLLIN, 0};
        if (::poll(&event, 1, int(std::max<int64_t>(left.count(), 0))) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        received_.append(buffer, size_t(n));
        return true;
    }

    int fd_;
    bool connected_ = false;
    bool ended_ = false;
    std::string received_;
};

RawClient::Deadline deadlineIn(std::chrono::seconds seconds) {
    return std::chrono::steady_clock::now() + seconds;
}

// The request line and one header field, and then nothing more.
constexpr std::string_view kUnfinishedHead = "GET /vesk/getcmd?v=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
constexpr std::string_view kCheapCall = "GET /vesk/getcmd?v=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Clients that go on with an unfinished head a byte at a time, for as long as a test steps
// them: each step sends every client still connected its next byte of a header field that
// never ends, then waits up to a tenth of a second (far within the read time-out) for the
// server to answer or end one of them or of the others the test watches.
class TricklingClients {
public:
    TricklingClients(int port, size_t count, const char* from = "127.0.0.1") {
        for (size_t i = 0; i < count; ++i) {
            clients_.push_back(std::make_unique<RawClient>(port, kUnfinishedHead, from));
            clients_.back()->send("X-Slow: ");
        }
    }
    bool allConnected() const {
        return std::all_of(clients_.begin(), clients_.end(),
                           [](const auto& client) { return client->connected(); });
    }
    const std::vector<std::unique_ptr<RawClient>>& clients() const { return clients_; }
    size_t endedCount() const {
        return size_t(std::count_if(clients_.begin(), clients_.end(),
                                    [](const auto& client) { return client->ended(); }));
    }

    void step(const std::vector<RawClient*>& watched = {}) {
        std::vector<pollfd> events;
        for (const auto& client : clients_) {
            if (client->ended()) continue;
            client->send("a");
            events.push_back({client->fd(), POLLIN, 0});
        }
        for (RawClient* client : watched) events.push_back({client->fd(), POLLIN, 0});
        if (!events.empty()) ::poll(events.data(), events.size(), 100);
    }
    // Steps until done() holds or the time is out; whether done() holds.
    bool stepUntil(const std::function<bool()>& done, std::vector<RawClient*> watched = {},
                   std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = deadlineIn(limit);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            step(watched);
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<RawClient>> clients_;
};

// Clients stalled halfway through their requests hold no worker another client needs: a
// cheap call is answered while every one of two hundred of them is still connected (a fixed
// pool of workers serves it only once it has waited out enough of them). Each is dropped
// once it has been silent for the read time-out. They come from 25 addresses, each within
// its limit of connections.
TEST_F(DevServerTest, AnswersWhileManyClientsStallMidRequest) {
    std::vector<std::unique_ptr<RawClient>> stalled;
    for (int i = 0; i < 200; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i % 25);
        stalled.push_back(std::make_unique<RawClient>(port_, kUnfinishedHead, from.c_str()));
        ASSERT_TRUE(stalled.back()->connected()) << "client " << i;
    }
    const Answer answer = call("GET", "getcmd", {});  // waits up to the client's time-out
    const auto stillOpen = std::count_if(stalled.begin(), stalled.end(),
                                         [](const auto& client) { return client->open(); });
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(size_t(stillOpen), stalled.size());

    const auto deadline = deadlineIn(std::chrono::seconds(60));
    for (const auto& client : stalled) EXPECT_TRUE(client->readToEnd(deadline));
}

// One client address holds at most its limit of connections, and so of workers: of more
// clients trickling request heads than there are workers, those beyond the limit are
// answered 503 and ended at once, and a call from another address is answered while the
// rest still trickle. (Without the limit they take every worker, and the call waits for as
// long as they go on.) A further call from the crowded address is refused as well.
TEST_F(DevServerTest, OneAddressHoldsNoMoreThanItsLimitOfConnections) {
    DevServer::Options options;
    options.pictureFolder = dir_.file("limit-pictures");
    options.maxWorkerThreads = 6;
    options.maxConnectionsPerAddress = 3;
    options.requestHeadTimeoutMs = 600'000;  // the limit alone keeps the workers here
    DevServer server(options);
    std::string error;
    const int port = server.start(0, &error);
    ASSERT_GT(port, 0) << error;

    TricklingClients trickling(port, 10);
    ASSERT_TRUE(trickling.allConnected());
    EXPECT_TRUE(trickling.stepUntil([&] { return trickling.endedCount() >= 7; }));
    EXPECT_EQ(trickling.endedCount(), 7u);
    for (const auto& client : trickling.clients()) {
        if (!client->ended()) continue;
        EXPECT_TRUE(client->received().starts_with("HTTP/1.1 503 ")) << client->received();
        const std::string& reply = client->received();
        const auto body =
            NSJSONSerialization::JSONObjectWithData(reply.substr(reply.find("\r\n\r\n") + 4));
        EXPECT_FALSE(body.value_or(Value())["errormsg"].stringValue().empty()) << reply;
    }

    RawClient elsewhere(port, kCheapCall, "127.0.0.2");
    ASSERT_TRUE(elsewhere.connected());
    EXPECT_TRUE(trickling.stepUntil(
        [&] {
            return elsewhere.received().find("\r\n\r\n") != std::string::npos || elsewhere.ended();
        },
        {&elsewhere}));
    EXPECT_TRUE(elsewhere.received().starts_with("HTTP/1.1 200 ")) << elsewhere.received();
    EXPECT_EQ(trickling.endedCount(), 7u);  // the three within the limit trickle on

    RawClient crowded(port, kCheapCall);
    ASSERT_TRUE(crowded.connected());
    EXPECT_TRUE(crowded.readToEnd(deadlineIn(std::chrono::seconds(20))));
    EXPECT_TRUE(crowded.received().starts_with("HTTP/1.1 503 ")) << crowded.received();
}

// A request head must be whole by its deadline, however steadily it trickles in: clients
// that send a byte every tenth of a second (far within the read time-out) are ended when
// their heads run out of time, so a call queued behind more of them than there are workers
// is answered. (Without the deadline they hold every worker for as long as they go on.)
TEST_F(DevServerTest, EndsRequestHeadsThatOutlastTheirDeadline) {
    DevServer::Options options;
    options.pictureFolder = dir_.file("deadline-pictures");
    options.maxWorkerThreads = 3;
    options.requestHeadTimeoutMs = 1000;
    DevServer server(options);
    std::string error;
    const int port = server.start(0, &error);
    ASSERT_GT(port, 0) << error;

    TricklingClients trickling(port, 5);
    ASSERT_TRUE(trickling.allConnected());
    RawClient queued(port, kCheapCall);
    ASSERT_TRUE(queued.connected());
    EXPECT_TRUE(trickling.stepUntil(
        [&] { return queued.received().find("\r\n\r\n") != std::string::npos || queued.ended(); },
        {&queued}));
    EXPECT_TRUE(queued.received().starts_with("HTTP/1.1 200 ")) << queued.received();

    EXPECT_TRUE(trickling.stepUntil([&] { return trickling.endedCount() == 5; }));
    for (const auto& client : trickling.clients())
        EXPECT_FALSE(client->received().starts_with("HTTP/1.1 200 ")) << client->received();
}

// The limit on one address leaves room for everything the app does at once: as many
// connections from one address as the limit allows, open side by side, are all served.
TEST_F(DevServerTest, ServesAWholeLimitOfConnectionsFromOneAddressAtOnce) {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (size_t i = 0; i < DevServer::kMaxConnectionsPerAddress; ++i) {
        clients.push_back(std::make_unique<RawClient>(port_, kCheapCall));
        ASSERT_TRUE(clients.back()->connected()) << "client " << i;
    }
    const auto deadline = deadlineIn(std::chrono::seconds(60));
    for (const auto& client : clients) {
        const std::string head = client->readHead(deadline);
        EXPECT_TRUE(head.starts_with("HTTP/1.1 200 ")) << head;
    }
}

// A server for tests can end each connection after its reply ("Connection: close"), so
// that stopping it waits for no client's kept connection; by default a connection stays
// for the next request.
TEST_F(DevServerTest, EndsEachConnectionAfterItsReplyWhenAsked) {
    for (const bool closeAfterEachReply : {false, true}) {
        SCOPED_TRACE(closeAfterEachReply ? "close after each reply" : "keep alive");
        DevServer::Options options;
        options.pictureFolder = dir_.file("pictures");
        options.closeAfterEachReply = closeAfterEachReply;
        DevServer server(options);
        std::string error;
        const int port = server.start(0, &error);
        ASSERT_GT(port, 0) << error;
        RawClient client(port, "GET /vesk/getcmd?v=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const std::string head =
            NSString::lowercaseString(client.readHead(deadlineIn(std::chrono::seconds(60))));
        ASSERT_TRUE(head.starts_with("http/1.1 200")) << head;
        if (closeAfterEachReply) {
            EXPECT_NE(head.find("\r\nconnection: close\r\n"), std::string::npos) << head;
            EXPECT_TRUE(client.readToEnd(deadlineIn(std::chrono::seconds(60))));
        } else {
            EXPECT_EQ(head.find("\r\nconnection: close\r\n"), std::string::npos) << head;
            EXPECT_NE(head.find("\r\nkeep-alive: "), std::string::npos) << head;
        }
    }
}

// ---- IPv6 hosts ----

// On an IPv6 host the server names itself with the host in brackets, in the address the
// program prints and in the reason it cannot listen, and serves at that address.
TEST_F(DevServerTest, NamesAnIPv6HostInBrackets) {
    DevServer::Options options;
    options.host = "::1";
    options.pictureFolder = dir_.file("v6-pictures");
    DevServer server(options);
    std::string error;
    const int port = server.start(0, &error);
    ASSERT_GT(port, 0) << error;
    const std::string authority = "[::1]:" + std::to_string(port);
    EXPECT_EQ(server.baseURL(), "http://" + authority + "/vesk/");

    httplib::Client client("http://" + authority);
    const httplib::Result result = client.Get("/vesk/getcmd?v=2");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);

    DevServer second(options);
    EXPECT_EQ(second.start(port, &error), 0);
    EXPECT_NE(error.find("cannot listen on " + authority + ": "), std::string::npos) << error;
}

// ---- The program's options ----

TEST(DevCommandLineTest, ReadsOptionsStrictlyAndNamesWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<int> port;  // nullopt: refused
        std::string message;      // part of the refusal
    };
    const Case cases[] = {
        {{}, 8080, ""},
        {{"--port", "0"}, 0, ""},
        {{"--port", "9090", "--memory", "--quiet"}, 9090, ""},
        {{"--port", "abc"}, std::nullopt, "\"abc\""},
        {{"--port", "80x"}, std::nullopt, "\"80x\""},
        {{"--port", "-1"}, std::nullopt, "0 to 65535"},
        {{"--port", "65536"}, std::nullopt, "0 to 65535"},
        {{"--port", ""}, std::nullopt, "0 to 65535"},
        {{"--port"}, std::nullopt, "--port needs a value"},
        {{"--colour"}, std::nullopt, "unknown option --colour"},
        {{"--platform-token", "4:x:y"}, std::nullopt, "ACTYPE:PLATUID:TOKEN"},
        {{"--cert", "c.pem"}, std::nullopt, "--cert and --key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NSString::componentsJoinedByString(c.arguments, " "));
        std::string error;
        std::optional<DevCommandLine> line = DevCommandLine::parse(c.arguments, &error);
        ASSERT_EQ(line.has_value(), c.port.has_value()) << error;
        if (line) {
            EXPECT_EQ(line->port, *c.port);
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

// ---- HTTPS ----

TEST_F(DevServerTest, ServesHTTPSWithTheGivenCertificate) {
    TestCertificateChain chain;
    auto writePEM = [&](const std::string& name, auto write) {
        const std::string path = dir_.file(name);
        FILE* file = std::fopen(path.c_str(), "w");
        write(file);
        std::fclose(file);
        return path;
    };
    DevServer::Options options;
    options.pictureFolder = dir_.file("tls-pictures");
    options.certificateFile = writePEM("chain.pem", [&](FILE* f) {
        PEM_write_X509(f, chain.leaf());
        PEM_write_X509(f, chain.intermediate());
    });
    options.privateKeyFile = writePEM("key.pem", [&](FILE* f) {
        PEM_write_PrivateKey(f, chain.leafKey(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    const std::string root =
        writePEM("root.pem", [&](FILE* f) { PEM_write_X509(f, chain.root()); });
    DevServer tls(options);
    const int port = tls.start(0);
    ASSERT_GT(port, 0);
    EXPECT_TRUE(tls.baseURL().starts_with("https://127.0.0.1:"));

    httplib::SSLClient client("127.0.0.1", port);
    client.set_ca_cert_path(root.c_str());
    client.enable_server_certificate_verification(true);
    httplib::Result result =
        client.Post("/vesk/vesklogin",
                    httplib::Params{{"ac", "lin@vesk.test"}, {"p", "linjian-2015"}, {"v", "2"}});
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    EXPECT_NE(result->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
}

TEST_F(DevServerTest, NoticesCarryTheKindsTheClientShows) {
    const std::string lin = login("lin@vesk.test", "linjian-2015");
    const std::string kestrel = login("kestrel@vesk.test", "kestrel-2015");
    ASSERT_EQ(call("GET", "gettextcard", {{"cardid", "2"}}).body["creator"]["uid"], Value("1"));
    ASSERT_EQ(call("GET", "gettextcard", {{"cardid", "4"}}).body["creator"]["uid"], Value("2"));
    // The newest notice of the signed-in user, and how many there are.
    auto newest = [this](const std::string& session) {
        const Value list = call("GET", "getnoticelist", {}, session).body["noticelist"];
        return std::pair{list[0]["notitype"].asString(), list.size()};
    };
    const struct {
        const char* what;
        const char* endpoint;
        Params params;
        const std::string& actor;
        const std::string& reader;
        const char* type;
    } cases[] = {
        {"a like", "newlike", {{"cardid", "2"}}, kestrel, lin, "6"},
        {"a comment", "newcomment", {{"cardid", "2"}, {"content", "好"}}, kestrel, lin, "2"},
        {"a reply",
         "newcomment",
         {{"cardid", "2"}, {"content", "谢"}, {"receiverid", "2"}},
         lin,
         kestrel,
         "7"},
        {"a recommendation", "recommandcard", {{"cardid", "4"}, {"rec", "1"}}, lin, kestrel, "4"},
        {"a follow", "follow", {{"fid", "1"}}, kestrel, lin, "5"},
    };
    ASSERT_EQ(call("POST", "follow", {{"fid", "1"}, {"cancel", "1"}}, kestrel).status, 200);
    // A reply is a written comment (type 0) naming its receiver; type 1 means a same feeling.
    const Value comments =
        call("POST", "getcommentbycard", {{"cardid", "1"}}, lin).body["commentlist"];
    ASSERT_GT(comments.size(), 1u);
    for (const Value& comment : comments.asArray()) EXPECT_EQ(comment["type"], Value("0"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(call("POST", c.endpoint, c.params, c.actor).status, 200);
        const auto [type, count] = newest(c.reader);
        EXPECT_EQ(type, c.type);
        // Doing it again tells nobody twice (a comment is a new one each time).
        if (std::string(c.endpoint) != "newcomment") {
            ASSERT_EQ(call("POST", c.endpoint, c.params, c.actor).status, 200);
            EXPECT_EQ(newest(c.reader).second, count);
        }
    }
}
