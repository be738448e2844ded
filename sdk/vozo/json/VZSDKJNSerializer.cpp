// One call writes the whole tree into one output string.
//  (1) Only the first error of a call is kept; once there is one, writing stops and
//      the call answers nullopt, so no partial output escapes.
//  (2) depth_ counts the containers open around the value being written: it bounds
//      the recursion (kVZSDKJNMaxDepth) and gives the pretty indentation.
//  (3) The output cache remembers, per string object, where its text was written, so
//      a string instance met again (a repeated decoded key) is copied, not escaped
//      again. Its slots are chosen from the object's address, and an entry stays valid
//      only while no other string can take that address: every string it names lives to
//      the end of the call. The caller's tree does; the hook's replacements are kept in
//      replacements_ until the writer goes (a replacement let go of after writing would
//      hand its address to the next one, which would then be written as the first).
#include "sdk/vozo/json/VZSDKJNSerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSString.h"
#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/detail/VZSDKJNUnicode.h"

namespace vzsdkjn {

// Does not return, which lets the Nil case of write() end without a break or a result.
[[noreturn]] void raiseSerializerConsistency(const char* condition) {
    NSException::raise(NSInternalInconsistencyException,
                       NSString::format("Invalid parameter not satisfying: %s", condition));
}

// The first UTF-16 unit of the character that starts at text[i].
char16_t firstUTF16UnitAt(std::string_view text, size_t i) {
    // ASCII is its own unit. Above U+FFFF the answer is the high surrogate alone: for U+1F600,
    // 0xF600 >> 10 is 0x3D, which gives 0xD83D. i must be the first byte of a character, since
    // decoding cannot start in the middle of one.
    const auto* p = reinterpret_cast<const uint8_t*>(text.data()) + i;
    if (p[0] < 0x80) return p[0];
    const UTF8Sequence s = readUTF8(p, text.size() - i);
    return s.codePoint < 0x10000 ? static_cast<char16_t>(s.codePoint)
                                 : static_cast<char16_t>(0xD800 + ((s.codePoint - 0x10000) >> 10));
}

// Whether a sorts before b in the order of their UTF-16 units, which differs from the
// order of UTF-8 bytes where U+E000..U+FFFF meets characters above U+FFFF.
bool lessInUTF16Order(std::string_view a, std::string_view b) {
    // U+FF5E (EF BD 9E) sorts before U+1F600 (F0 9F 98 80) by bytes, but after it here, because
    // 0xD83D is below 0xFF5E.
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    // One text is a prefix of the other, so the shorter goes first. Equal texts answer false, as
    // std::sort requires of its comparison.
    if (i == n) return a.size() < b.size();
    // The first differing byte may be a continuation byte, so step back to the lead byte. All
    // bytes before i are equal, so the same start serves both texts.
    size_t start = i;
    while (start > 0 && (static_cast<uint8_t>(a[start]) & 0xC0) == 0x80) --start;
    const char16_t ua = firstUTF16UnitAt(a, start), ub = firstUTF16UnitAt(b, start);
    if (ua != ub) return ua < ub;
    // Different characters with the same first unit share a high surrogate, and within such a
    // group byte order and UTF-16 order agree. The casts matter: as signed chars, bytes from 0x80
    // up would compare as negative.
    return static_cast<uint8_t>(a[i]) < static_cast<uint8_t>(b[i]);
}

// State of a single call. write() picks a method by kind, the container methods call write() again
// for their members, and all of them append to out_. A false answer travels straight up through
// the open containers.
class JSONWriter {
public:
    JSONWriter(VZSDKJNSerializeOptionFlags options,
               const VZSDKJNSerializer::UnsupportedClassBlock& block,
               VZSDKJNSerializerDelegate::Method method)
        : pretty_(options & VZSDKJNSerializeOptionPretty),
          escapeNonASCII_(options & VZSDKJNSerializeOptionEscapeNonASCII),
          escapeSlash_(options & VZSDKJNSerializeOptionEscapeSlash),
          block_(block),
          method_(std::move(method)),
          cache_(new CacheSlot[kCacheSlots]()) {
        out_.reserve(4096);
    }

