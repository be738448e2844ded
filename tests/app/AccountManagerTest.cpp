// Groups: the signed-out start; saving and restoring across a restart (cookies back in the
// cookie storage, secrets in the keychain, books in the defaults); hasLogined rules; own
// books (lookup by id, a new card); log-out; damaged saved values; nothing secret logged.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/AppSettings.h"
#include "app/Book.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/Keychain.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "tests/support/TemporaryDevice.h"

namespace {

// Checks how the account manager keeps a session: the user, the user's books and the server's
// cookies. Tests fill the shared manager and the process-wide cookie storage, call the save
// methods, then simulate a restart and ask for the shared manager again, which restores what was
// saved. Cookies must be in the storage before saveCookies is called, because the manager picks
// the server's cookies from there. The temporary device holds the saved state, and the server
// address set by the fixture decides which cookies count as the server's.
NSHTTPCookieStorage& storage() { return NSHTTPCookieStorage::sharedHTTPCookieStorage(); }

std::shared_ptr<const NSHTTPCookie> cookie(const char* name, const char* value, const char* domain,
                                           const char* path = "/") {
    return NSHTTPCookie::cookieWithProperties(Value::dictionary({
        {NSHTTPCookieName, name},
        {NSHTTPCookieValue, value},
        {NSHTTPCookieDomain, domain},
        {NSHTTPCookiePath, path},
    }));
}

// Sorted, so that expectations do not depend on the order in which the storage returns its
// cookies.
std::vector<std::string> cookieNamesOf(
    const std::vector<std::shared_ptr<const NSHTTPCookie>>& cookies) {
    std::vector<std::string> names;
    for (const auto& c : cookies) names.push_back(c->name());
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<Book> book(const char* id, const char* name, int32_t cards) {
    auto b = std::make_shared<Book>();
    b->bookId = id;
    b->bookName = name;
    b->cardCount = cards;
    return b;
}

}  // namespace

// Gives each test its own device and a local server address. The device is a member, so it exists
// before SetUp and until after TearDown, and the settings are changed and put back while it is
// there.
class AccountManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // setString returns the value it replaces, which may be none; TearDown hands it back
        // unchanged. The host here has to match the domain of the session cookie made in signIn,
        // or that cookie would not be taken for the server's.
        previousServer_ =
            AppSettings::setString(AppSettings::kServerBaseURL, "http://127.0.0.1:8080/vesk/");
        clearCookieStorage();
    }
    void TearDown() override {
        clearCookieStorage();
        AppSettings::setString(AppSettings::kServerBaseURL, previousServer_);
    }
    // Removes the cookies stored since the given date, so the distant past empties the storage.
    static void clearCookieStorage() { storage().removeCookiesSinceDate(NSDate::distantPast()); }
    // A new run of the app: the process's cookie storage starts empty, shared instances are
    // made again from what was saved.
    void restartApp() {
        clearCookieStorage();
        device_.restart();
    }
    // A signed-in session as the login screen leaves it.
    void signIn() {
        // One cookie for the server and one for another site, so the tests can tell whether saving
        // and log-out touch only the server's.
        storage().setCookie(cookie("JSESSIONID", "s3cr3t-session", "127.0.0.1", "/vesk"));
        storage().setCookie(cookie("elsewhere", "x", "other.example"));
        auto manager = AccountManager::sharedAccountManager();
        // A new user and an empty list come first, so nothing from an earlier use of the shared
        // manager mixes with this session.
        manager->setMySelf(std::make_shared<User>());
        manager->myBooks().clear();
        manager->mySelf()->initWithDictionary(
            Value::dictionary({{"uid", "1024"}, {"username", "读者"}}));
        manager->mySelf()->mail = "reader@vesk.cn";
        manager->mySelf()->accessToken = "t0ken-secret";
        manager->myBooks().push_back(book("b1", "夜读", 4));
        manager->myBooks().push_back(book("b2", "晨读", 5));
        // The three parts are saved separately; leaving out one call would lose just that part at
        // the restart.
        manager->saveMyself();
        manager->saveMyBooks();
        manager->saveCookies();
    }

    TemporaryDevice device_;
    std::optional<std::string> previousServer_;
};

