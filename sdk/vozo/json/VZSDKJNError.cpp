/*
 * Builds the codec's errors: makeParseError takes what makeError returns and adds the two position
 * entries, so both kinds share one domain, code and text key.
 */
#include "sdk/vozo/json/VZSDKJNError.h"

#include "platform/foundation/NSRange.h"

namespace vzsdkjn {

NSError makeError(std::string text) {
    return NSError::withDescription(VZSDKJNErrorDomain, VZSDKJNErrorCode, std::move(text));
}

NSError makeParseError(std::string text, uint64_t atIndex, uint64_t lineNumber) {
    NSError error = makeError(std::move(text));
    error.setObject(VZSDKJNAtIndexKey, NSUInteger(atIndex));
    error.setObject(VZSDKJNLineNumberKey, NSUInteger(lineNumber));
    return error;
}

}  // namespace vzsdkjn
