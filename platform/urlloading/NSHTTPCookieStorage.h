#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/NSHTTPCookie.h"

// Which cookies the storage takes (the platform's values).
enum NSHTTPCookieAcceptPolicy : uint64_t {
    NSHTTPCookieAcceptPolicyAlways = 0,
    NSHTTPCookieAcceptPolicyNever = 1,
    NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain = 2,
};

// The process's cookie jar. URL loading stores the cookies of every reply whose
// request handles cookies and sends the matching ones with every such request.
//
// Cookies live in memory for the life of the process; whoever must keep a login
// across launches saves the cookies itself (as archives of their properties).
// A cookie is one per (name, domain, path): setting it again replaces it. Expired
// cookies are dropped as they are met. The jar is bounded: at most
// kMaxCookiesPerDomain per domain and kMaxCookies in all, the least recently set
// going first.
// Thread: any; every operation takes the storage's lock.
class NSHTTPCookieStorage {
public:
    static NSHTTPCookieStorage& sharedHTTPCookieStorage();
    NSHTTPCookieStorage() = default;
    NSHTTPCookieStorage(const NSHTTPCookieStorage&) = delete;
    NSHTTPCookieStorage& operator=(const NSHTTPCookieStorage&) = delete;

    // Every live cookie, in the order they were set.
    std::vector<std::shared_ptr<const NSHTTPCookie>> cookies() const;
    // The live cookies to send to the URL, longest path first, then oldest first (the
    // order of the "Cookie" field).
    std::vector<std::shared_ptr<const NSHTTPCookie>> cookiesForURL(const NSURL& url) const;
    // Stores the cookie unless the policy is Never; one with the same identity is
    // replaced. Setting an expired cookie deletes the stored one.
    void setCookie(const std::shared_ptr<const NSHTTPCookie>& cookie);
    // Stores cookies that came with a load of url. With the policy
    // OnlyFromMainDocumentDomain they are taken only when url's host lies in the
    // domain of mainDocumentURL (always when there is none).
    void setCookies(const std::vector<std::shared_ptr<const NSHTTPCookie>>& cookies,
                    const NSURL& url, const std::optional<NSURL>& mainDocumentURL);
    // Removes the stored cookie with the same identity.
    void deleteCookie(const std::shared_ptr<const NSHTTPCookie>& cookie);
    // Removes every cookie set at or after the date (distantPast empties the jar).
    void removeCookiesSinceDate(const NSDate& date);

    NSHTTPCookieAcceptPolicy cookieAcceptPolicy() const;
    void setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy);

    static constexpr size_t kMaxCookiesPerDomain = 180;
    static constexpr size_t kMaxCookies = 3000;

private:
    void setCookieLocked(const std::shared_ptr<const NSHTTPCookie>& cookie, NSTimeInterval now);
    void dropExpiredLocked(NSTimeInterval now) const;

    mutable std::mutex mutex_;
    // In the order set (a replaced cookie moves to the end): the front is the least
    // recently set, which the bounds evict first.
    mutable std::vector<std::shared_ptr<const NSHTTPCookie>> cookies_;
    NSHTTPCookieAcceptPolicy policy_ = NSHTTPCookieAcceptPolicyAlways;
};