TEST_F(AccountManagerTest, StartsSignedOutWithNothingSaved) {
    auto manager = AccountManager::sharedAccountManager();
    EXPECT_EQ(manager, AccountManager::sharedAccountManager());
    EXPECT_FALSE(manager->hasLogined());
    // The user is an empty object, not null, even when signed out; the assertion also guards the
    // dereference below.
    ASSERT_TRUE(manager->mySelf());
    EXPECT_EQ(manager->mySelf()->uid, "");
    EXPECT_TRUE(manager->myBooks().empty());
    EXPECT_FALSE(manager->cookies());
}

TEST_F(AccountManagerTest, RestoresTheSessionAfterARestart) {
    // Capturing starts before the sign-in, so the log lines of saving are searched as well as
    // those of restoring.
    LogCapture log;
    signIn();
    auto before = AccountManager::sharedAccountManager();
    ASSERT_TRUE(before->cookies());
    EXPECT_EQ(cookieNamesOf(*before->cookies()), std::vector<std::string>{"JSESSIONID"});
    EXPECT_TRUE(before->hasLogined());

    restartApp();
    // With the storage empty at this point, the cookies found further down can only come from
    // making the manager again.
    EXPECT_TRUE(storage().cookies().empty());
    auto manager = AccountManager::sharedAccountManager();
    EXPECT_NE(manager, before);
    EXPECT_TRUE(manager->hasLogined());
    // The restored cookies are in the storage before the first request.
    auto url = NSURL::URLWithString("http://127.0.0.1:8080/vesk/getfeeds");
    ASSERT_TRUE(url);
    EXPECT_EQ(cookieNamesOf(storage().cookiesForURL(*url)), std::vector<std::string>{"JSESSIONID"});
    EXPECT_EQ(storage().cookiesForURL(*url).front()->value(), "s3cr3t-session");
    EXPECT_EQ(manager->mySelf()->uid, "1024");
    EXPECT_EQ(manager->mySelf()->mail, "reader@vesk.cn");
    EXPECT_EQ(manager->mySelf()->accessToken, "t0ken-secret");
    ASSERT_EQ(manager->myBooks().size(), 2u);
    EXPECT_EQ(manager->myBooks()[0]->bookId, "b1");  // the server's order
    EXPECT_EQ(manager->myBooks()[1]->cardCount, 5);
    // 9 is 4 + 5, the cards of the two restored books.
    EXPECT_EQ(manager->mySelf()->textCardCount(), 9);

    // Where each part lives: the secrets in the keychain, the books in the defaults.
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Checks that the cookies (c) and the user (m) were not also written to the defaults, beside
    // their keychain entries.
    EXPECT_FALSE(defaults->objectForKey("c"));
    EXPECT_FALSE(defaults->objectForKey("m"));
    EXPECT_TRUE(defaults->dataForKey("mb"));
    EXPECT_TRUE(Keychain::passwordData("c", AccountManager::kKeychainAccount));
    EXPECT_TRUE(Keychain::passwordData("m", AccountManager::kKeychainAccount));

    // Nothing secret was logged on the way.
    for (const std::string& line : log.lines()) {
        // Looks for the beginning of each secret only, so a line that logs a shortened value is
        // caught too.
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
        EXPECT_EQ(line.find("t0ken"), std::string::npos) << line;
    }
}

