// Builds a tree from arbitrary bytes, writes it with the Vozo library's serializer
// under the options the bytes pick, and reads the text back with its decoder: a tree
// within the nesting limit must be written and read back equal; a deeper one must be
// refused for its depth.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdk/vozo/json/VAZOZAVIRIzo.h"
#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"

namespace {

class TreeBytes {
public:
    TreeBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // A tree whose containers sit at nesting level depth and below. Towers stop at
    // level 1000, which keeps the recursion of the checks below bounded.
    VZSDKJNObject tree(size_t depth) {
        switch (next() % 10) {
            case 0:
                return VZSDKJNObject::null();
            case 1:
                return VZSDKJNObject::numberWithBool(next() & 1);
            case 2:
                return VZSDKJNObject::numberWithLongLong(static_cast<int64_t>(word()));
            case 3:
                return VZSDKJNObject::numberWithUnsignedLongLong(word());
            case 4: {
                double d;
                const uint64_t bits = word();
                std::memcpy(&d, &bits, sizeof d);
                // NaN and infinities are refused, subnormals are refused when read back.
                if (!std::isfinite(d) || (d != 0 && std::fabs(d) < 2.3e-308)) d = 0.25;
                return VZSDKJNObject::numberWithDouble(d);
            }
            case 5:
            case 6:
                return VZSDKJNObject::stringWithUTF8String(text());
            case 7: {
                VZSDKJNObject array = vozovava_mutableObjectFromVZSDKJSONString("[]");
                for (int n = next() % 6; n > 0 && !done(); --n)
                    array.array()->addObject(tree(depth + 1));
                return array;
            }
            case 8: {
                VZSDKJNObject dictionary = vozovava_mutableObjectFromVZSDKJSONString("{}");
                for (int n = next() % 6; n > 0 && !done(); --n) {
                    const std::string key = text();
                    dictionary.dictionary()->setObject(tree(depth + 1),
                                                       VZSDKJNObject::stringWithUTF8String(key));
                }
                return dictionary;
            }
            default: {  // a tower of arrays, up to past the nesting limit
                const size_t height = 1 + next() * 3;
                if (depth + height > 1000) return VZSDKJNObject::null();
                VZSDKJNObject inner = tree(depth + height);
                for (size_t i = 0; i < height; ++i) {
                    VZSDKJNObject array = vozovava_mutableObjectFromVZSDKJSONString("[]");
                    array.array()->addObject(inner);
                    inner = array;
                }
                return inner;
            }
        }
    }

    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    bool done() const { return at_ >= size_; }

private:
    uint64_t word() {
        uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w = (w << 8) | next();
        return w;
    }
    // Text the decoder accepts back: no U+0000 and no noncharacters.
    std::string text() {
        static const char* const pieces[] = {
            "a",
            "Z",
            " ",
            "\"",
            "\\",
            "/",
            "\n",
            "\t",
            "\x01",
            "\x1F",
            "\x7F",
            "\xC3\xA9",
            "\xE4\xB8\xAD",
            "\xEF\xBF\xBD",
            "\xF0\x9F\x98\x80",
            "\xF4\x8F\xBF\xBD",
        };
        std::string s;
        for (int n = next() % 8; n > 0; --n) s += pieces[next() % 16];
        return s;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The deepest nesting of containers in the tree (1 for an array of scalars).
size_t nestingOf(const VZSDKJNObject& object) {
    size_t deepest = 0;
    if (const VZSDKJNArray* array = object.array())
        for (const VZSDKJNObject& item : *array) deepest = std::max(deepest, nestingOf(item));
    else if (const VZSDKJNDictionary* dictionary = object.dictionary())
        for (const auto& entry : *dictionary) deepest = std::max(deepest, nestingOf(entry.object));
    else
        return 0;
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TreeBytes bytes(data, size);
    const VZSDKJNSerializeOptionFlags options =
        (bytes.next() & 1 ? VZSDKJNSerializeOptionPretty : 0) |
        (bytes.next() & 1 ? VZSDKJNSerializeOptionEscapeNonASCII : 0) |
        (bytes.next() & 1 ? VZSDKJNSerializeOptionEscapeSlash : 0);
    VZSDKJNObject root = vozovava_mutableObjectFromVZSDKJSONString("[]");
    root.array()->addObject(bytes.tree(2));

    NSError error;
    const auto text = vozovava_VZSDKJSONStringWithOptions(root, options, &error);
    if (nestingOf(root) > kVZSDKJNMaxDepth) {
        if (text || error.localizedDescription() != kVZSDKJNNestingTooDeepText) std::abort();
        return 0;
    }
    if (!text) std::abort();
    const VZSDKJNObject back = vozovava_objectFromVZSDKJSONString(*text);
    if (!back.isEqual(root)) std::abort();
    return 0;
}
