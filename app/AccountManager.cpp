/*
 * Holds the signed-in user, their books and the session cookies, and keeps saved copies of all
 * three: user and cookies as archives in the keychain, books in the user defaults. The shared
 * store loads these copies when it is made and puts the cookies back into the HTTP cookie storage.
 * A login reply replaces the contents and saves them; clearData() wipes memory, saved copies and
 * stored cookies. Books can be saved at once or on a background queue, and a counter shared by
 * both ways lets a newer save cancel an older one still waiting.
 */
#include "app/AccountManager.h"

#include <mutex>

#include "app/AppSettings.h"
#include "app/Book.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/Keychain.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"

namespace {

// The saved secret, or an empty Data when there is none (or the keychain cannot be read).
Data readSecret(const char* name) {
    // A missing entry and a failed read look the same to the caller, which then keeps its
    // defaults.
    return Keychain::passwordData(name, AccountManager::kKeychainAccount).value_or(Data());
}

void writeSecret(const char* name, const std::optional<Data>& archive) {
    if (!archive) {
        NSLog("AccountManager: \"%s\" could not be archived; the saved copy is unchanged", name);
        return;
    }
    // Update comes first because adding an item that already exists fails; the add runs only when
    // there was nothing to update. Other failures are logged and not reported to the caller.
    OSStatus status =
        Keychain::updatePasswordData(*archive, name, AccountManager::kKeychainAccount);
    if (status == errSecItemNotFound)
        status = Keychain::addPasswordData(*archive, name, AccountManager::kKeychainAccount);
    if (status != errSecSuccess)
        NSLog("AccountManager: could not keep \"%s\" in the keychain (status %d)", name,
              static_cast<int>(status));
}

void removeSecret(const char* name) {
    OSStatus status = Keychain::deletePassword(name, AccountManager::kKeychainAccount);
    // An entry that was not there counts as removed, so clearing twice logs nothing.
    if (status != errSecSuccess && status != errSecItemNotFound)
        NSLog("AccountManager: could not remove \"%s\" from the keychain (status %d)", name,
              static_cast<int>(status));
}

void logDamaged(const char* name) {
    NSLog("AccountManager: the saved \"%s\" is damaged and is treated as absent", name);
}

std::optional<NSURL> serverBaseURL() { return NSURL::URLWithString(AppSettings::serverBaseURL()); }

}  // namespace

AccountManager::AccountManager() : mySelf_(std::make_shared<User>()) {}

std::shared_ptr<AccountManager> AccountManager::sharedAccountManager() {
    static std::mutex lock;
    // Held through a pointer that is never deleted, so the store is not destroyed while other code
    // still runs at process exit.
    static std::shared_ptr<AccountManager>* shared = new std::shared_ptr<AccountManager>();
    static uint64_t madeIn = 0;
    std::lock_guard guard(lock);
    const uint64_t generation = DeviceFolder::generation();
    // A changed generation makes a new store from the saved data. Code that kept the earlier
    // pointer goes on with the old store, so ask for the shared one again rather than holding it.
    // The null test covers the first call, even if the generation is then 0.
    if (!*shared || madeIn != generation) {
        auto manager = std::make_shared<AccountManager>();
        manager->readUserDefaultsData();
        *shared = std::move(manager);
        madeIn = generation;
    }
    return *shared;
}

// The three parts load independently: a damaged one is logged and the others are still read.
void AccountManager::readUserDefaultsData() {
    if (Data saved = readSecret(kCookiesKey); !saved.empty()) {
        auto cookies =
            NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<const NSHTTPCookie>(saved);
        if (cookies)
            cookies_ = std::move(*cookies);
        else
            logDamaged(kCookiesKey);
    }
    if (cookies_) {
        NSHTTPCookieStorage& storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
        for (const auto& cookie : *cookies_) storage.setCookie(cookie);
    }

    mySelf_ = std::make_shared<User>();
    if (Data saved = readSecret(kMySelfKey); !saved.empty()) {
        if (auto user = NSKeyedUnarchiver::unarchivedObjectOfClass<User>(saved))
            mySelf_ = user;
        else
            logDamaged(kMySelfKey);
    }

    myBooks_.clear();
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (auto saved = defaults->dataForKey(kMyBooksKey); saved && !saved->empty()) {
        if (auto books = NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<Book>(*saved))
            myBooks_ = std::move(*books);
        else
            logDamaged(kMyBooksKey);
    }
}

// Needs cookies as well as a platUid or a mail; a user with only a uid does not count. mySelf_ is
// used without a null test, which holds because the constructor, the loader, clearData() and
// setMySelf() all put a User there.
bool AccountManager::hasLogined() const {
    if (!cookies_ || cookies_->empty()) return false;
    return mySelf_->platUid.has_value() || mySelf_->mail.has_value();
}

