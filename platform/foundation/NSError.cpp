/*
 * Builds errors that carry a description and reads text back from the user info, with a generic
 * sentence as fallback.
 */
#include "platform/foundation/NSError.h"

NSError NSError::withDescription(std::string domain, int64_t code, std::string description) {
    NSError error(std::move(domain), code);
    error.userInfo[NSLocalizedDescriptionKey] = std::move(description);
    return error;
}

std::string NSError::stringForKey(std::string_view key) const {
    // A value stored as another type, even const char*, counts as missing and gives empty text.
    const std::string* s = objectForKey<std::string>(key);
    return s ? *s : std::string();
}

std::string NSError::localizedDescription() const {
    if (const std::string* s = objectForKey<std::string>(NSLocalizedDescriptionKey)) return *s;
    return "The operation couldn\u2019t be completed. (" + domain + " error " +
           std::to_string(code) + ".)";
}
