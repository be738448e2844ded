// Groups: the catalogue against the local application server (every endpoint called through
// the JSON client: the method and parameters the server received, the reply keys the app reads,
// read by the app's models; the table agrees with the server's own); refusals (status 400 and
// the server's text, other failures and replies that are not an object give the default text).
//
// The client talks to the devserver through a recording proxy on 127.0.0.1, so the test sees
// each request exactly as it left the app.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/AppSettings.h"
#include "app/Book.h"
#include "app/CollectionRecord.h"
#include "app/Notice.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/ServerAPI.h"
#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "app/User.h"
#include "app/VeskComment.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/CCDigest.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "tests/app/ServerCallTesting.h"
#include "tests/support/DevServerProxy.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TestHTTPServer.h"
#include "tools/devserver/DevEndpoints.h"

namespace {

using Params = std::map<std::string, std::string>;
using Call = std::function<void(ServerAPI::SuccessBlock, ServerAPI::FailureBlock)>;

// Gives the digest as hex text, the form in which the session and login parameters carry it.
std::string md5(const std::string& text) { return CCDigest::md5(text).hexString(); }

// Rows that expect this text have it fixed when rows() runs, while the call formats its own date
// later. The two agree only if the clock shows the same second both times.
std::string nowText() {
    return NSDateFormatter("yyyy-MM-dd HH:mm:ss").stringFromDate(NSDate::date());
}

// A real picture, as a screen would hand one over.
std::shared_ptr<UIImage> picture() {
    // The row length 0 leaves the bytes per row to the context, and the format has no alpha
    // channel, so the picture is opaque.
    auto context = CGBitmapContext::create(240, 160, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaNoneSkipFirst);
    context->setRGBFillColor(0.8, 0.4, 0.2, 1);
    context->fillRect({{0, 0}, {240, 160}});
    context->setRGBFillColor(0.1, 0.3, 0.6, 1);
    context->fillEllipseInRect({{60, 30}, {100, 100}});
    return std::make_shared<UIImage>(context->createImage(), 1, UIImageOrientationUp);
}

// The signed-in users of the rows, as the login screens make them.
std::shared_ptr<User> mailUser(const char* mail) {
    // Only the account type and the address are filled in. The user name stays empty, which the
    // first vesklogin row relies on when it expects an empty "username".
    auto user = std::make_shared<User>();
    user->acType = User::kAccountOwn;
    user->mail = mail;
    return user;
}

// Carries the fields that loginfromotherplatform sends. platUid also goes into the digest that
// rows() works out, so a change here must be made there too.
std::shared_ptr<User> vozoUser() {
    auto user = std::make_shared<User>();
    user->acType = User::kAccountVozo;
    user->platUid = "5820014";
    user->userName = "Orion";
    user->gender = 'M';
    user->accessToken = "vz-token-orion";
    user->smallAvatarPath = "http://img.example/orion-s.png";
    return user;
}

// The models the app fills from each list key read one of the entries.
void expectModelsRead(const Value& reply) {
    // Gives the first entry of a list, or nullptr when the key is absent, is not a list or has no
    // entries; the block for that model is then skipped. The pointer leads into reply and is valid
    // only as long as reply is.
    auto first = [&](std::string_view key) -> const Value* {
        const Value* list = reply.find(key);
        return list && list->isArray() && list->size() > 0 ? &(*list)[0] : nullptr;
    };
    if (const Value* v = first("textcardlist")) {
        TextCard card;
        card.fillDataWithDictionary(*v);
        // Each model starts out fresh, so an id that is not empty must have come from the entry.
        EXPECT_FALSE(card.textCardId.empty());
        EXPECT_TRUE(card.textCardLayoutType);
        EXPECT_FALSE(card.creator->uid.empty());
    }
    if (const Value* v = first("noticelist")) {
        Notice notice;
        notice.fillDataWithDictionary(*v);
        EXPECT_FALSE(notice.notiId.empty());
        EXPECT_TRUE(notice.datetime);
    }
    if (const Value* v = first("commentlist")) {
        VeskComment comment;
        comment.initDataWithDictionary(*v);
        EXPECT_FALSE(comment.commentId.empty());
        EXPECT_FALSE(comment.content.empty());
    }
    if (const Value* v = first("collectrecordlist")) {
        CollectionRecord record;
        record.initWithDictionary(*v);
        // ASSERT_TRUE leaves only this function, before the pointers are followed. The calling
        // test goes on with the failure recorded.
        ASSERT_TRUE(record.collector && record.book);
        EXPECT_FALSE(record.collector->uid.empty());
        EXPECT_FALSE(record.book->bookId.empty());
        EXPECT_TRUE(record.datetime);
    }
    if (const Value* v = first("userlist")) {
        User user;
        user.initWithDictionary(*v);
        EXPECT_FALSE(user.uid.empty());
    }
    if (const Value* v = first("booklist")) {
        Book book;
        book.fillDataWithDictionary(*v);
        EXPECT_FALSE(book.bookId.empty());
        EXPECT_FALSE(book.bookName.empty());
    }
    // "user" holds a single dictionary and not a list, so it is looked up directly instead of
    // through first().
    if (const Value* v = reply.find("user")) {
        User user;
        user.initWithDictionary(*v);
        EXPECT_FALSE(user.uid.empty());
    }
}

// Puts a recording proxy between the app's client and the local server for each test, and keeps
// track of who is signed in, so that consecutive rows with the same user need no new login.
class ServerAPITest : public ServerCallTest {
protected:
    // The order matters: the proxy has to be running before the restart, because the client is
    // created for the new run and must then find the proxy's address.
    void SetUp() override {
        ServerCallTest::SetUp();
        // Simulated flags make the client see a reachable network whatever the state of the
        // machine running the test.
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
        proxy_ = std::make_unique<DevServerProxy>(clock_);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // proxy that did not start.
        ASSERT_TRUE(proxy_->started()) << proxy_->startError();
        device_.restart();  // a run whose client is made for the proxy
        DevServerProxy::signOut();
    }
    // Undoes SetUp in reverse. The simulated flags are cleared so that later tests do not inherit
    // them, and the proxy, which was given the base class's clock_, goes before the base class
    // tears down.
    void TearDown() override {
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        proxy_.reset();
        ServerCallTest::TearDown();
    }

