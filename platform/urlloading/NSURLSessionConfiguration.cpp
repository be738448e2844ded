/*
 * Makes the kinds of session configuration, and copies, compares and archives them. The kinds
 * differ in their cookie jar, the ephemeral flag and the identifier. The jar itself is not
 * archived: encodeWithCoder() stores the flag, and initWithCoder() picks a new jar or the shared
 * one from it. Both must use the same keys, so a new setting has to be added to each of them and
 * to operator==.
 */
#include "platform/urlloading/NSURLSessionConfiguration.h"

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"

namespace {

// The process's shared jar, as a shared_ptr that never deletes it.
std::shared_ptr<NSHTTPCookieStorage> sharedStorage() {
    // The jar is a process-wide object that no shared_ptr may delete, so the deleter does nothing.
    // Each call makes a separate reference count, which is harmless for the same reason.
    return std::shared_ptr<NSHTTPCookieStorage>(&NSHTTPCookieStorage::sharedHTTPCookieStorage(),
                                                [](NSHTTPCookieStorage*) {});
}

// The value itself has no use; initialising it registers the class under its archive name during
// static initialisation, so no caller has to do it.
const bool kConfigurationRegistered = [] {
    NSKeyedUnarchiver::setClass<NSURLSessionConfiguration>("NSURLSessionConfiguration");
    return true;
}();

}  // namespace

std::shared_ptr<NSURLSessionConfiguration>
NSURLSessionConfiguration::defaultSessionConfiguration() {
    auto configuration = std::make_shared<NSURLSessionConfiguration>();
    configuration->HTTPCookieStorage = sharedStorage();
    return configuration;
}

std::shared_ptr<NSURLSessionConfiguration>
NSURLSessionConfiguration::ephemeralSessionConfiguration() {
    auto configuration = std::make_shared<NSURLSessionConfiguration>();
    // A jar of its own keeps the session's cookies apart from the shared ones. The flag records
    // this choice for the archive, which cannot tell it from the jar.
    configuration->HTTPCookieStorage = std::make_shared<NSHTTPCookieStorage>();
    configuration->ephemeral_ = true;
    return configuration;
}

std::shared_ptr<NSURLSessionConfiguration>
NSURLSessionConfiguration::backgroundSessionConfigurationWithIdentifier(std::string identifier) {
    // Differs from a default configuration only in having an identifier, so it uses the shared
    // cookie jar too.
    auto configuration = defaultSessionConfiguration();
    configuration->identifier = std::move(identifier);
    return configuration;
}

std::shared_ptr<NSURLSessionConfiguration> NSURLSessionConfiguration::copy() const {
    // The jar is held by shared_ptr, so the copy uses the same jar as the source: a cookie stored
    // through one is seen through the other, also for ephemeral configurations.
    return std::make_shared<NSURLSessionConfiguration>(*this);
}

// The cookie jar is left out of the comparison, so two ephemeral configurations with separate jars
// and equal settings are equal. This also lets a decoded configuration equal the one that was
// encoded, although its jar may be a new one.
bool NSURLSessionConfiguration::operator==(const NSURLSessionConfiguration& other) const {
    return identifier == other.identifier && requestCachePolicy == other.requestCachePolicy &&
           timeoutIntervalForRequest == other.timeoutIntervalForRequest &&
           timeoutIntervalForResource == other.timeoutIntervalForResource &&
           networkServiceType == other.networkServiceType &&
           allowsCellularAccess == other.allowsCellularAccess &&
           HTTPAdditionalHeaders == other.HTTPAdditionalHeaders &&
           HTTPShouldUsePipelining == other.HTTPShouldUsePipelining &&
           HTTPShouldSetCookies == other.HTTPShouldSetCookies &&
           HTTPCookieAcceptPolicy == other.HTTPCookieAcceptPolicy &&
           HTTPMaximumConnectionsPerHost == other.HTTPMaximumConnectionsPerHost &&
           ephemeral_ == other.ephemeral_;
}

