/*
 * Parses JSON text or bytes into object trees and writes trees back as JSON, keeping nothing
 * between calls. Reads pass through parseConvenienceText or parseConvenienceData, which settle bad
 * encoding and empty input, and then through SingleParse::run. Writes first combine an encode
 * option, one bit for the result type and one for the kind of root, and then go through
 * serializeConveniently. The public functions differ only in the options, flags and hooks they
 * fill in, and the short forms pass no options and a null error, so their callers see a failure
 * only as an empty result.
 */
#include "sdk/vozo/json/VAZOZAVIRIzo.h"

#include "platform/foundation/NSString.h"
#include "sdk/vozo/json/VZSDKJNError.h"

namespace vzsdkjn {

// One parse with a decoder of its own, whose state goes as soon as the tree is made.
struct SingleParse {
    static VZSDKJNObject run(VZSDKJNParseOptionFlags options, const char* bytes, size_t length,
                             bool mutableContainers, NSError* error) {
        VZSDKJSONDecoder decoder(options);
        return decoder.parse(bytes, length, mutableContainers, error, true);
    }
};

VZSDKJNObject parseConvenienceText(std::string_view string, VZSDKJNParseOptionFlags options,
                                   bool mutableContainers, NSError* error) {
    // Checked before a decoder is made, so malformed text, such as a lone byte 0xFF, gets this
    // function's own message and not a parse error.
    if (!NSString::isValidUTF8(string)) {
        // The short forms pass a null error; the empty object is then the only sign of failure.
        if (error)
            *error = makeError("An error occurred converting the contents of a NSString to UTF8.");
        return {};
    }
    // Empty text still has a bytes pointer: it fails in the decoder, not as misuse.
    const char* bytes = string.empty() ? "" : string.data();
    // The length comes from the view, so the text needs no terminating zero and a zero byte inside
    // it does not cut it short.
    return SingleParse::run(options, bytes, string.size(), mutableContainers, error);
}

VZSDKJNObject parseConvenienceData(const Data& data, VZSDKJNParseOptionFlags options,
                                   bool mutableContainers, NSError* error) {
    // Leaves *error as the caller had it, so an old error there would survive; callers must judge
    // by the returned object. Mutable requests skip this exit and hand the decoder a length of 0.
    if (!mutableContainers && data.empty()) return {};
    // Bytes get no UTF-8 check here, unlike text: whatever they hold goes to the decoder as it is.
    // The "" stands in so that empty data still comes with a non-null pointer.
    const char* bytes = data.empty() ? "" : reinterpret_cast<const char*>(data.bytes());
    return SingleParse::run(options, bytes, data.length(), mutableContainers, error);
}

// T has to agree with the result bit in encodeOption: Data with VZSDKJNEncodeOptionResultData,
// std::string with VZSDKJNEncodeOptionResultString. The compiler cannot check this pairing, and a
// mismatch makes std::get throw. Callers give a block or a delegate with its selector, never both,
// and leave the other empty.
template <class T>
std::optional<T> serializeConveniently(const VZSDKJNObject& receiver,
                                       VZSDKJNSerializeOptionFlags options,
                                       VZSDKJNEncodeOptionType encodeOption,
                                       const VZSDKJNSerializer::UnsupportedClassBlock& block,
                                       VZSDKJNSerializerDelegate* delegate, const char* selector,
                                       NSError* error) {
    auto result = VZSDKJNSerializer::serializeObject(receiver, options, encodeOption, block,
                                                     delegate, selector, error);
    // A failed serialization holds no value, so this test must come before the dereference below.
    if (!result) return std::nullopt;
    return std::get<T>(std::move(*result));
}

// The encode option of the short forms: a string root with quotes, else a collection.
VZSDKJNEncodeOptionType convenienceEncodeOption(const VZSDKJNObject& receiver,
                                                VZSDKJNEncodeOptionType result) {
    // Adds the root bit to the result bit. With result bit 1, a string gives 1 | 16 = 17 and
    // anything else 1 | 8 = 9. Numbers and nulls also take the collection bit, which leaves it to
    // the serializer to refuse them.
    return result |
           (receiver.isString() ? VZSDKJNEncodeOptionStringObj : VZSDKJNEncodeOptionCollectionObj);
}

// Sets the string bit without looking at the receiver. The flag works in reverse: the trim bit
// goes in when quotes are not wanted, so result bit 1 gives 1 | 16 = 17 with quotes and 1 | 16 |
// 32 = 49 without.
VZSDKJNEncodeOptionType convenienceStringEncodeOption(bool includeQuotes,
                                                      VZSDKJNEncodeOptionType result) {
    return result | VZSDKJNEncodeOptionStringObj |
           (includeQuotes ? 0 : VZSDKJNEncodeOptionStringObjTrimQuotes);
}

}  // namespace vzsdkjn