    // Signs in as "lin" (an editor), "kestrel" or "orion" (a Vozo user); "nobody" signs out.
    void signInAs(const std::string& who) {
        // Returning early is right only while signedIn_ matches the real session, so a call that
        // signs someone in by itself has to update signedIn_.
        if (who == signedIn_) return;
        DevServerProxy::signOut();
        // Recorded before the login runs. If the login fails, the ASSERT below leaves this helper
        // only, and the calling test continues.
        signedIn_ = who;
        if (who == "nobody") return;
        Call login;
        if (who == "orion") {
            login = [](auto s, auto f) { ServerAPI::loginfromotherplatform(*vozoUser(), s, f); };
        } else {
            // Both password accounts follow one pattern, name plus "@vesk.test", so the name alone
            // picks the address and the password.
            const std::string mail = who + "@vesk.test";
            const std::string password = who == "lin" ? "linjian-2015" : "kestrel-2015";
            login = [=](auto s, auto f) {
                ServerAPI::vesklogin(*mailUser(mail.c_str()), mail, password, s, f);
            };
        }
        // The login travels through the proxy like other calls and is recorded there, so callers
        // that count requests must clear the record afterwards.
        ASSERT_TRUE(run(login).reply) << "signed in as " << who;
    }

    TemporaryDevice device_;
    std::unique_ptr<DevServerProxy> proxy_;
    // Starts empty, which differs from "nobody", so the first request for "nobody" still signs
    // out.
    std::string signedIn_;
};

// One call of the catalogue. Seeded data: users 1 林间 (lin, an editor; books 1 and 2), 2 Kestrel
// (book 3), 3 南风 (Lumechat; book 4), 4 Orion (Vozo; book 5); cards 1-3 and 13 林间's, 4-6 and
// 14 Kestrel's, 7-9 南风's; comment 2 is 林间's reply on card 1.
struct Row {
    // Serves twice: to find the table entry and as the last part of the expected request path.
    const char* endpoint;
    const char* as;  // who is signed in first ("" anyone, "nobody" no one)
    Call call;
    Params sent = {};                         // every parameter the server receives, "v" aside
    std::vector<std::string> replyKeys = {};  // keys this reply carries
    const char* signsIn = "";                 // who is signed in after the call
};

// The rows run in this order against one server that keeps its changes. Reads come first, while
// the seeded lists are still complete; changes follow, and the deletions stand last because they
// remove cards and books. A new row has to fit the state its predecessors leave, as the user name
// does, changed to 林间小屋 and then set back to 林间.
std::vector<Row> rows() {
    // The id and name matter for collectcard, which sends them as "collectuid" and "collectun";
    // the session check sends the address.
    auto lin = [] {
        auto user = mailUser("lin@vesk.test");
        user->uid = "1";
        user->userName = "林间";
        return user;
    };
    // A card with just the fields that each of the card-writing rows sends. Title, source and
    // commercial tag stay unset and must then be missing from the request, since the parameters
    // are compared exactly.
    auto cardToWrite = [](const char* layout) {
        TextCard card;
        card.content = "千里之行，始于足下。";
        card.originBook = std::make_shared<Book>();
        card.originBook->bookId = "1";
        // The layout is built from its text form and must turn back into the same text, which is
        // what "type" is expected to carry.
        card.textCardLayoutType = TextCardLayoutType::textCardLayoutWithString(layout);
        card.original = 1;
        card.category = 1;
        return card;
    };
    // The digest covers "358200143": the account type, the platform's user id and the account type
    // again. Login sends it as "ac", and the later session check sends the same text as "a".
    const std::string orionDigest = md5(std::string("3") + "5820014" + "3");
    return {
        // Session and login.
        {.endpoint = "veskregister",
         .as = "nobody",
         .call = [](auto s,
                    auto f) { ServerAPI::veskregister("new@vesk.test", "secret-1", "新人", s, f); },
         .sent = {{"ac", "new@vesk.test"}, {"p", "secret-1"}, {"username", "新人"}},
         .replyKeys = {"user", "booklist"},
         .signsIn = "new"},
        {.endpoint = "vesklogin",
         .as = "nobody",
         .call =
             [](auto s, auto f) {
                 // This overload sends "username" even when it is empty. The next row uses the one
                 // without a user, which leaves the parameter out.
                 ServerAPI::vesklogin(*mailUser("lin@vesk.test"), "lin@vesk.test", "linjian-2015",
                                      s, f);
             },
         .sent = {{"ac", "lin@vesk.test"}, {"p", "linjian-2015"}, {"username", ""}},
         .replyKeys = {"user", "booklist"},
         .signsIn = "lin"},
        {.endpoint = "vesklogin",
         .as = "nobody",
         .call = [](auto s,
                    auto f) { ServerAPI::vesklogin("kestrel@vesk.test", "kestrel-2015", s, f); },
         .sent = {{"ac", "kestrel@vesk.test"}, {"p", "kestrel-2015"}},
         .replyKeys = {"user", "booklist"},
         .signsIn = "kestrel"},
        {.endpoint = "veskchecksession",
         .as = "lin",
         .call = [lin](auto s, auto f) { ServerAPI::veskchecksession(*lin(), s, f); },
         .sent = {{"e", "lin@vesk.test"}, {"a", md5(nowText() + "MhqzqtDzgDohbIwi")}}},
        {.endpoint = "loginfromotherplatform",
         .as = "nobody",
         .call = [](auto s, auto f) { ServerAPI::loginfromotherplatform(*vozoUser(), s, f); },
         .sent = {{"username", "Orion"},
                  {"gender", "M"},
                  {"actype", "3"},
                  {"ac", orionDigest},
                  {"platuid", "5820014"},
                  {"smallavatar", "http://img.example/orion-s.png"},
                  {"accesstoken", "vz-token-orion"}},
         .replyKeys = {"user", "booklist"},
         .signsIn = "orion"},
        {.endpoint = "checksession",
         .as = "orion",
         .call = [](auto s, auto f) { ServerAPI::checksession(*vozoUser(), s, f); },
         .sent = {{"a", orionDigest}, {"t", "3"}}},
        // Switches, splash pictures, notices.
        {.endpoint = "getcmd",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::getcmd(0, s, f); },
         .sent = {{"cmdversion", "0"}},
         .replyKeys = {"veskcmd"}},
        {.endpoint = "getsplashscreen",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::getsplashscreen(std::nullopt, 750, s, f); },
         .sent = {{"screenwidth", "750"}},
         .replyKeys = {"splashlist"}},
        {.endpoint = "getnoticecount",
         .as = "lin",
         .call =
             [](auto s, auto f) {
                 // Without a notice id the date is sent. The next row passes both, and there only
                 // the id goes out, as "anid".
                 ServerAPI::getnoticecount(std::nullopt, "2014-11-30 08:00:00", s, f);
             },
         .sent = {{"datetime", "2014-11-30 08:00:00"}},
         .replyKeys = {"noticount"}},
        {.endpoint = "getnoticecount",
         .as = "lin",
         .call = [](auto s,
                    auto f) { ServerAPI::getnoticecount("1", "2014-11-30 08:00:00", s, f); },
         .sent = {{"anid", "1"}},
         .replyKeys = {"noticount"}},
        {.endpoint = "getnoticelist",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::getnoticelist(std::nullopt, std::nullopt, s, f); },
         .sent = {},
         .replyKeys = {"noticelist"}},
        {.endpoint = "getnoticelist",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::getnoticelist(std::nullopt, "999", s, f); },
         .sent = {{"bnid", "999"}},
         .replyKeys = {"noticelist"}},
        // Cards.
        {.endpoint = "getfeeds",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::getfeeds(std::nullopt, s, f); },
         .sent = {},
         .replyKeys = {"textcardlist"}},
        {.endpoint = "getfeeds",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::getfeeds("9999", s, f); },
         .sent = {{"ltid", "9999"}},
         .replyKeys = {"textcardlist"}},
        {.endpoint = "gettextcard",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::gettextcard("1", s, f); },
         .sent = {{"cardid", "1"}},
         .replyKeys = {"textcardid", "content", "creator"}},
        {.endpoint = "gettextcardbyuser",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::gettextcardbyuser("2", std::nullopt, s, f); },
         .sent = {{"uid", "2"}},
         .replyKeys = {"textcardlist"}},
        {.endpoint = "gettextcardsinbook",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::gettextcardsinbook("3", NSDate::date(), s, f); },
         .sent = {{"bookid", "3"}, {"datetime", nowText()}},
         .replyKeys = {"textcardlist"}},
        {.endpoint = "getoriginaltextcard",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::getoriginaltextcard(std::nullopt, s, f); },
         .sent = {},
         .replyKeys = {"textcardlist"}},
        {.endpoint = "getalltextcard",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::getalltextcard("1.000000", std::nullopt, s, f); },
         .sent = {{"category", "1.000000"}},
         .replyKeys = {"textcardlist"}},
        {.endpoint = "getalltextcard",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::getalltextcard(std::nullopt, "99", s, f); },
         .sent = {{"i", "99"}},
         .replyKeys = {"textcardlist"}},
        {.endpoint = "getcommercialtagtextcarad",
         .as = "",
         .call = [](auto s,
                    auto f) { ServerAPI::getcommercialtagtextcarad("5.000000", "99", s, f); },
         .sent = {{"commercialtag", "5.000000"}, {"i", "99"}},
         .replyKeys = {"textcardlist"}},
        {.endpoint = "checkliked",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::checkliked("7", s, f); },
         .sent = {{"cardid", "7"}},
         .replyKeys = {"l"}},
        // Comments and collections: reads.
        {.endpoint = "getcommentbycard",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::getcommentbycard("1", std::nullopt, s, f); },
         .sent = {{"cardid", "1"}},
         .replyKeys = {"commentlist"}},
        {.endpoint = "getcommentbyuser",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::getcommentbyuser("99", s, f); },
         .sent = {{"ltid", "99"}},
         .replyKeys = {"commentlist"}},
        {.endpoint = "getcollectrecord",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::getcollectrecord("1", std::nullopt, s, f); },
         .sent = {{"cardid", "1"}},
         .replyKeys = {"collectrecordlist"}},
        // Users and books: reads.
        {.endpoint = "getuserinfoandbooklist",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::getuserinfoandbooklist("1", s, f); },
         .sent = {{"uid", "1"}},
         .replyKeys = {"user", "booklist"}},
        {.endpoint = "getfollowers",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::getfollowers("1", std::nullopt, s, f); },
         .sent = {{"uid", "1"}},
         .replyKeys = {"userlist"}},
        {.endpoint = "getwriters",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::getwriters("1", NSDate::date(), s, f); },
         .sent = {{"uid", "1"}, {"datetime", nowText()}},
         .replyKeys = {"userlist"}},
        {.endpoint = "search",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::search("风", s, f); },
         .sent = {{"u", "风"}},
         .replyKeys = {"userlist"}},
        // Changes, as 林间.
        {.endpoint = "newtextcard",
         .as = "lin",
         .call =
             [cardToWrite](auto s, auto f) {
                 // The picture travels as a file part and so does not appear among the sent
                 // parameters. The image belongs to a temporary shared_ptr that ends with this
                 // statement, so nothing may hold on to a reference to it after the call returns.
                 ServerAPI::newtextcard(cardToWrite("vkh_0_1_0_0"), *picture(), s, f);
             },
         .sent = {{"content", "千里之行，始于足下。"},
                  {"originbookid", "1"},
                  {"type", "vkh_0_1_0_0"},
                  {"original", "1"},
                  {"category", "1"},
                  {"priv", "0"}},
         .replyKeys = {"textcardid", "picpath"}},
        {.endpoint = "newtextcard_np",
         .as = "lin",
         .call =
             [cardToWrite](auto s, auto f) {
                 // The four fields set below add exactly four parameters: title, from,
                 // commercialtag and b. The flag goes out as "1"; in the rows where it is not set,
                 // "b" is absent.
                 TextCard card = cardToWrite("vkv_1_0_0_0");
                 card.title = "道德经";
                 card.fromString = "老子";
                 card.commercialTag = 5;
                 card.isBlack = true;
                 ServerAPI::newtextcard_np(card, s, f);
             },
         .sent = {{"content", "千里之行，始于足下。"},
                  {"originbookid", "1"},
                  {"type", "vkv_1_0_0_0"},
                  {"original", "1"},
                  {"category", "1"},
                  {"priv", "0"},
                  {"title", "道德经"},
                  {"from", "老子"},
                  {"commercialtag", "5"},
                  {"b", "1"}},
         .replyKeys = {"textcardid"}},
        {.endpoint = "newtextcard_np",
         .as = "lin",
         .call =
             [cardToWrite](auto s, auto f) {
                 TextCard card = cardToWrite("vkv_0_0_0_0");  // card 1, edited, keeping its picture
                 // Having an id turns the write into an edit: "textcardid" goes along, and with
                 // the path set below so does "picpath". The two rows above set neither and send
                 // neither.
                 card.textCardId = "1";
                 card.picPath = "http://127.0.0.1/vesk/pic/seed-card-1.jpg";
                 ServerAPI::newtextcard_np(card, s, f);
             },
         .sent = {{"content", "千里之行，始于足下。"},
                  {"originbookid", "1"},
                  {"type", "vkv_0_0_0_0"},
                  {"original", "1"},
                  {"category", "1"},
                  {"priv", "0"},
                  {"textcardid", "1"},
                  {"picpath", "http://127.0.0.1/vesk/pic/seed-card-1.jpg"}},
         .replyKeys = {"textcardid", "picpath"}},
        {.endpoint = "newlike",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::newlike("4", s, f); },
         .sent = {{"cardid", "4"}}},
        {.endpoint = "cancellike",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::cancellike("6", s, f); },
         .sent = {{"cardid", "6"}}},
        {.endpoint = "dislikecard",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::dislikecard("5", s, f); },
         .sent = {{"cardid", "5"}}},
        {.endpoint = "recommandcard",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::recommandcard("5", true, s, f); },
         .sent = {{"cardid", "5"}, {"rec", "1"}}},
        {.endpoint = "recommandcard",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::recommandcard("5", false, s, f); },
         .sent = {{"cardid", "5"}, {"rec", "0"}}},
        {.endpoint = "burycard",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::burycard("9", true, s, f); },
         .sent = {{"cardid", "9"}, {"bury", "2"}}},
        {.endpoint = "burycard",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::burycard("9", false, s, f); },
         .sent = {{"cardid", "9"}, {"bury", "0"}}},
        {.endpoint = "newcomment",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::newcomment("好句。", "4", "2", s, f); },
         .sent = {{"content", "好句。"}, {"cardid", "4"}, {"receiverid", "2"}}},
        {.endpoint = "newcomment",
         .as = "lin",
         .call = [](auto s,
                    auto f) { ServerAPI::newcomment("Hello & 你好", "4", std::nullopt, s, f); },
         .sent = {{"content", "Hello & 你好"}, {"cardid", "4"}}},
        {.endpoint = "deletecomment",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::deletecomment("2", s, f); },
         .sent = {{"commentid", "2"}}},
        {.endpoint = "collectcard",
         .as = "lin",
         .call =
             [lin](auto s, auto f) {
                 // Both the id and the name of the book are sent, next to those of the collector,
                 // so all four must be filled in for the row to match.
                 Book book;
                 book.bookId = "1";
                 book.bookName = "山水之间";
                 ServerAPI::collectcard("14", *lin(), book, s, f);
             },
         .sent = {{"cardid", "14"},
                  {"collectuid", "1"},
                  {"collectun", "林间"},
                  {"collectbookid", "1"},
                  {"collectbn", "山水之间"}}},
        {.endpoint = "follow",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::follow("4", false, s, f); },
         .sent = {{"fid", "4"}}},
        {.endpoint = "follow",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::follow("3", true, s, f); },
         .sent = {{"fid", "3"}, {"cancel", "1"}}},
        {.endpoint = "updateuserinfo_np",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::updateuserinfo_np("林间小屋", false, s, f); },
         .sent = {{"username", "林间小屋"}},
         .replyKeys = {"smallavatar", "largeavatar"}},
        {.endpoint = "updateuserinfo",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::updateuserinfo("林间", *picture(), s, f); },
         .sent = {{"username", "林间"}},
         .replyKeys = {"smallavatar", "largeavatar"}},
        {.endpoint = "updateuserinfo_np",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::updateuserinfo_np("林间", true, s, f); },
         .sent = {{"username", "林间"}, {"sin", "1"}},
         .replyKeys = {}},
        {.endpoint = "newbook",
         .as = "lin",
         .call = [](auto s,
                    auto f) { ServerAPI::newbook("新文集", std::nullopt, *picture(), s, f); },
         .sent = {{"bookname", "新文集"}},
         .replyKeys = {"bookid", "bookname", "picpath"}},
        {.endpoint = "newbook",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::newbook("夜读", "2", *picture(), s, f); },
         .sent = {{"bookname", "夜读"}, {"bookid", "2"}},
         .replyKeys = {"picpath"}},
        {.endpoint = "newbook_np",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::newbook_np("书房", std::nullopt, s, f); },
         .sent = {{"bookname", "书房"}},
         .replyKeys = {"bookid", "bookname"}},
        {.endpoint = "newbook_np",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::newbook_np("山水之间", "1", s, f); },
         .sent = {{"bookname", "山水之间"}, {"bookid", "1"}},
         .replyKeys = {"picpath"}},
        {.endpoint = "deletecard",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::deletecard("2", s, f); },
         .sent = {{"cardid", "2"}}},
        {.endpoint = "deletebook",
         .as = "lin",
         .call = [](auto s, auto f) { ServerAPI::deletebook("2", s, f); },
         .sent = {{"bookid", "2"}}},
    };
}