    void fail(std::string text) {
        if (!error_) error_ = makeError(std::move(text));
    }
    std::optional<NSError>& error() { return error_; }
    std::string& output() { return out_; }

    bool write(const VZSDKJNObject& object, bool replacement = false);

private:
    // An offset, not a pointer, because out_ moves its buffer when it grows. The text at offset
    // includes both quotes. A null object marks a slot not yet used.
    struct CacheSlot {
        const void* object = nullptr;
        size_t offset = 0;
        size_t length = 0;
    };
    static constexpr size_t kCacheSlots = 1024;
    // Mixes higher address bits into the slot number: 0x1000 gives 8 + 256 = 264 and 0x1010 gives
    // 265. Two strings that share a slot only displace each other, since a hit needs the full
    // address to match.
    static size_t cacheSlot(const void* object) {
        const auto p = reinterpret_cast<uintptr_t>(object);
        return ((((p >> 21) & 0x7FF) ^ (p >> 9)) + (p >> 4)) & (kCacheSlots - 1);
    }

    bool writeString(const VZSDKJNObject& string);
    bool writeDouble(double d);
    bool writeArray(const VZSDKJNArray& array);
    bool writeDictionary(const VZSDKJNDictionary& dictionary);
    bool writeUnsupported(const VZSDKJNObject& object, bool replacement);
    // Allows exactly kVZSDKJNMaxDepth open containers. A container that succeeds must lower depth_
    // again itself; after a failure the count no longer matters, as nothing more is written.
    bool enter() {
        if (depth_ >= kVZSDKJNMaxDepth) {
            fail(kVZSDKJNNestingTooDeepText);
            return false;
        }
        ++depth_;
        return true;
    }
    // Indents for the current depth_, so containers call it after enter() for members and after
    // lowering depth_ for the closing bracket. At depth 2 it writes a line break and four blanks.
    void newLine() {
        out_ += '\n';
        out_.append(2 * depth_, ' ');
    }
    // "\u" and four lower-case hex digits ("\u%4.4x").
    void appendEscape(char32_t unit) {
        static constexpr char kHex[] = "0123456789abcdef";
        const char buf[6] = {'\\',
                             'u',
                             kHex[(unit >> 12) & 15],
                             kHex[(unit >> 8) & 15],
                             kHex[(unit >> 4) & 15],
                             kHex[unit & 15]};
        out_.append(buf, 6);
    }

