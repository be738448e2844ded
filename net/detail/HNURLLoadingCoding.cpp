/*
 * Converts an NSError to keyed-archive entries and back. Encoding sorts the user-info entries by
 * C++ type into plain values, URLs kept as text, and objects that archive themselves; decoding
 * restores each group with the type it had. URLs need their own group because as plain text they
 * would come back as strings. registerErrorCoding ties the archived class name to CodedError, so
 * it has to run before an archived error is read.
 */
#include "net/detail/HNURLLoadingCoding.h"

#include <any>
#include <memory>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchOnce.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/NSURLResponse.h"

namespace hn::detail {

void registerErrorCoding() {
    static DispatchOnce once;
    once.perform([] { NSKeyedUnarchiver::setClass<CodedError>("NSError"); });
}

void CodedError::encodeWithCoder(NSKeyedArchiver& coder) const {
    coder.encodeString(error.domain, "NSDomain");
    coder.encodeInt64(error.code, "NSCode");
    Value::Dictionary values;
    Value::Dictionary urls;
    std::vector<std::pair<std::string, std::shared_ptr<const NSCoding>>> objects;
    // any_cast matches the exact stored type, so an entry put in as int or const char* fits no
    // branch and is dropped.
    for (const auto& [key, entry] : error.userInfo) {
        if (const auto* text = std::any_cast<std::string>(&entry)) {
            values.set(key, *text);
        } else if (const auto* value = std::any_cast<Value>(&entry)) {
            values.set(key, *value);
        } else if (const auto* data = std::any_cast<Data>(&entry)) {
            values.set(key, *data);
        } else if (const auto* integer = std::any_cast<int64_t>(&entry)) {
            values.set(key, *integer);
        } else if (const auto* url = std::any_cast<NSURL>(&entry)) {
            urls.set(key, url->absoluteString());
        } else if (const auto* nested = std::any_cast<NSError>(&entry)) {
            // Wrapping the nested error makes it archive through this same method, so a chain of
            // underlying errors is kept to its full depth.
            objects.emplace_back(key, std::make_shared<CodedError>(*nested));
        } else if (const auto* response =
                       std::any_cast<std::shared_ptr<const NSURLResponse>>(&entry)) {
            if (*response) objects.emplace_back(key, *response);
        }
    }
    // Written even when empty, unlike the two groups below.
    coder.encodeObject(Value(std::move(values)), "NSUserInfo");
    if (!urls.empty()) coder.encodeObject(Value(std::move(urls)), "NSUserInfoURLs");
    if (!objects.empty()) coder.encodeObject(objects, "NSUserInfoObjects");
}

bool CodedError::initWithCoder(NSKeyedUnarchiver& coder) {
    error = NSError(coder.decodeStringForKey("NSDomain").value_or(""),
                    coder.decodeInt64ForKey("NSCode"));
    if (auto values = coder.decodeObjectForKey("NSUserInfo"); values && values->isDictionary()) {
        // Values are unwrapped to their C++ type, so a string that went in as a Value comes back
        // as a plain string.
        for (const auto& [key, value] : values->asDictionary()) {
            if (value.isString())
                error.setObject(key, value.asString());
            else if (value.isData())
                error.setObject(key, value.asData());
            else if (value.isInteger())
                error.setObject(key, value.integerValue());
            else
                error.setObject(key, value);
        }
    }
    if (auto urls = coder.decodeObjectForKey("NSUserInfoURLs"); urls && urls->isDictionary()) {
        for (const auto& [key, text] : urls->asDictionary())
            if (auto url = NSURL::URLWithString(text.asString())) error.setObject(key, *url);
    }
    if (auto objects = coder.decodeDictionaryOfObjectsOfClass<NSCoding>("NSUserInfoObjects")) {
        // A response is stored as a pointer to const because encodeWithCoder looks for exactly
        // that type; otherwise a second archiving would lose it.
        for (const auto& [key, object] : *objects) {
            if (auto nested = std::dynamic_pointer_cast<CodedError>(object))
                error.setObject(key, nested->error);
            else if (auto response = std::dynamic_pointer_cast<NSURLResponse>(object))
                error.setObject(key, std::shared_ptr<const NSURLResponse>(std::move(response)));
        }
    }
    return true;
}

}  // namespace hn::detail
