/*
 * Turns JSON text into a Value and a Value into JSON text. Reading checks the size, parses with
 * simdjson into a document and hands that document to ValueDocument, which makes the Value;
 * documents left unused go back to it as spares. Writing runs a recursive Writer that gathers the
 * text in one string and stops at the first value JSON cannot hold. Either way a failure gives
 * nullopt and fills the caller's error through one helper.
 */
#include "platform/foundation/NSJSONSerialization.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/foundation/NSString.h"
#include "platform/foundation/detail/ValueDocument.h"

namespace {

constexpr const char* kReadDescription =
    "The data couldn\u2019t be read because it isn\u2019t in the correct format.";

// The code picks the general description, and the particular cause goes under the debug key. The
// error is replaced as a whole before the keys are set, or they would be lost.
void fail(NSError* error, int64_t code, const std::string& debug) {
    if (!error) return;
    *error = NSError(NSCocoaErrorDomain, code);
    error->setObject(NSDebugDescriptionErrorKey, debug);
    error->setObject(NSLocalizedDescriptionKey,
                     std::string(code == NSJSONSerialization::kReadErrorCode
                                     ? kReadDescription
                                     : "Invalid object for JSON write."));
}

// Builds the text for one value tree. Make one for each document: the text is only ever appended
// to, and after a false result it holds a cut-off piece that must not be used.
class Writer {
public:
    Writer(unsigned options)
        : pretty_(options & NSJSONSerialization::NSJSONWritingPrettyPrinted),
          sorted_(options & NSJSONSerialization::NSJSONWritingSortedKeys) {}

    // False (with a reason) on a value that JSON cannot hold.
    bool write(const Value& v, size_t depth) {
        // The outermost value has depth 0 and each container adds 1. The limit also bounds the
        // recursion, and so the stack used.
        if (depth > NSJSONSerialization::kMaxDepth) return refuse("nesting too deep");
        switch (v.type()) {
            case Value::Type::Null:
                out_ += "null";
                return true;
            case Value::Type::Bool:
                out_ += v.boolValue() ? "true" : "false";
                return true;
            case Value::Type::Integer:
                out_ += std::to_string(v.integerValue());
                return true;
            case Value::Type::Real: {
                const double d = v.doubleValue();
                // JSON has no way to write NaN or infinity, so one such number refuses the whole
                // document.
                if (!std::isfinite(d)) return refuse("invalid number (NaN or infinity)");
                char buf[64];
                // Gives the shortest digits that read back as the same double, without regard to
                // the locale; 64 bytes are more than it can need.
                auto r = std::to_chars(buf, buf + sizeof buf, d);
                out_.append(buf, r.ptr);
                // A whole real keeps a point, so it reads back as a real ("2.0", not "2").
                if (std::string_view(buf, r.ptr - buf).find_first_of(".eE") ==
                    std::string_view::npos)
                    out_ += ".0";
                return true;
            }
            case Value::Type::String:
                return writeString(v.stringView());
            case Value::Type::Array: {
                const size_t count = v.size();
                out_.push_back('[');
                // An empty container in pretty form is its brackets with a blank line between
                // them; in compact form it is "[]" or "{}".
                if (!count && pretty_) out_ += "\n\n";
                for (size_t i = 0; i < count; ++i) {
                    if (i) out_.push_back(',');
                    // Pretty output of {"a":[1]} indents the key by 2 spaces and the 1 by 4. The
                    // closing brackets use the container's own depth, so "]" gets 2 spaces and "}"
                    // none.
                    newline(depth + 1);
                    if (!write(v.at(i), depth + 1)) return false;
                }
                if (count) newline(depth);
                out_.push_back(']');
                return true;
            }
            case Value::Type::Dictionary: {
                const auto& d = v.asDictionary();
                // Pointers are sorted rather than entries, so the dictionary is neither copied nor
                // reordered. Without the sorting option the keys come in the dictionary's own
                // order.
                std::vector<const Value::Dictionary::Entry*> entries;
                entries.reserve(d.size());
                for (const auto& e : d) entries.push_back(&e);
                if (sorted_)
                    std::sort(entries.begin(), entries.end(),
                              [](auto* a, auto* b) { return a->first < b->first; });
                out_.push_back('{');
                if (entries.empty() && pretty_) out_ += "\n\n";
                for (size_t i = 0; i < entries.size(); ++i) {
                    if (i) out_.push_back(',');
                    newline(depth + 1);
                    if (!writeString(entries[i]->first)) return false;
                    out_ += pretty_ ? " : " : ":";
                    if (!write(entries[i]->second, depth + 1)) return false;
                }
                if (!entries.empty()) newline(depth);
                out_.push_back('}');
                return true;
            }
            case Value::Type::Data:
                return refuse("invalid type in JSON write (data)");
            case Value::Type::Date:
                return refuse("invalid type in JSON write (date)");
        }
        // Reached only by a type the switch does not list; the reason then stays empty.
        return false;
    }