void NSURLSessionConfiguration::encodeWithCoder(NSKeyedArchiver& coder) const {
    // The key is written only if there is an identifier, so its absence in the archive stands for
    // none. An empty string is still written.
    if (identifier) coder.encodeString(*identifier, "identifier");
    coder.encodeInt64(static_cast<int64_t>(requestCachePolicy), "requestCachePolicy");
    coder.encodeDouble(timeoutIntervalForRequest, "timeoutIntervalForRequest");
    coder.encodeDouble(timeoutIntervalForResource, "timeoutIntervalForResource");
    coder.encodeInt64(static_cast<int64_t>(networkServiceType), "networkServiceType");
    coder.encodeBool(allowsCellularAccess, "allowsCellularAccess");
    Value headers = Value::emptyDictionary();
    for (const auto& [name, value] : HTTPAdditionalHeaders) headers.set(name, value);
    coder.encodeObject(headers, "HTTPAdditionalHeaders");
    coder.encodeBool(HTTPShouldUsePipelining, "HTTPShouldUsePipelining");
    coder.encodeBool(HTTPShouldSetCookies, "HTTPShouldSetCookies");
    coder.encodeInt64(static_cast<int64_t>(HTTPCookieAcceptPolicy), "HTTPCookieAcceptPolicy");
    coder.encodeInt64(HTTPMaximumConnectionsPerHost, "HTTPMaximumConnectionsPerHost");
    coder.encodeBool(ephemeral_, "ephemeral");
}

// Returns false for values out of range. Fields are assigned as they are read, so after a failure
// the object holds a mix of decoded and earlier values and must not be used.
bool NSURLSessionConfiguration::initWithCoder(NSKeyedUnarchiver& coder) {
    identifier = coder.decodeStringForKey("identifier");
    const int64_t policy = coder.decodeInt64ForKey("requestCachePolicy");
    // The number is checked before the cast, so a stored -1 ends decoding here and never becomes
    // an enum value.
    if (policy < 0 || policy > static_cast<int64_t>(NSURLRequestReloadRevalidatingCacheData))
        return false;
    requestCachePolicy = static_cast<NSURLRequestCachePolicy>(policy);
    timeoutIntervalForRequest = coder.decodeDoubleForKey("timeoutIntervalForRequest");
    timeoutIntervalForResource = coder.decodeDoubleForKey("timeoutIntervalForResource");
    const int64_t service = coder.decodeInt64ForKey("networkServiceType");
    if (service < 0 || service > static_cast<int64_t>(NSURLNetworkServiceTypeVoice)) return false;
    networkServiceType = static_cast<NSURLRequestNetworkServiceType>(service);
    allowsCellularAccess = coder.decodeBoolForKey("allowsCellularAccess");
    // Starting from an empty set drops headers the object held before. Entries whose value is not
    // a string are skipped without failing the rest, and a missing dictionary leaves no headers.
    HTTPAdditionalHeaders = HTTPHeaderFields();
    if (auto headers = coder.decodeObjectForKey("HTTPAdditionalHeaders");
        headers && headers->isDictionary())
        for (const auto& [name, value] : headers->asDictionary())
            if (value.isString()) HTTPAdditionalHeaders.setValue(value.asString(), name);
    HTTPShouldUsePipelining = coder.decodeBoolForKey("HTTPShouldUsePipelining");
    HTTPShouldSetCookies = coder.decodeBoolForKey("HTTPShouldSetCookies");
    const int64_t accept = coder.decodeInt64ForKey("HTTPCookieAcceptPolicy");
    if (accept < 0 ||
        accept > static_cast<int64_t>(NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain))
        return false;
    HTTPCookieAcceptPolicy = static_cast<NSHTTPCookieAcceptPolicy>(accept);
    HTTPMaximumConnectionsPerHost =
        static_cast<long>(coder.decodeInt64ForKey("HTTPMaximumConnectionsPerHost"));
    ephemeral_ = coder.decodeBoolForKey("ephemeral");
    // An ephemeral configuration comes back with a fresh jar; the cookies of the encoded one are
    // not restored.
    HTTPCookieStorage = ephemeral_ ? std::make_shared<NSHTTPCookieStorage>() : sharedStorage();
    // Both timeouts must be above zero: 60 and 0 fail, and so does NaN, for which the comparison
    // is false.
    return timeoutIntervalForRequest > 0 && timeoutIntervalForResource > 0;
}
