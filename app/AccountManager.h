#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/urlloading/NSHTTPCookie.h"

class Book;
class TextCard;
class User;

// The one record of who is signed in: the application server's session cookies, the signed-in
// user and that user's books. Restored when the shared instance is made, so a restarted app is
// still signed in; each part is written back when the screens that change it say so.
//
// Where it is kept (each value replaced whole at every save):
//   "c"   the keyed archive of the cookies array      keychain item, service "c"
//   "m"   the keyed archive of mySelf                 keychain item, service "m"
//   "mb"  the keyed archive of the myBooks array      standard user defaults
// The cookies and the own user (which holds the outside platform's access token) are secrets,
// so they live in the keychain; both keychain items use the account kKeychainAccount. A value
// that is missing, empty or damaged reads as absent. Nothing here logs a cookie or the user.
//
// Invariants: mySelf() is never null and myBooks() always exists; cookies() is nullopt until
// a saved copy has been read or saveCookies() has run.
//
// Lifetime: one shared instance per run of the app; a new device generation (a simulated
// restart, a fresh test device) makes it again from what is saved. Thread: main thread only.
class AccountManager {
public:
    using Cookies = std::vector<std::shared_ptr<const NSHTTPCookie>>;

    static constexpr const char* kCookiesKey = "c";
    static constexpr const char* kMySelfKey = "m";
    static constexpr const char* kMyBooksKey = "mb";
    static constexpr const char* kKeychainAccount = "session";

    // The shared instance; the call that makes it reads the saved state first.
    static std::shared_ptr<AccountManager> sharedAccountManager();

    // Loads the saved cookies (and hands each to the shared cookie storage, so that the next
    // server request carries the restored session), the own user and the own books. Called
    // when the shared instance is made.
    void readUserDefaultsData();

    // Signed in: at least one saved cookie, and a user with a platform id or an e-mail
    // (present counts, even when empty).
    bool hasLogined() const;

    // Takes the shared cookie storage's cookies for the server's base URL (the app setting
    // AppSettings::kServerBaseURL) into cookies() and saves them.
    void saveCookies();
    void saveMyself();
    void saveMyBooks();
    // The same save for a screen that changed a count on the main thread and must not wait
    // for the disk: the books are archived here, on the calling (main) thread, and written
    // to the user defaults on a serial background queue. A later save of either kind wins:
    // a background write that a newer save has overtaken is dropped.
    void saveMyBooksInBackground();

    // A login reply ("vesklogin", "loginfromotherplatform", registration) counts only when its
    // "user" names the user by id: without one, no later request could use the account.
    static bool loginReplyNamesUser(const Value& reply);
    // Takes a login reply that names the user: the signed-in user filled from "user" (the same
    // object), the books replaced from "booklist", then user, books and cookies saved.
    void adoptLoginReply(const Value& reply);
    // Signs out locally: removes the three saved values, deletes the server's cookies from the
    // shared cookie storage (so the old session is not sent again), and puts back an empty
    // user, no books and no cookies.
    void clearData();

    // One more card in the card's own book (the very Book held in myBooks), then saveMyBooks.
    void didNewTextCard(const TextCard& card);
    // The name of the first own book with that id; nullopt when none has it.
    std::optional<std::string> findBookNameById(std::string_view bookId) const;

    const std::optional<Cookies>& cookies() const { return cookies_; }
    void setCookies(std::optional<Cookies> cookies) { cookies_ = std::move(cookies); }
    const std::shared_ptr<User>& mySelf() const { return mySelf_; }
    // A null user is replaced by an empty one.
    void setMySelf(std::shared_ptr<User> user);
    // The own books in the server's order; screens change them in place, then saveMyBooks.
    std::vector<std::shared_ptr<Book>>& myBooks() { return myBooks_; }
    const std::vector<std::shared_ptr<Book>>& myBooks() const { return myBooks_; }
    void setMyBooks(std::vector<std::shared_ptr<Book>> books) { myBooks_ = std::move(books); }

    AccountManager();

private:
    // Saves of the own books, counted so that a background write a newer save has
    // overtaken is dropped; the lock orders each check with its write.
    struct BooksSaves {
        std::mutex lock;
        uint64_t count = 0;
    };
    std::optional<Data> archiveMyBooks() const;
    static void writeMyBooks(Data archive);

    std::shared_ptr<BooksSaves> booksSaves_ = std::make_shared<BooksSaves>();
    std::optional<Cookies> cookies_;
    std::shared_ptr<User> mySelf_;
    std::vector<std::shared_ptr<Book>> myBooks_;
};