using vzsdkjn::serializeConveniently;

// Badly encoded text and broken JSON both come back as an empty object here; use the form with
// parse options to learn which it was.
VZSDKJNObject vozovava_objectFromVZSDKJSONString(std::string_view string) {
    return vzsdkjn::parseConvenienceText(string, 0, false, nullptr);
}

VZSDKJNObject vozovava_objectFromVZSDKJSONStringWithParseOptions(std::string_view string,
                                                                 VZSDKJNParseOptionFlags options,
                                                                 NSError* error) {
    return vzsdkjn::parseConvenienceText(string, options, false, error);
}

VZSDKJNObject vozovava_mutableObjectFromVZSDKJSONString(std::string_view string) {
    return vzsdkjn::parseConvenienceText(string, 0, true, nullptr);
}

// Differs from the immutable form only in the flag handed to the decoder; the encoding check and
// its error are the same.
VZSDKJNObject vozovava_mutableObjectFromVZSDKJSONStringWithParseOptions(
    std::string_view string, VZSDKJNParseOptionFlags options, NSError* error) {
    return vzsdkjn::parseConvenienceText(string, options, true, error);
}

// Empty data and data that fails to parse look alike to the caller: both give an empty object.
VZSDKJNObject vozovava_objectFromVZSDKJSONData(const Data& data) {
    return vzsdkjn::parseConvenienceData(data, 0, false, nullptr);
}

// Even with an error pointer, empty data reports nothing, so an empty object with no error set
// means there was no input.
VZSDKJNObject vozovava_objectFromVZSDKJSONDataWithParseOptions(const Data& data,
                                                               VZSDKJNParseOptionFlags options,
                                                               NSError* error) {
    return vzsdkjn::parseConvenienceData(data, options, false, error);
}

VZSDKJNObject vozovava_mutableObjectFromVZSDKJSONData(const Data& data) {
    return vzsdkjn::parseConvenienceData(data, 0, true, nullptr);
}

// Here empty data does reach the decoder, so the caller gets an error for it, unlike in the
// immutable form above.
VZSDKJNObject vozovava_mutableObjectFromVZSDKJSONDataWithParseOptions(
    const Data& data, VZSDKJNParseOptionFlags options, NSError* error) {
    return vzsdkjn::parseConvenienceData(data, options, true, error);
}

// The root bit follows the receiver's kind at run time, so strings and collections can both be
// passed; the forms with options fix it by overload instead.
std::optional<Data> vozovava_VZSDKJSONData(const VZSDKJNObject& receiver) {
    return serializeConveniently<Data>(
        receiver, 0, vzsdkjn::convenienceEncodeOption(receiver, VZSDKJNEncodeOptionResultData), {},
        nullptr, nullptr, nullptr);
}

// The template argument and the result bit change together from the Data form above; altering just
// one breaks the std::get in serializeConveniently.
std::optional<std::string> vozovava_VZSDKJSONString(const VZSDKJNObject& receiver) {
    return serializeConveniently<std::string>(
        receiver, 0, vzsdkjn::convenienceEncodeOption(receiver, VZSDKJNEncodeOptionResultString),
        {}, nullptr, nullptr, nullptr);
}

// The converted object selects the VZSDKJNObject overload, so this does not call itself. The
// temporary lives until that call has returned.
std::optional<Data> vozovava_VZSDKJSONData(const Value& receiver) {
    return vozovava_VZSDKJSONData(VZSDKJNObject::fromValue(receiver));
}

std::optional<std::string> vozovava_VZSDKJSONString(const Value& receiver) {
    return vozovava_VZSDKJSONString(VZSDKJNObject::fromValue(receiver));
}