    const bool pretty_, escapeNonASCII_, escapeSlash_;
    // A reference, so the caller's block must outlive the writer.
    const VZSDKJNSerializer::UnsupportedClassBlock& block_;
    const VZSDKJNSerializerDelegate::Method method_;
    std::string out_;
    size_t depth_ = 0;
    std::optional<NSError> error_;
    std::unique_ptr<CacheSlot[]> cache_;
    std::vector<VZSDKJNObject> replacements_;  // (3) kept to the end of the call
};

// replacement marks a value that came from the hook. Members of a replacement container are
// written with the default false, so the hook is asked about them too.
bool JSONWriter::write(const VZSDKJNObject& object, bool replacement) {
    if (error_) return false;
    // A 64-bit integer needs at most 20 characters, sign included, so std::to_chars cannot run out
    // of room and its error code is not looked at.
    char buf[32];
    switch (object.kind()) {
        // serialize() has already turned away a nil root, so this concerns a nil met inside a
        // container.
        case VZSDKJNObject::Kind::Nil:
            raiseSerializerConsistency("object != NULL");
        case VZSDKJNObject::Kind::Null:
            out_ += "null";
            return true;
        case VZSDKJNObject::Kind::Boolean:
            out_ += object.boolValue() ? "true" : "false";
            return true;
        case VZSDKJNObject::Kind::SignedInteger:
            out_.append(buf, std::to_chars(buf, buf + sizeof buf, object.longLongValue()).ptr);
            return true;
        // Kept apart from the signed case: values above 9223372036854775807 would come out
        // negative there.
        case VZSDKJNObject::Kind::UnsignedInteger:
            out_.append(buf,
                        std::to_chars(buf, buf + sizeof buf, object.unsignedLongLongValue()).ptr);
            return true;
        case VZSDKJNObject::Kind::Double:
            return writeDouble(object.doubleValue());
        case VZSDKJNObject::Kind::String:
            return writeString(object);
        case VZSDKJNObject::Kind::Array:
            return writeArray(*object.array());
        case VZSDKJNObject::Kind::Dictionary:
            return writeDictionary(*object.dictionary());
        case VZSDKJNObject::Kind::Unsupported:
            return writeUnsupported(object, replacement);
    }
    return false;
}

bool JSONWriter::writeDouble(double d) {
    // std::to_chars would write inf or nan, which JSON does not have.
    if (!std::isfinite(d)) {
        fail("Floating point values must be finite.  VZSDKJSON does not support NaN or Infinity.");
        return false;
    }
    // The longest result is 24 characters, such as -2.2250738585072014e-308. Seventeen digits are
    // enough to read the same double back, and std::to_chars ignores the locale, so the decimal
    // sign stays a point.
    char buf[40];
    out_.append(
        buf,
        std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17).ptr);  // "%.17g"
    return true;
}

bool JSONWriter::writeString(const VZSDKJNObject& string) {
    CacheSlot& slot = cache_[cacheSlot(string.identity())];
    if (slot.object == string.identity()) {
        // The source lies in out_ itself. Growing first and calling data() afterwards keeps the
        // pointer from referring to a buffer that has been given up.
        out_.reserve(out_.size() + slot.length);
        out_.append(out_.data() + slot.offset, slot.length);
        return true;
    }
    // Taken before the opening quote, so that a later cache hit copies a complete JSON string.
    const size_t start = out_.size();
    const std::string_view text = string.stringValue();
    // An estimate, not a limit: a control byte can take six bytes, and the appends below grow out_
    // when needed.
    out_.reserve(out_.size() + 2 * text.size() + 256);
    out_ += '"';
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t run = 0;  // start of the bytes not yet copied
    // Bytes that need no escape are only stepped over and then copied in one piece. For a"b, the
    // quote at i = 1 flushes a, writes its escape and sets run to 2; the append after the loop
    // adds b.
    for (size_t i = 0; i < n;) {
        const uint8_t c = p[i];
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/' && c < 0x80) {
            ++i;
            continue;
        }
        if (c == '/' && !escapeSlash_) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // Decoded even when non-ASCII is not escaped, so malformed text fails under either
            // option.
            const UTF8Sequence s = readUTF8(p + i, n - i);
            if (s.status != UTF8Sequence::Valid) {
                fail("An error occurred converting the contents of a NSString to UTF8.");
                return false;
            }
            // Steps over the whole character and leaves it in the pending run, to be copied
            // unchanged.
            if (!escapeNonASCII_) {
                i += s.length;
                continue;
            }
            out_.append(text.data() + run, i - run);
            if (s.codePoint <= 0xFFFF) {
                appendEscape(s.codePoint);
            } else {
                // 0xD7C0 is 0xD800 - (0x10000 >> 10), which saves subtracting 0x10000 first.
                // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 | 0x200 = 0xDE00.
                appendEscape(0xD7C0 + (s.codePoint >> 10));
                appendEscape(0xDC00 | (s.codePoint & 0x3FF));
            }
            i += s.length;
            run = i;
            continue;
        }
        out_.append(text.data() + run, i - run);
        // Only control bytes, the quote, the backslash and, with escapeSlash_, the slash get here.
        switch (c) {
            case '\b':
                out_ += "\\b";
                break;
            case '\t':
                out_ += "\\t";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '/':
                out_ += "\\/";
                break;
            default:
                appendEscape(c);
        }
        run = ++i;
    }
    // Copies what follows the last escape. For an empty text the loop does not run and the result
    // is just the two quotes.
    out_.append(text.data() + run, n - run);
    out_ += '"';
    // Filled in only once the text is complete, so a failed string leaves no entry. Whatever held
    // the slot before is replaced.
    slot = CacheSlot{string.identity(), start, out_.size() - start};
    return true;
}