    std::string& text() { return out_; }
    const std::string& reason() const { return reason_; }

private:
    bool refuse(std::string reason) {
        reason_ = std::move(reason);
        return false;
    }
    // In compact form this does nothing, so the callers need not ask which form is wanted.
    void newline(size_t depth) {
        if (!pretty_) return;
        out_.push_back('\n');
        out_.append(depth * 2, ' ');
    }
    bool writeString(std::string_view s) {
        // Checked before the first byte is added, for keys as well as values. The loop can then
        // copy bytes from 0x80 up unchanged, knowing they form whole characters.
        if (!NSString::isValidUTF8(s)) return refuse("string is not valid UTF-8");
        static constexpr char kHex[] = "0123456789abcdef";
        out_.push_back('"');
        for (char c : s) {
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '/':
                    // JSON allows a slash with or without the backslash, and both read back the
                    // same.
                    out_ += "\\/";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        out_ += "\\u00";
                        out_.push_back(kHex[(c >> 4) & 15]);
                        out_.push_back(kHex[c & 15]);
                    } else {
                        out_.push_back(c);
                    }
            }
        }
        out_.push_back('"');
        return true;
    }

    bool pretty_;
    bool sorted_;
    std::string out_;
    std::string reason_;
};

}  // namespace

std::optional<Value> NSJSONSerialization::JSONObjectWithData(const Data& data, unsigned options,
                                                             NSError* error) {
    return JSONObjectWithData(data.view(), options, error);
}

std::optional<Value> NSJSONSerialization::JSONObjectWithData(std::string_view text,
                                                             unsigned options, NSError* error) {
    // The byte order mark is dropped first, so a text holding nothing else counts as empty, and
    // the size limit applies to what remains.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.empty()) {
        fail(error, kReadErrorCode, "No value.");
        return std::nullopt;
    }
    if (text.size() > kMaxBytes) {
        fail(error, kReadErrorCode, "Data too large.");
        return std::nullopt;
    }
    // One parser per thread keeps its buffers between calls.
    thread_local simdjson::dom::parser parser;
    // True on a thread's first call if the parser's default depth differs from ours. Once
    // allocated, the depth stays, and the parser enlarges its buffers itself for longer texts.
    if (parser.max_depth() != kMaxDepth) {
        if (parser.allocate(std::max<size_t>(text.size(), 4096), kMaxDepth) != simdjson::SUCCESS) {
            fail(error, kReadErrorCode, "Out of memory.");
            return std::nullopt;
        }
    }
    simdjson::dom::element root;
    // Parsed into a document of its own, which the values read from it take over.
    simdjson::dom::document parsed;
    // Offers a spare document for reuse. The failure paths below hand it back, so its memory is
    // not lost to the next call.
    ValueDocument::takeSpareParsed(text.size(), parsed);
    // root points into parsed, so it may be used only until the document is handed over below. The
    // parser copies the text itself where the padding simdjson reads past the end may be missing.
    const auto code = parser.parse_into_document(parsed, text.data(), text.size()).get(root);
    if (code != simdjson::SUCCESS) {
        fail(error, kReadErrorCode, std::string("Invalid JSON: ") + simdjson::error_message(code));
        ValueDocument::keepSpareParsed(std::move(parsed));
        return std::nullopt;
    }
    // Checked after parsing, so a malformed text is reported as invalid JSON, while a sound lone
    // value such as 12 is refused here unless fragments are allowed.
    if (!(options & NSJSONReadingAllowFragments) && !root.is_array() && !root.is_object()) {
        fail(error, kReadErrorCode,
             "JSON text did not start with array or object and option to allow fragments not set.");
        ValueDocument::keepSpareParsed(std::move(parsed));
        return std::nullopt;
    }
    Value value = ValueDocument::fromParsed(parsed);
    // A container took the parser's document over; a lone scalar left it here.
    if (parsed.capacity()) ValueDocument::keepSpareParsed(std::move(parsed));
    return value;
}

std::optional<Data> NSJSONSerialization::dataWithJSONObject(const Value& object, unsigned options,
                                                            NSError* error) {
    // Only the outermost value is tested here; what lies inside is checked by the writer as it
    // goes.
    if (!(options & NSJSONWritingFragmentsAllowed) && !object.isArray() && !object.isDictionary()) {
        fail(error, kWriteErrorCode, "Invalid top-level type in JSON write");
        return std::nullopt;
    }
    Writer writer(options);
    if (!writer.write(object, 0)) {
        fail(error, kWriteErrorCode, writer.reason());
        return std::nullopt;
    }
    std::string& text = writer.text();
    return Data(text.data(), text.size());
}

bool NSJSONSerialization::isValidJSONObject(const Value& object, unsigned options) {
    // Does the full write and throws the text away, so it agrees with dataWithJSONObject by
    // construction but costs as much. A caller that wants the text should write it directly and
    // test the result.
    return dataWithJSONObject(object, options).has_value();
}