// The includeQuotes argument is what selects this overload over the collection one. Leaving it out
// for a string receiver still compiles, but asks for a collection root.
std::optional<Data> vozovava_VZSDKJSONDataWithOptions(const VZSDKJNObject& string,
                                                      VZSDKJNSerializeOptionFlags options,
                                                      bool includeQuotes, NSError* error) {
    return serializeConveniently<Data>(
        string, options,
        vzsdkjn::convenienceStringEncodeOption(includeQuotes, VZSDKJNEncodeOptionResultData), {},
        nullptr, nullptr, error);
}

std::optional<std::string> vozovava_VZSDKJSONStringWithOptions(const VZSDKJNObject& string,
                                                               VZSDKJNSerializeOptionFlags options,
                                                               bool includeQuotes, NSError* error) {
    return serializeConveniently<std::string>(
        string, options,
        vzsdkjn::convenienceStringEncodeOption(includeQuotes, VZSDKJNEncodeOptionResultString), {},
        nullptr, nullptr, error);
}

// The collection bit is fixed whatever the receiver is, so a string passed here is not switched to
// a string root as it would be in the short form.
std::optional<Data> vozovava_VZSDKJSONDataWithOptions(const VZSDKJNObject& collection,
                                                      VZSDKJNSerializeOptionFlags options,
                                                      NSError* error) {
    return serializeConveniently<Data>(
        collection, options, VZSDKJNEncodeOptionResultData | VZSDKJNEncodeOptionCollectionObj, {},
        nullptr, nullptr, error);
}

// The delegate is a plain pointer that stays the caller's, and it must outlive the call. The block
// is left empty, so the delegate and its selector are the only hook.
std::optional<Data> vozovava_VZSDKJSONDataWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const VZSDKJNObject& collection, VZSDKJNSerializeOptionFlags options,
    VZSDKJNSerializerDelegate* delegate, const char* selector, NSError* error) {
    return serializeConveniently<Data>(
        collection, options, VZSDKJNEncodeOptionResultData | VZSDKJNEncodeOptionCollectionObj, {},
        delegate, selector, error);
}

// The block takes the place of the delegate and selector, which are both null here.
std::optional<Data> vozovava_VZSDKJSONDataWithOptionsSerializeUnsupportedClassesUsingBlock(
    const VZSDKJNObject& collection, VZSDKJNSerializeOptionFlags options,
    const VZSDKJNSerializer::UnsupportedClassBlock& block, NSError* error) {
    return serializeConveniently<Data>(
        collection, options, VZSDKJNEncodeOptionResultData | VZSDKJNEncodeOptionCollectionObj,
        block, nullptr, nullptr, error);
}

std::optional<std::string> vozovava_VZSDKJSONStringWithOptions(const VZSDKJNObject& collection,
                                                               VZSDKJNSerializeOptionFlags options,
                                                               NSError* error) {
    return serializeConveniently<std::string>(
        collection, options, VZSDKJNEncodeOptionResultString | VZSDKJNEncodeOptionCollectionObj, {},
        nullptr, nullptr, error);
}

// Same hook arguments as the Data form; only the result bit and the template argument differ.
std::optional<std::string>
vozovava_VZSDKJSONStringWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const VZSDKJNObject& collection, VZSDKJNSerializeOptionFlags options,
    VZSDKJNSerializerDelegate* delegate, const char* selector, NSError* error) {
    return serializeConveniently<std::string>(
        collection, options, VZSDKJNEncodeOptionResultString | VZSDKJNEncodeOptionCollectionObj, {},
        delegate, selector, error);
}

// Text counterpart of the Data form with a block; an empty optional means the serializer failed,
// with details in error when one was passed.
std::optional<std::string> vozovava_VZSDKJSONStringWithOptionsSerializeUnsupportedClassesUsingBlock(
    const VZSDKJNObject& collection, VZSDKJNSerializeOptionFlags options,
    const VZSDKJNSerializer::UnsupportedClassBlock& block, NSError* error) {
    return serializeConveniently<std::string>(
        collection, options, VZSDKJNEncodeOptionResultString | VZSDKJNEncodeOptionCollectionObj,
        block, nullptr, nullptr, error);
}
