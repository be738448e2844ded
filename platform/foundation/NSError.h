#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// Standard user-info keys and domains, spelt as the platform spells them.
inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* NSLocalizedRecoverySuggestionErrorKey =
    "NSLocalizedRecoverySuggestion";
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* NSDebugDescriptionErrorKey = "NSDebugDescription";
inline constexpr const char* NSFilePathErrorKey = "NSFilePath";
inline constexpr const char* NSURLErrorFailingURLErrorKey = "NSErrorFailingURLKey";
inline constexpr const char* NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* NSOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";

// An error: a domain, a code and a user-info table. A plain value.
//
// The user info holds any copyable object by key: strings as std::string, the
// underlying error as NSError, a failing URL as NSURL, a response as the
// shared_ptr the layer that made it uses. Readers ask for the type they expect
// and get nullptr for a missing key or another type.
class NSError {
public:
    using UserInfo = std::map<std::string, std::any, std::less<>>;

    NSError() = default;
    NSError(std::string errorDomain, int64_t errorCode, UserInfo info = {})
        : domain(std::move(errorDomain)), code(errorCode), userInfo(std::move(info)) {}
    // An error whose user info holds only a localized description.
    static NSError withDescription(std::string domain, int64_t code, std::string description);

    std::string domain;
    int64_t code = 0;
    UserInfo userInfo;

    template <class T>
    const T* objectForKey(std::string_view key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The string under key, or empty.
    std::string stringForKey(std::string_view key) const;
    void setObject(std::string key, std::any value) { userInfo[std::move(key)] = std::move(value); }

    // The description under NSLocalizedDescriptionKey, else the platform's generic
    // "The operation couldn’t be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;
    std::string localizedFailureReason() const {
        return stringForKey(NSLocalizedFailureReasonErrorKey);
    }
    const NSError* underlyingError() const { return objectForKey<NSError>(NSUnderlyingErrorKey); }

    // Same domain and code.
    bool is(std::string_view d, int64_t c) const { return domain == d && code == c; }
};