TEST_F(AccountManagerTest, SignedInNeedsACookieAndAnAccountId) {
    // Fields a case does not name keep these defaults; an account id left out is absent, which is
    // not the same as empty.
    struct Case {
        const char* name;
        bool saveCookies;
        bool serverCookie;
        std::optional<std::string> mail = std::nullopt;
        std::optional<std::string> platUid = std::nullopt;
        bool logined = false;
    };
    // Being signed in takes saved server cookies together with a mail or a platform id. An empty
    // mail still counts, because its presence is what matters. A server cookie that is merely in
    // the storage does not count until saveCookies has run, and another site's cookie does not
    // count at all.
    const Case cases[] = {
        {.name = "cookie and mail",
         .saveCookies = true,
         .serverCookie = true,
         .mail = "a@b.cn",
         .logined = true},
        {.name = "cookie and platform id",
         .saveCookies = true,
         .serverCookie = true,
         .platUid = "vz-1",
         .logined = true},
        {.name = "cookie and empty mail",
         .saveCookies = true,
         .serverCookie = true,
         .mail = "",
         .logined = true},
        {.name = "cookie, no account id",
         .saveCookies = true,
         .serverCookie = true,
         .logined = false},
        {.name = "mail, cookies never saved",
         .saveCookies = false,
         .serverCookie = true,
         .mail = "a@b.cn",
         .logined = false},
        {.name = "mail, no server cookie",
         .saveCookies = true,
         .serverCookie = false,
         .mail = "a@b.cn",
         .logined = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device for each case, so that nothing saved by the case before can sign this one
        // in. The cookie storage belongs to the process and has to be emptied separately.
        TemporaryDevice device;
        clearCookieStorage();
        storage().setCookie(cookie("elsewhere", "x", "other.example"));
        if (c.serverCookie) storage().setCookie(cookie("JSESSIONID", "s", "127.0.0.1"));
        auto manager = AccountManager::sharedAccountManager();
        manager->mySelf()->mail = c.mail;
        manager->mySelf()->platUid = c.platUid;
        if (c.saveCookies) manager->saveCookies();
        EXPECT_EQ(manager->hasLogined(), c.logined);
        // Without this the mail or platform id would be lost at the restart, and the second check
        // would fail for the signed-in cases.
        manager->saveMyself();
        device.restart();
        clearCookieStorage();
        EXPECT_EQ(AccountManager::sharedAccountManager()->hasLogined(), c.logined);
    }
}

TEST_F(AccountManagerTest, FindsOwnBooksAndCountsNewCards) {
    signIn();
    auto manager = AccountManager::sharedAccountManager();
    manager->myBooks().push_back(book("b1", "同号的第二本", 0));
    EXPECT_EQ(manager->findBookNameById("b1"), "夜读");  // the first with that id
    EXPECT_EQ(manager->findBookNameById("b2"), "晨读");
    EXPECT_EQ(manager->findBookNameById("b9"), std::nullopt);
    EXPECT_EQ(manager->findBookNameById(""), std::nullopt);

    TextCard card;
    // The card refers to the very book object in the list, so the count that goes from 5 to 6 is
    // read back through the list.
    card.originBook = manager->myBooks()[1];
    manager->didNewTextCard(card);
    EXPECT_EQ(manager->myBooks()[1]->cardCount, 6);

    restartApp();
    // The test never saves the books after the new card, so a 6 here shows that didNewTextCard
    // saves them itself.
    EXPECT_EQ(AccountManager::sharedAccountManager()->myBooks()[1]->cardCount, 6);
}

// A screen lowers a count on the main thread and saves the books off it; whatever the
// order the queue runs in, a save made later is what stays.
TEST_F(AccountManagerTest, SavesBooksInTheBackgroundWithoutOvertakingALaterSave) {
    signIn();
    auto manager = AccountManager::sharedAccountManager();
    manager->myBooks()[0]->cardCount = 3;
    // The books are archived during this call and only the writing is left to the queue, so later
    // changes to the objects do not reach the saved value.
    manager->saveMyBooksInBackground();
    manager->myBooks()[0]->cardCount = 9;  // archived already: the write keeps 3
    // The waiting write must be finished before the restart reads the books. The 3 expected below
    // is neither the 4 saved by signIn nor the 9 set afterwards.
    DispatchQueue::resetSharedQueues();
    restartApp();
    EXPECT_EQ(AccountManager::sharedAccountManager()->myBooks()[0]->cardCount, 3);

    // The restart replaced the shared manager, so the old pointer would change books that are no
    // longer in use.
    manager = AccountManager::sharedAccountManager();
    manager->myBooks()[0]->cardCount = 2;
    manager->saveMyBooksInBackground();
    manager->myBooks()[0]->cardCount = 1;
    // Two saves now compete: the queued one holds 2, this direct one holds 1. If the queued write
    // ran late and was not dropped, it would put 2 back.
    manager->saveMyBooks();
    DispatchQueue::resetSharedQueues();
    restartApp();
    EXPECT_EQ(AccountManager::sharedAccountManager()->myBooks()[0]->cardCount, 1);
}

TEST_F(AccountManagerTest, LogOutForgetsTheSessionEverywhere) {
    signIn();
    auto manager = AccountManager::sharedAccountManager();
    manager->clearData();

    EXPECT_FALSE(manager->hasLogined());
    EXPECT_FALSE(manager->cookies());
    // Log-out puts an empty user in place of the old one, so callers can go on using mySelf
    // without a null check.
    ASSERT_TRUE(manager->mySelf());
    EXPECT_EQ(manager->mySelf()->uid, "");
    EXPECT_TRUE(manager->myBooks().empty());
    EXPECT_FALSE(Keychain::passwordData("c", AccountManager::kKeychainAccount));
    EXPECT_FALSE(Keychain::passwordData("m", AccountManager::kKeychainAccount));
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("mb"));
    // The server's cookies are gone from the storage, so the old session is not sent again;
    // other sites' cookies stay.
    auto url = NSURL::URLWithString("http://127.0.0.1:8080/vesk/getfeeds");
    EXPECT_TRUE(storage().cookiesForURL(*url).empty());
    EXPECT_EQ(cookieNamesOf(storage().cookies()), std::vector<std::string>{"elsewhere"});

    // A second look after a restart shows that no saved copy was left from which the session could
    // come back.
    restartApp();
    auto after = AccountManager::sharedAccountManager();
    EXPECT_FALSE(after->hasLogined());
    EXPECT_EQ(after->mySelf()->uid, "");
    EXPECT_TRUE(after->myBooks().empty());
}