bool AccountManager::loginReplyNamesUser(const Value& reply) {
    const Value* user = reply.isDictionary() ? reply.find("user") : nullptr;
    if (!user || !user->isDictionary()) return false;
    // A throwaway User does the parsing, so the reply is judged by the rules that
    // adoptLoginReply() applies while mySelf_ stays untouched.
    User probe;
    probe.initWithDictionary(*user);
    return !probe.uid.empty();
}

void AccountManager::adoptLoginReply(const Value& reply) {
    if (const Value* user = reply.find("user"); user && user->isDictionary())
        mySelf_->initWithDictionary(*user);
    myBooks_ = Book::booksFromList(reply.find("booklist"));
    saveMyself();
    saveMyBooks();
    // Takes the cookies from the shared cookie storage, not from the reply, so the login
    // response's cookies must be stored there before this call.
    saveCookies();
}

void AccountManager::saveCookies() {
    Cookies cookies;
    if (auto url = serverBaseURL())
        cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(*url);
    // With no valid server URL this is an empty list rather than no list; hasLogined() treats both
    // as signed out.
    cookies_ = std::move(cookies);
    writeSecret(kCookiesKey, NSKeyedArchiver::archivedDataWithRootObject(*cookies_));
}

void AccountManager::saveMyself() {
    writeSecret(kMySelfKey, NSKeyedArchiver::archivedDataWithRootObject(
                                std::shared_ptr<const NSCoding>(mySelf_)));
}

void AccountManager::saveMyBooks() {
    auto archive = archiveMyBooks();
    if (!archive) return;
    std::lock_guard guard(booksSaves_->lock);
    // Raising the count cancels background saves still waiting. If one was queued as number 3,
    // this makes it 4, and that block finds 4 instead of 3 and writes nothing.
    ++booksSaves_->count;
    writeMyBooks(std::move(*archive));
}

void AccountManager::saveMyBooksInBackground() {
    // Archived on the calling thread, so the block carries finished bytes and never touches
    // myBooks_.
    auto archive = archiveMyBooks();
    if (!archive) return;
    uint64_t save = 0;
    {
        std::lock_guard guard(booksSaves_->lock);
        save = ++booksSaves_->count;
    }
    static auto* queue = new std::shared_ptr<DispatchQueue>(
        DispatchQueue::create("AccountManager.books"));  // lives for the process
    // The record is shared with the block, which may outlive this store.
    (*queue)->async([saves = booksSaves_, save, data = std::move(*archive)]() mutable {
        // The lock is held across both test and write, so a newer save cannot slip in between and
        // then be overwritten by this older one.
        std::lock_guard guard(saves->lock);
        if (saves->count == save) writeMyBooks(std::move(data));
    });
}

std::optional<Data> AccountManager::archiveMyBooks() const {
    auto archive = NSKeyedArchiver::archivedDataWithRootObject(myBooks_);
    if (!archive)
        NSLog("AccountManager: \"%s\" could not be archived; the saved copy is unchanged",
              kMyBooksKey);
    return archive;
}

void AccountManager::writeMyBooks(Data archive) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(std::move(archive)), kMyBooksKey);
    defaults->synchronize();
}

void AccountManager::clearData() {
    removeSecret(kMySelfKey);
    removeSecret(kCookiesKey);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(kMyBooksKey);
    defaults->synchronize();

    // The old session must not ride along with the next request.
    NSHTTPCookieStorage& storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    if (auto url = serverBaseURL())
        for (const auto& cookie : storage.cookiesForURL(*url)) storage.deleteCookie(cookie);
    // cookies_ may hold cookies that the current server URL no longer matches, so these are
    // deleted as well. This must come before cookies_ is reset below.
    if (cookies_)
        for (const auto& cookie : *cookies_) storage.deleteCookie(cookie);

    mySelf_ = std::make_shared<User>();
    myBooks_.clear();
    cookies_.reset();
}

void AccountManager::didNewTextCard(const TextCard& card) {
    // The count changes in the card's own Book object, so the save includes it only if myBooks_
    // holds that same object.
    if (card.originBook) card.originBook->cardCount += 1;
    saveMyBooks();
}

std::optional<std::string> AccountManager::findBookNameById(std::string_view bookId) const {
    for (const auto& book : myBooks_)
        if (book && book->bookId == bookId) return book->bookName;
    return std::nullopt;
}

void AccountManager::setMySelf(std::shared_ptr<User> user) {
    // Null becomes a blank user, which keeps mySelf_ non-null. Only memory changes; saveMyself()
    // writes it out.
    mySelf_ = user ? std::move(user) : std::make_shared<User>();
}