// Compares the characters and not the addresses, so keys from different tables or from std::string
// match.
bool listed(const std::vector<std::string_view>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// Each row goes through the same steps: sign in, call, compare the recorded request with the row
// and the table, then read the reply with the app's models. A last pass over the catalogue checks
// that the rows together covered it.
TEST_F(ServerAPITest, SendsEveryEndpointAsTheTableSaysAndReadsItsReply) {
    std::set<std::string> called;
    // Collected over all rows, as one call may show only part of an endpoint's keys: for
    // newbook_np a new book returns "bookid" and "bookname", while the edit adds "picpath".
    std::map<std::string, std::set<std::string>> keysSeen;
    // rows() is evaluated once, before the first call, so the dates in the expected parameters are
    // fixed at that point.
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.endpoint);
        // The table entry is followed many times below, so a name missing from the table has to
        // stop the test here.
        const ServerAPI::Endpoint* endpoint = ServerAPI::endpoint(row.endpoint);
        ASSERT_NE(endpoint, nullptr);
        called.insert(row.endpoint);
        // An empty name leaves the session as the row before left it; such rows must work for
        // anyone.
        if (*row.as) signInAs(row.as);

        // Has to come after the sign-in, whose own request would otherwise be counted with the
        // row's single one.
        proxy_->clearSent();
        Outcome outcome = run(row.call);
        // The message is built only when the check fails, that is when there is no reply, so the
        // failure is read only in that case.
        ASSERT_TRUE(outcome.reply)
            << outcome.failure->message() << " " << outcome.failure->error.localizedDescription();
        const std::vector<SentRequest> requests = proxy_->sent();
        // Exactly one request per call: a retry or a hidden second request fails here, and the
        // single entry is the one examined below.
        ASSERT_EQ(requests.size(), 1u);
        // Keeps signedIn_ in step with a login the row itself made. Without it, after veskregister
        // the record would still say "nobody", the next row's sign-out would be skipped, and its
        // login would run inside the new user's session.
        if (*row.signsIn) signedIn_ = row.signsIn;

        // What the server received.
        const SentRequest& request = requests.back();
        EXPECT_EQ(request.path, "/vesk/" + std::string(row.endpoint));
        Params sent;
        const std::string& type = request.contentType;
        // The method comes from the table, not from the row. In each case the parameters end up in
        // sent, so one comparison after the switch serves all three.
        switch (endpoint->method) {
            case ServerAPI::Method::GET:
                EXPECT_EQ(request.method, "GET");
                // With no body, the fields can only have come from the query.
                EXPECT_TRUE(request.body.empty());
                sent = request.fields;
                break;
            case ServerAPI::Method::POST:
                EXPECT_EQ(request.method, "POST");
                // The reverse of GET: an empty query means that the parameters travelled in the
                // body and not in the address.
                EXPECT_TRUE(request.query.empty());
                EXPECT_TRUE(type.starts_with("application/x-www-form-urlencoded")) << type;
                sent = request.fields;
                break;
            case ServerAPI::Method::Multipart: {
                EXPECT_EQ(request.method, "POST");
                ASSERT_TRUE(type.starts_with("multipart/form-data")) << type;
                std::set<std::string> files;
                // Only the names of the file parts are compared. The set must be exactly "pic", so
                // a missing picture and an additional file of another name both fail.
                for (const auto& [name, part] : request.files) files.insert(name);
                EXPECT_EQ(files, std::set<std::string>{"pic"});
                sent = request.fields;
                // Checked before "v" is filled in below, which would hide a version that was
                // really sent.
                EXPECT_EQ(sent.count("v"), 0u) << "uploads carry no version";
                sent["v"] = "2";  // compared below with the JSON calls' rows
                break;
            }
        }
        // The maps are compared whole, so a parameter too many fails just like a missing or
        // different one. This is how the rows prove that optional values left out of a call are
        // not sent.
        Params expected = row.sent;
        expected["v"] = "2";
        EXPECT_EQ(sent, expected);
        // The table names what was sent.
        for (std::string_view key : endpoint->parameters)
            EXPECT_TRUE(sent.count(std::string(key))) << key;
        // The opposite direction of the loop before it: there each required key of the table must
        // have been sent, here each key of the row must be known to the table as required or
        // optional.
        for (const auto& [key, value] : row.sent)
            EXPECT_TRUE(listed(endpoint->parameters, key) ||
                        listed(endpoint->optionalParameters, key))
                << key << " is not in the table";

        // What the app reads of the reply.
        const Value& reply = *outcome.reply;
        ASSERT_TRUE(reply.isDictionary());
        for (const std::string& key : row.replyKeys) {
            SCOPED_TRACE(key);
            // Stops the test before reply[key] is used on a missing key, and prints the whole
            // reply.
            ASSERT_NE(reply.find(key), nullptr) << reply;
            // When the reply as a whole is a card or a book, its fields stand at the top level and
            // need not be listed one by one, as with "content" from gettextcard.
            EXPECT_TRUE(listed(endpoint->replyKeys, key) || !endpoint->replyObject.empty());
            keysSeen[row.endpoint].insert(key);
            const Value& value = reply[key];
            // Keys ending in "list" hold arrays. An empty one must fail here, because
            // expectModelsRead skips empty lists without a word.
            if (key.ends_with("list")) {
                EXPECT_GT(value.size(), 0u) << "seeded data comes back";
            }
        }
        expectModelsRead(reply);
        if (endpoint->replyObject == "card") {
            TextCard card;
            // The reply itself is the card, so the model reads it directly, and its id must be the
            // one that was asked for.
            card.fillDataWithDictionary(reply);
            EXPECT_EQ(card.textCardId, row.sent.at("cardid"));
        } else if (endpoint->replyObject == "book" && !row.sent.count("bookid")) {
            // Only for a new book. When the row sends "bookid" it edits an existing one, and those
            // rows ask for nothing but "picpath" in the reply.
            Book book;
            book.fillDataWithDictionary(reply);
            EXPECT_FALSE(book.bookId.empty());
            EXPECT_EQ(book.bookName, row.sent.at("bookname"));
        }
    }

    // Every endpoint was called, and every reply key the app reads came back somewhere.
    for (const ServerAPI::Endpoint& e : ServerAPI::catalogue()) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(called.count(std::string(e.name)));
        // For an endpoint without rows, operator[] creates an empty set, so each of its keys is
        // reported as missing instead of the lookup failing.
        for (std::string_view key : e.replyKeys)
            EXPECT_TRUE(keysSeen[std::string(e.name)].count(std::string(key))) << key;
    }
}

