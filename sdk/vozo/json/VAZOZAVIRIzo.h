#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"
#include "sdk/vozo/json/VZSDKJNObject.h"
#include "sdk/vozo/json/VZSDKJNSerializer.h"
#include "sdk/vozo/json/VZSDKJSONDecoder.h"

// One-call JSON reading and writing of the Vozo library: the platform's string, data,
// array and dictionary categories "VAZOZAVIRIzo...", as free functions taking the
// receiver first. Every call makes its own decoder or serializer (and lets the
// decoder's state go right after its one parse), so they may be used on any thread.
// Results and errors are those of VZSDKJSONDecoder and VZSDKJNSerializer.

// ---- Reading text (NSString(VAZOZAVIRIzoDeserializing))
// Text that is not valid UTF-8 (the platform's unpaired surrogate) answers nil with
// the error "An error occurred converting the contents of a NSString to UTF8."; empty
// text fails in the decoder ("Reached the end of the buffer."). Options of 16 or more
// raise NSInvalidArgumentException.
VZSDKJNObject vozovava_objectFromVZSDKJSONString(std::string_view string);
VZSDKJNObject vozovava_objectFromVZSDKJSONStringWithParseOptions(std::string_view string,
                                                                 VZSDKJNParseOptionFlags options,
                                                                 NSError* error = nullptr);
VZSDKJNObject vozovava_mutableObjectFromVZSDKJSONString(std::string_view string);
VZSDKJNObject vozovava_mutableObjectFromVZSDKJSONStringWithParseOptions(
    std::string_view string, VZSDKJNParseOptionFlags options, NSError* error = nullptr);

// ---- Reading data (NSData(VAZOZAVIRIzoDeserializing))
// Empty data answers nil without an error in the immutable forms, and the decoder's
// end-of-buffer error in the mutable ones.
VZSDKJNObject vozovava_objectFromVZSDKJSONData(const Data& data);
VZSDKJNObject vozovava_objectFromVZSDKJSONDataWithParseOptions(const Data& data,
                                                               VZSDKJNParseOptionFlags options,
                                                               NSError* error = nullptr);
VZSDKJNObject vozovava_mutableObjectFromVZSDKJSONData(const Data& data);
VZSDKJNObject vozovava_mutableObjectFromVZSDKJSONDataWithParseOptions(
    const Data& data, VZSDKJNParseOptionFlags options, NSError* error = nullptr);

// ---- Writing (NSString, NSArray and NSDictionary (VAZOZAVIRIzoSerializing))
// The receiver picks the category as the platform's class would: a string is written
// as a string root, in double quotes (encode options 17 and 18); anything else as an
// array or dictionary root (9 and 10), which refuses other roots. Kit values are
// converted with VZSDKJNObject::fromValue, so their dates and data reach the hook as
// objects of the classes "NSDate" and "NSData".
std::optional<Data> vozovava_VZSDKJSONData(const VZSDKJNObject& receiver);
std::optional<std::string> vozovava_VZSDKJSONString(const VZSDKJNObject& receiver);
std::optional<Data> vozovava_VZSDKJSONData(const Value& receiver);
std::optional<std::string> vozovava_VZSDKJSONString(const Value& receiver);

// A string receiver with serialize options; without quotes when includeQuotes is false
// (encode options 49 and 50).
std::optional<Data> vozovava_VZSDKJSONDataWithOptions(const VZSDKJNObject& string,
                                                      VZSDKJNSerializeOptionFlags options,
                                                      bool includeQuotes, NSError* error);
std::optional<std::string> vozovava_VZSDKJSONStringWithOptions(const VZSDKJNObject& string,
                                                               VZSDKJNSerializeOptionFlags options,
                                                               bool includeQuotes, NSError* error);

// An array or dictionary receiver with serialize options, and optionally a hook for
// objects the serializer cannot write: a delegate's method named by selector, or a
// block (NSArray and NSDictionary (VAZOZAVIRIzoSerializingBlockAdditions)).
std::optional<Data> vozovava_VZSDKJSONDataWithOptions(const VZSDKJNObject& collection,
                                                      VZSDKJNSerializeOptionFlags options,
                                                      NSError* error);
std::optional<Data> vozovava_VZSDKJSONDataWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const VZSDKJNObject& collection, VZSDKJNSerializeOptionFlags options,
    VZSDKJNSerializerDelegate* delegate, const char* selector, NSError* error);
std::optional<Data> vozovava_VZSDKJSONDataWithOptionsSerializeUnsupportedClassesUsingBlock(
    const VZSDKJNObject& collection, VZSDKJNSerializeOptionFlags options,
    const VZSDKJNSerializer::UnsupportedClassBlock& block, NSError* error);
std::optional<std::string> vozovava_VZSDKJSONStringWithOptions(const VZSDKJNObject& collection,
                                                               VZSDKJNSerializeOptionFlags options,
                                                               NSError* error);
std::optional<std::string>
vozovava_VZSDKJSONStringWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const VZSDKJNObject& collection, VZSDKJNSerializeOptionFlags options,
    VZSDKJNSerializerDelegate* delegate, const char* selector, NSError* error);
std::optional<std::string> vozovava_VZSDKJSONStringWithOptionsSerializeUnsupportedClassesUsingBlock(
    const VZSDKJNObject& collection, VZSDKJNSerializeOptionFlags options,
    const VZSDKJNSerializer::UnsupportedClassBlock& block, NSError* error);