bool JSONWriter::writeArray(const VZSDKJNArray& array) {
    if (!enter()) return false;
    out_ += '[';
    // Written before it is known whether there are items: an empty root array in pretty form is a
    // bracket, a line of two blanks and the closing bracket.
    if (pretty_) newLine();
    bool first = true;
    for (const VZSDKJNObject& item : array) {
        if (!first) {
            out_ += ',';
            if (pretty_) newLine();
        }
        first = false;
        if (!write(item)) return false;
    }
    // Lowered before newLine(), so the closing bracket lines up with the line that opened the
    // array.
    --depth_;
    if (pretty_) newLine();
    out_ += ']';
    return true;
}

bool JSONWriter::writeDictionary(const VZSDKJNDictionary& dictionary) {
    if (!enter()) return false;
    out_ += '{';
    if (pretty_) newLine();
    // Copies of the members: iteration shows each only until it moves on.
    std::vector<VZSDKJNDictionary::Entry> entries;
    entries.reserve(dictionary.count());
    for (const auto& entry : dictionary) {
        // All keys are checked before any member is written or sorted, because the comparison
        // below reads each key as a string.
        if (!entry.key.isString()) {
            fail("Key must be a string object.");
            return false;
        }
        entries.push_back(entry);
    }
    if (pretty_)
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return lessInUTF16Order(a.key.stringValue(), b.key.stringValue());
        });
    bool first = true;
    for (const auto& entry : entries) {
        if (!first) {
            out_ += ',';
            if (pretty_) newLine();
        }
        first = false;
        // Goes straight to writeString(), as the key's kind is already known; repeated key objects
        // are then served from the cache.
        if (!writeString(entry.key)) return false;
        out_ += pretty_ ? ": " : ":";
        if (!write(entry.object)) return false;
    }
    --depth_;
    if (pretty_) newLine();
    out_ += '}';
    return true;
}

bool JSONWriter::writeUnsupported(const VZSDKJNObject& object, bool replacement) {
    const std::string name(object.className());
    // At most one of the two is set, because serialize() refuses a block together with a delegate.
    if (!replacement && (block_ || method_)) {
        const VZSDKJNObject replaced = block_ ? block_(object) : method_(object);
        // The hook gets one try per object: an answer that is itself unsupported is an error and
        // is not passed to the hook again.
        if (replaced.isUnsupported()) {
            fail(NSString::format(
                "Unable to serialize object class %s that was returned by the unsupported class "
                "formatter.  Original object class was %s.",
                std::string(replaced.className()).c_str(), name.c_str()));
            return false;
        }
        // An answer that tests false is no replacement, and the object then fails as it would
        // without a hook.
        if (replaced) {
            replacements_.push_back(replaced);  // (3)
            return write(replaced, true);
        }
    }
    fail(NSString::format("Unable to serialize object class %s.", name.c_str()));
    return false;
}

}  // namespace vzsdkjn

std::optional<VZSDKJNSerializer::Result> VZSDKJNSerializer::serializeObject(
    const VZSDKJNObject& object, VZSDKJNSerializeOptionFlags options,
    VZSDKJNEncodeOptionType encodeOption, const UnsupportedClassBlock& block,
    VZSDKJNSerializerDelegate* delegate, const char* selector, NSError* error) {
    // A fresh serializer per call, so the in-use flag is never shared between callers of this
    // operation.
    VZSDKJNSerializer serializer;
    return serializer.serialize(object, options, encodeOption, block, delegate, selector, error);
}