// Compares the app's table with the server's without sending a request, so a difference shows up
// here by endpoint name.
TEST_F(ServerAPITest, TheTableAgreesWithTheLocalServer) {
    const auto& ours = ServerAPI::catalogue();
    const auto& theirs = DevEndpoints::catalogue();
    // Equal sizes complete the loop below, which looks only from the app's side: an endpoint known
    // to the server alone would otherwise go unnoticed.
    ASSERT_EQ(ours.size(), theirs.size());
    for (const ServerAPI::Endpoint& e : ours) {
        SCOPED_TRACE(e.name);
        const DevEndpoints::Endpoint* served = DevEndpoints::find(e.name);
        ASSERT_NE(served, nullptr);
        // The two tables have enumerations of their own, so the values are matched by name and not
        // cast, which would depend on their order.
        const auto method = e.method == ServerAPI::Method::GET    ? DevEndpoints::Method::Get
                            : e.method == ServerAPI::Method::POST ? DevEndpoints::Method::Post
                                                                  : DevEndpoints::Method::Multipart;
        EXPECT_EQ(served->method, method);
        // An upload's twin without a picture takes the same parameters by a plain POST.
        if (e.method == ServerAPI::Method::Multipart) {
            // The twin's name is the upload's name plus "_np": newbook has newbook_np. A new
            // upload endpoint therefore needs such a partner in the table.
            const ServerAPI::Endpoint* twin = ServerAPI::endpoint(std::string(e.name) + "_np");
            ASSERT_NE(twin, nullptr);
            EXPECT_EQ(twin->method, ServerAPI::Method::POST);
            // The reply keys are compared in order as well, since both are vectors, so the two
            // entries must list them alike.
            EXPECT_EQ(twin->replyKeys, e.replyKeys);
        }
    }
}

