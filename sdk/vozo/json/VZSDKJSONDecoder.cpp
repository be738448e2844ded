/*
 * Turns JSON bytes into an object tree, with two readers behind one parse step. The public calls
 * differ only in whether they ask for mutable containers. With no options set, the simdjson reader
 * goes first and the scanner takes over if it declines; with any option set, only the scanner
 * runs. Both share a token cache that lasts from one parse to the next, until the parse state is
 * released, after which parsing raises.
 */
#include "sdk/vozo/json/VZSDKJSONDecoder.h"

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "sdk/vozo/json/detail/VZSDKJNReaders.h"
#include "sdk/vozo/json/detail/VZSDKJNTokenCache.h"

std::shared_ptr<VZSDKJSONDecoder> VZSDKJSONDecoder::decoderWithParseOptions(
    VZSDKJNParseOptionFlags options) {
    return std::make_shared<VZSDKJSONDecoder>(options);
}

VZSDKJSONDecoder::VZSDKJSONDecoder(VZSDKJNParseOptionFlags options) : options_(options) {
    // Only 0 to 15 pass, that is, the four lowest bits.
    if (options >= 16) NSException::raise(NSInvalidArgumentException, "Invalid parse options.");
    cache_ = std::make_unique<vzsdkjn::TokenCache>();
}

VZSDKJSONDecoder::~VZSDKJSONDecoder() = default;

VZSDKJNObject VZSDKJSONDecoder::objectWithUTF8String(const char* bytes, size_t length,
                                                     NSError* error) {
    return parse(bytes, length, false, error);
}

VZSDKJNObject VZSDKJSONDecoder::mutableObjectWithUTF8String(const char* bytes, size_t length,
                                                            NSError* error) {
    return parse(bytes, length, true, error);
}

VZSDKJNObject VZSDKJSONDecoder::parse(const char* bytes, size_t length, bool mutableContainers,
                                      NSError* error, bool releaseState) {
    // The cache doubles as the sign that the decoder is still usable.
    if (!cache_) NSException::raise(NSInternalInconsistencyException, "parseState is NULL.");
    if (!bytes) NSException::raise(NSInvalidArgumentException, "The string argument is NULL.");
    // Returns before beginParse(), so each beginParse() is followed by endParse() or a release on
    // normal return.
    if (length > NSJSONSerialization::kMaxBytes) {
        if (error)
            *error = vzsdkjn::makeParseError(
                NSString::format("The input is larger than the %zu bytes a JSON text may have.",
                                 NSJSONSerialization::kMaxBytes),
                0, 1);
        return {};
    }
    VZSDKJNObject root;
    cache_->beginParse();
    // A false answer from the simdjson reader is not yet a failure: the scanner reads the same
    // bytes from the start and is the one given error.
    if (options_ != 0 ||
        !vzsdkjn::readWithSimdjson(bytes, length, mutableContainers, *cache_, root))
        root = vzsdkjn::scanDocument(bytes, length, options_, mutableContainers, *cache_, error);
    if (releaseState)
        releaseParseState();
    else
        cache_->endParse();
    return root;
}

void VZSDKJSONDecoder::clearCache() {
    // Does nothing once the state has been released.
    if (cache_) cache_->clear();
}

void VZSDKJSONDecoder::releaseParseState() { cache_.reset(); }
