/*
 * Keeps the process's cookies in one list, guarded by one mutex, and picks those that go to a URL.
 * New and replaced cookies join at the end, so the front holds those set longest ago, and the
 * limits evict from there. Expired cookies leave the list when it is read. Methods whose names end
 * in Locked take no lock and need the caller to hold it.
 */
#include "platform/urlloading/NSHTTPCookieStorage.h"

#include <algorithm>

#include "platform/foundation/Clock.h"

namespace {

// The registrable part a cookie domain is counted under: its text without the dot.
std::string_view bareDomain(const std::string& domain) {
    std::string_view d = domain;
    if (!d.empty() && d.front() == '.') d.remove_prefix(1);
    return d;
}

bool hostInDomainOf(const std::string& host, const std::string& documentHost) {
    // The main document's domain: its host less the first label when it has two dots
    // or more ("www.example.com" -> "example.com").
    std::string_view domain = documentHost;
    // Only one label is dropped: "a.b.example.com" gives "b.example.com", and "example.com" stays
    // whole.
    if (std::count(domain.begin(), domain.end(), '.') >= 2)
        domain.remove_prefix(domain.find('.') + 1);
    if (host == domain) return true;
    return host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

NSHTTPCookieStorage& NSHTTPCookieStorage::sharedHTTPCookieStorage() {
    // The language makes this initialisation safe across threads. As the object is never deleted,
    // code that runs during exit can still use it.
    static NSHTTPCookieStorage* shared = new NSHTTPCookieStorage();  // lives for the process
    return *shared;
}

// Const because the reading methods call it to tidy the list.
void NSHTTPCookieStorage::dropExpiredLocked(NSTimeInterval now) const {
    std::erase_if(cookies_, [now](const auto& c) { return c->isExpired(now); });
}

std::vector<std::shared_ptr<const NSHTTPCookie>> NSHTTPCookieStorage::cookies() const {
    std::lock_guard lock(mutex_);
    dropExpiredLocked(Clock::wallTime());
    // Returns a copy of the list, so the caller can walk it without the lock while others change
    // the storage.
    return cookies_;
}

std::vector<std::shared_ptr<const NSHTTPCookie>> NSHTTPCookieStorage::cookiesForURL(
    const NSURL& url) const {
    const NSTimeInterval now = Clock::wallTime();
    std::vector<std::shared_ptr<const NSHTTPCookie>> matching;
    {
        std::lock_guard lock(mutex_);
        dropExpiredLocked(now);
        for (const auto& cookie : cookies_)
            if (cookie->matchesURL(url, now)) matching.push_back(cookie);
    }
    // Needs no lock, as it sorts a local copy of pointers to immutable cookies. Longer paths go
    // first, "/a/b" before "/", then older cookies; the stable sort keeps storage order for equal
    // dates.
    std::stable_sort(matching.begin(), matching.end(), [](const auto& a, const auto& b) {
        if (a->path().size() != b->path().size()) return a->path().size() > b->path().size();
        return a->creationDate() < b->creationDate();
    });
    return matching;
}

void NSHTTPCookieStorage::setCookieLocked(const std::shared_ptr<const NSHTTPCookie>& cookie,
                                          NSTimeInterval now) {
    auto same = std::find_if(cookies_.begin(), cookies_.end(),
                             [&](const auto& c) { return c->sameIdentity(*cookie); });
    // The old cookie goes before the expiry test, so setting an expired cookie deletes its
    // namesake. A replacement goes to the end and counts as new for eviction.
    if (same != cookies_.end()) cookies_.erase(same);
    if (cookie->isExpired(now)) return;  // an expired cookie only deletes
    cookies_.push_back(cookie);

    // Points into the cookie passed in, which the caller keeps alive, and so stays valid while
    // list entries are erased below.
    const std::string_view domain = bareDomain(cookie->domain());
    size_t inDomain = std::count_if(cookies_.begin(), cookies_.end(), [&](const auto& c) {
        return bareDomain(c->domain()) == domain;
    });
    // Walks from the front, so the cookies of this domain set longest ago go first and the one
    // just added is reached last.
    for (auto it = cookies_.begin(); inDomain > kMaxCookiesPerDomain && it != cookies_.end();) {
        if (bareDomain((*it)->domain()) == domain) {
            it = cookies_.erase(it);
            --inDomain;
        } else {
            ++it;
        }
    }
    if (cookies_.size() > kMaxCookies)
        cookies_.erase(cookies_.begin(), cookies_.end() - kMaxCookies);
}

void NSHTTPCookieStorage::setCookie(const std::shared_ptr<const NSHTTPCookie>& cookie) {
    if (!cookie) return;
    std::lock_guard lock(mutex_);
    if (policy_ == NSHTTPCookieAcceptPolicyNever) return;
    setCookieLocked(cookie, Clock::wallTime());
}

void NSHTTPCookieStorage::setCookies(
    const std::vector<std::shared_ptr<const NSHTTPCookie>>& cookies, const NSURL& url,
    const std::optional<NSURL>& mainDocumentURL) {
    std::lock_guard lock(mutex_);
    if (policy_ == NSHTTPCookieAcceptPolicyNever) return;
    // The whole batch is refused if the host lies outside the main document's domain. Without a
    // main document URL there is nothing to compare, and the cookies are taken.
    if (policy_ == NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain && mainDocumentURL &&
        !hostInDomainOf(url.host(), mainDocumentURL->host()))
        return;
    const NSTimeInterval now = Clock::wallTime();
    for (const auto& cookie : cookies)
        if (cookie) setCookieLocked(cookie, now);
}

void NSHTTPCookieStorage::deleteCookie(const std::shared_ptr<const NSHTTPCookie>& cookie) {
    if (!cookie) return;
    std::lock_guard lock(mutex_);
    // Compares identity, not the pointer, so a cookie with another value but the same name, domain
    // and path is removed too.
    std::erase_if(cookies_, [&](const auto& c) { return c->sameIdentity(*cookie); });
}

void NSHTTPCookieStorage::removeCookiesSinceDate(const NSDate& date) {
    std::lock_guard lock(mutex_);
    // Includes cookies created exactly at the date.
    std::erase_if(cookies_, [&](const auto& c) { return c->creationDate() >= date; });
}

NSHTTPCookieAcceptPolicy NSHTTPCookieStorage::cookieAcceptPolicy() const {
    std::lock_guard lock(mutex_);
    return policy_;
}

void NSHTTPCookieStorage::setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy) {
    std::lock_guard lock(mutex_);
    // Affects later calls only; cookies already stored stay and are still returned.
    policy_ = policy;
}