// The first part uses the real local server for refusals. The second replaces its answers and
// finally takes the server away, which is why it has to come last.
TEST_F(ServerAPITest, RefusalsCarryTheServersTextAndOtherFailuresTheDefault) {
    const std::string fallback = QVHttpJsonOperationManager::kDefaultErrorString;
    struct Case {
        const char* name;
        const char* as;
        Call call;
        int64_t status;
        // A std::string and not a pointer, as one of the rows takes the default text from the
        // local variable above.
        std::string message;
    };
    // Everything but the token stays valid, so the refusal can only be due to the missing token.
    auto noToken = [] {
        auto user = vozoUser();
        user->accessToken.clear();
        return user;
    };
    // Each call here is expected to fail and so signs nobody in, which is why these rows need no
    // field for the user after the call.
    const Case cases[] = {
        {.name = "wrong password",
         .as = "nobody",
         .call =
             [](auto s, auto f) {
                 // The address belongs to a seeded account, so it is the password that is refused.
                 ServerAPI::vesklogin(*mailUser("lin@vesk.test"), "lin@vesk.test", "linjian", s, f);
             },
         .status = 400,
         .message = "邮箱或密码错误"},
        {.name = "outside login without the platform's token",
         .as = "nobody",
         .call = [noToken](auto s, auto f) { ServerAPI::loginfromotherplatform(*noToken(), s, f); },
         .status = 400,
         .message = "第三方登录验证失败"},
        {.name = "not signed in",
         .as = "nobody",
         .call = [](auto s, auto f) { ServerAPI::getfeeds(std::nullopt, s, f); },
         .status = 400,
         .message = "请先登录"},
        {.name = "session check of another account",
         .as = "kestrel",
         .call = [](auto s,
                    auto f) { ServerAPI::veskchecksession(*mailUser("lin@vesk.test"), s, f); },
         .status = 400,
         .message = "登录已失效，请重新登录"},
        {.name = "unknown card",
         .as = "",
         .call = [](auto s, auto f) { ServerAPI::gettextcard("999", s, f); },
         .status = 400,
         .message = "字句不存在"},
        {.name = "not an editor",
         .as = "kestrel",
         .call = [](auto s, auto f) { ServerAPI::burycard("1", true, s, f); },
         .status = 400,
         .message = "没有权限"},
        {.name = "an endpoint the server does not know",
         .as = "",
         .call =
             [](auto s, auto f) {
                 // ServerAPI has no method for an unknown name, so the call goes straight to the
                 // manager, and the failure is wrapped into the same pair of operation and error.
                 // An unexpected success still hands over an empty value, so the check for a
                 // failure below catches it.
                 QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByGET(
                     "nosuchendpoint", Value(),
                     [s](const auto&, const HNResponseObject&) { s(Value()); },
                     [f](const auto& operation, const NSError& error) {
                         f({operation, error});
                     });
             },
         .status = 404,
         .message = fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As in the catalogue test, an empty name keeps the session of the case before; the
        // unknown card and the unknown endpoint do not depend on who is signed in.
        if (*c.as) signInAs(c.as);
        Outcome outcome = run(c.call);
        // The failure is followed in the next two checks, so a call that succeeded has to end the
        // test here.
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->statusCode(), c.status);
        EXPECT_EQ(outcome.failure->message(), c.message);
    }

    // A reply that is not a JSON object, an empty one, and no server at all.
    proxy_->setResponder(
        [](const auto&) { return DevServerProxy::Reply{.status = 200, .body = R"(["veskcmd"])"}; });
    // The body is valid JSON with status 200, but its top level is an array. Neither transport nor
    // parsing fails, so the refusal has to come from the check that a reply is an object.
    Outcome notAnObject = run([](auto s, auto f) { ServerAPI::getcmd(0, s, f); });
    ASSERT_TRUE(notAnObject.failure);
    EXPECT_TRUE(
        notAnObject.failure->error.is(ServerAPI::kErrorDomain, ServerAPI::kReplyNotAnObjectError));
    EXPECT_EQ(notAnObject.failure->message(), fallback);
    proxy_->setResponder(
        [](const auto&) { return DevServerProxy::Reply{.status = 200, .body = ""}; });
    Outcome empty = run([](auto s, auto f) { ServerAPI::getcmd(0, s, f); });
    ASSERT_TRUE(empty.reply) << "an empty body is an object without keys";
    // The caller receives an empty dictionary rather than a null value, so looking up keys in it
    // works as in other replies.
    EXPECT_EQ(*empty.reply, Value::emptyDictionary());
    // Started only to obtain an address and then stopped, so that nothing answers at that address
    // when the call is made.
    TestHTTPServer closed;
    closed.stop();
    // The address has to be stored before the restart, because the client made for the new run
    // takes it from the settings; the client already running would still talk to the proxy.
    AppSettings::setString(AppSettings::kServerBaseURL, closed.url("/vesk/"));
    device_.restart();
    Outcome gone = run([](auto s, auto f) { ServerAPI::getcmd(0, s, f); });
    ASSERT_TRUE(gone.failure);
    // Status 0 stands for no HTTP answer at all, unlike the 400 and 404 above, where the server
    // did reply.
    EXPECT_EQ(gone.failure->statusCode(), 0);
    EXPECT_EQ(gone.failure->message(), fallback);
}