TEST_F(AccountManagerTest, DamagedSavedValuesReadAsAbsent) {
    signIn();
    // Garbage, and well-formed archives of the wrong kind.
    auto bookArchive = NSKeyedArchiver::archivedDataWithRootObject(
        std::shared_ptr<const NSCoding>(book("b1", "x", 1)));
    ASSERT_TRUE(bookArchive);
    ASSERT_EQ(Keychain::updatePasswordData(Data::fromString("bplist00 not really"), "c",
                                           AccountManager::kKeychainAccount),
              errSecSuccess);
    // This archive is valid but holds a book where a user is expected, so decoding alone is not
    // enough: the type of the result has to be checked too.
    ASSERT_EQ(Keychain::updatePasswordData(*bookArchive, "m", AccountManager::kKeychainAccount),
              errSecSuccess);
    NSUserDefaults::standardUserDefaults()->setObject(Value(Data{0xFF, 0x00, 0x13}), "mb");

    // Capturing starts after the damage is done, so the message looked for below comes from
    // restoring.
    LogCapture log;
    restartApp();
    auto manager = AccountManager::sharedAccountManager();
    EXPECT_FALSE(manager->cookies());
    EXPECT_FALSE(manager->hasLogined());
    ASSERT_TRUE(manager->mySelf());
    EXPECT_EQ(manager->mySelf()->uid, "");
    EXPECT_TRUE(manager->myBooks().empty());
    EXPECT_TRUE(storage().cookies().empty());
    EXPECT_TRUE(log.contains("damaged"));

    // Saving again replaces the damaged values.
    manager->mySelf()->mail = "a@b.cn";
    manager->saveMyself();
    restartApp();
    EXPECT_EQ(AccountManager::sharedAccountManager()->mySelf()->mail, "a@b.cn");
}

TEST_F(AccountManagerTest, NeverHoldsANullUser) {
    auto manager = AccountManager::sharedAccountManager();
    manager->setMySelf(nullptr);
    ASSERT_TRUE(manager->mySelf());
    auto user = std::make_shared<User>();
    manager->setMySelf(user);
    // The manager keeps the given object itself, not a copy, so later changes through either
    // pointer are shared.
    EXPECT_EQ(manager->mySelf(), user);
}