std::optional<VZSDKJNSerializer::Result> VZSDKJNSerializer::serialize(
    const VZSDKJNObject& object, VZSDKJNSerializeOptionFlags options,
    VZSDKJNEncodeOptionType encodeOption, const UnsupportedClassBlock& block,
    VZSDKJNSerializerDelegate* delegate, const char* selector, NSError* error) {
    // Catches a hook that calls back into this serializer while it is writing. The checks up to
    // InUse raise before the flag is set, so a refused call leaves the serializer usable.
    if (inUse_) vzsdkjn::raiseSerializerConsistency("encodeState == NULL");
    if (!object) vzsdkjn::raiseSerializerConsistency("object != NULL");
    if (delegate && block) vzsdkjn::raiseSerializerConsistency("delegate == NULL || block == NULL");
    if ((encodeOption & VZSDKJNEncodeOptionCollectionObj) &&
        (encodeOption & (VZSDKJNEncodeOptionStringObj | VZSDKJNEncodeOptionStringObjTrimQuotes)))
        vzsdkjn::raiseSerializerConsistency(
            "((encodeOption & VZSDKJNEncodeOptionCollectionObj) == 0) || ((encodeOption & "
            "(VZSDKJNEncodeOptionStringObj | VZSDKJNEncodeOptionStringObjTrimQuotes)) == 0)");
    // Cleared up front, so a successful call does not leave an earlier error in place.
    if (error) *error = NSError();
    VZSDKJNSerializerDelegate::Method method;
    if (delegate) {
        if (!selector)
            NSException::raise(
                NSInvalidArgumentException,
                "The delegate argument is not NULL, but the selector argument is NULL.");
        // Looked up once; the writer then uses the same function for every unsupported object.
        method = delegate->methodForSelector(selector);
        if (!method)
            NSException::raise(
                NSInvalidArgumentException,
                "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the "
                "selector argument.");
    }

    struct InUse {  // released on every way out, exceptions from a hook included
        bool& flag;
        explicit InUse(bool& f) : flag(f) { flag = true; }
        ~InUse() { flag = false; }
    } inUse(inUse_);

    vzsdkjn::JSONWriter writer(options, block, std::move(method));
    const std::string name(object.className());
    // The root's kind is checked before writing, so a wrong root produces only the error and no
    // text.
    if ((encodeOption & VZSDKJNEncodeOptionCollectionObj) && !object.isArray() &&
        !object.isDictionary())
        writer.fail(NSString::format(
            "Unable to serialize object class %s, expected a NSArray or NSDictionary.",
            name.c_str()));
    else if ((encodeOption & VZSDKJNEncodeOptionStringObj) && !object.isString())
        writer.fail(NSString::format("Unable to serialize object class %s, expected a NSString.",
                                     name.c_str()));
    else if (writer.write(object) && (encodeOption & VZSDKJNEncodeOptionStringObjTrimQuotes) &&
             object.isString()) {
        // A string root was written with a quote at each end, and just those two go; escapes
        // inside stay. A root that became a string through the hook keeps its quotes, since the
        // test looks at the original object.
        std::string& out = writer.output();
        out.pop_back();
        out.erase(0, 1);
    }

    std::optional<Result> result;
    if (!writer.error()) {
        // The low three bits select the result and the root bits lie above them: 18 is 16 + 2, a
        // string result from a string root. An unknown kind is noticed only after writing, so an
        // error from the tree takes precedence.
        switch (encodeOption & 7) {
            case VZSDKJNEncodeOptionResultData:
                result = Data(writer.output().data(), writer.output().size());
                break;
            case VZSDKJNEncodeOptionResultString:
                result = std::move(writer.output());
                break;
            default:
                writer.fail("Unknown encode as type.");
        }
    }
    // Tested again because the switch above can add an error of its own.
    if (writer.error()) {
        if (error) *error = std::move(*writer.error());
        return std::nullopt;
    }
    return result;
}
