/*
 * Turns a Value tree into the text of an XML property list, or into a reason why it cannot be one.
 * The prolog goes into the writer's out first, then value() walks the tree depth first and appends
 * to the same string, and the closing tag comes last. The first value that has no property-list
 * form stops the walk: its reason is stored, and false passes up through the recursion until
 * write() returns nullopt.
 */
#include "platform/foundation/detail/XMLPropertyList.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/foundation/NSString.h"

namespace {

class XMLListWriter {
public:
    explicit XMLListWriter(std::string* problem) : problem_(problem) {}

    // Appends v at the given depth; containers call back into it with depth + 1. After false, out
    // may end in the middle of a container, so it must not be used.
    bool value(const Value& v, int depth) {
        switch (v.type()) {
            case Value::Type::Null:
                return fail("null is no property-list value");
            case Value::Type::Bool:
                line(depth, v.boolValue() ? "<true/>" : "<false/>");
                return true;
            case Value::Type::Integer:
                line(depth, "<integer>" + std::to_string(v.integerValue()) + "</integer>");
                return true;
            case Value::Type::Real:
                return real(v.doubleValue(), depth);
            case Value::Type::String:
                return text("string", v.asString(), depth);
            case Value::Type::Data:
                line(depth, "<data>" + base64(v.asData()) + "</data>");
                return true;
            case Value::Type::Date:
                return date(v.dateValue(), depth);
            case Value::Type::Array: {
                const Value::Array& items = v.asArray();
                if (items.empty()) {
                    line(depth, "<array/>");
                    return true;
                }
                line(depth, "<array>");
                for (const Value& item : items)
                    if (!value(item, depth + 1)) return false;
                line(depth, "</array>");
                return true;
            }
            case Value::Type::Dictionary: {
                const Value::Dictionary& entries = v.asDictionary();
                if (entries.empty()) {
                    line(depth, "<dict/>");
                    return true;
                }
                line(depth, "<dict>");
                // A key and its value are siblings at the same depth, paired only by order, so the
                // key has to be written immediately before its value.
                for (const auto& [key, item] : entries)
                    if (!text("key", key, depth + 1) || !value(item, depth + 1)) return false;
                line(depth, "</dict>");
                return true;
            }
        }
        return fail("unknown value");
    }

    std::string out;

private:
    // Returns false so that a caller can store the reason and leave in one statement.
    bool fail(std::string reason) {
        *problem_ = std::move(reason);
        return false;
    }

    void line(int depth, const std::string& content) {
        out.append(static_cast<size_t>(depth), '\t');
        out += content;
        out += '\n';
    }

    bool text(const char* element, const std::string& s, int depth) {
        // Checked before the scan, which works byte by byte: in valid UTF-8 a byte below 0x80 is a
        // whole character and 0xEF starts a three-byte sequence. Other bytes can then be copied
        // unchanged.
        if (!NSString::isValidUTF8(s)) return fail("text that is not UTF-8");
        std::string escaped;
        escaped.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c == '&') {
                escaped += "&amp;";
            } else if (c == '<') {
                escaped += "&lt;";
            } else if (c == '>') {
                escaped += "&gt;";
            } else if (c == '\r') {
                // XML parsers turn a raw carriage return into a line feed; as a character
                // reference it survives reading.
                escaped += "&#13;";
            } else if (c < 0x20 && c != '\t' && c != '\n') {
                return fail("a control character that XML cannot hold");
            } else if (c == 0xEF && i + 2 < s.size() &&
                       static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                       (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
                // These are the bytes EF BF BE and EF BF BF; masking the third with 0xFE makes
                // both BE.
                return fail("U+FFFE or U+FFFF, which XML cannot hold");
            } else {
                escaped += static_cast<char>(c);
            }
        }
        line(depth, std::string("<") + element + ">" + escaped + "</" + element + ">");
        return true;
    }

    bool real(double d, int depth) {
        std::string written;
        if (std::isnan(d)) {
            written = "nan";
        } else if (std::isinf(d)) {
            // Handled before to_chars, which would write "inf" instead.
            written = d > 0 ? "+infinity" : "-infinity";
        } else {
            char buffer[64];
            // Without a precision, to_chars gives the shortest text that reads back as the same
            // double, whatever the locale. It adds no terminator, so the length comes from end.
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
            if (ec != std::errc()) return fail("a real that cannot be written");
            written.assign(buffer, end);
        }
        line(depth, "<real>" + written + "</real>");
        return true;
    }

    bool date(double secondsSince1970, int depth) {
        if (!std::isfinite(secondsSince1970)) return fail("a date that is not finite");
        // Rounds down, also before 1970: -0.5 becomes -1, which is 1969-12-31T23:59:59Z, where a
        // plain cast would give 1970. Fractions of a second are lost.
        const double whole = std::floor(secondsSince1970);
        // Years 1 to 9999: the form has four digits of year.
        if (whole < -62135596800.0 || whole > 253402300799.0)
            return fail("a date outside the years 1 to 9999");
        // The range check has to come first, as converting a double that time_t cannot hold is
        // undefined.
        const time_t t = static_cast<time_t>(whole);
        struct tm parts {};
        if (!gmtime_r(&t, &parts)) return fail("a date that cannot be written");
        // Room for any int the fields could hold, so the compiler can see nothing is cut.
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        line(depth, std::string("<date>") + buffer + "</date>");
        return true;
    }

    static std::string base64(const Data& data) {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const uint8_t* bytes = data.bytes();
        const size_t n = data.length();
        std::string out;
        out.reserve((n + 2) / 3 * 4);
        for (size_t i = 0; i < n; i += 3) {
            // Packs up to three bytes into 24 bits, with zeros for absent ones, and cuts them into
            // four 6-bit indexes. The single byte 0x4D gives 19, 16 and two pads: "TQ==".
            const uint32_t b = (uint32_t(bytes[i]) << 16) |
                               (i + 1 < n ? uint32_t(bytes[i + 1]) << 8 : 0) |
                               (i + 2 < n ? uint32_t(bytes[i + 2]) : 0);
            out += kAlphabet[(b >> 18) & 63];
            out += kAlphabet[(b >> 12) & 63];
            out += i + 1 < n ? kAlphabet[(b >> 6) & 63] : '=';
            out += i + 2 < n ? kAlphabet[b & 63] : '=';
        }
        return out;
    }

    // Not owned and written without a null check, so it must point to a string that outlives the
    // writer.
    std::string* problem_;
};

}  // namespace

std::optional<Data> XMLPropertyList::write(const Value& value, std::string* problem) {
    // Takes the reason when the caller passes no string. A caller's string is changed only on
    // failure.
    std::string ignored;
    XMLListWriter writer(problem ? problem : &ignored);
    writer.out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    if (!writer.value(value, 0)) return std::nullopt;
    writer.out += "</plist>\n";
    return Data::fromString(writer.out);
}
