/*
 * Turns property lists into values and back, and tells whether a value can be written. Reading
 * picks the form from the first bytes: binary data goes straight to BinaryPropertyList, while XML
 * is scanned for depth and element count, parsed by libplist, converted to binary and read by that
 * same reader. Writing XML first checks the value against the binary rules, then hands it to
 * XMLPropertyList. Both directions share one set of limits, and a failure gives an empty result
 * plus an NSError filled by setError.
 */
#include "platform/foundation/NSPropertyListSerialization.h"

#include <plist/plist.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/detail/BinaryPropertyList.h"
#include "platform/foundation/detail/XMLPropertyList.h"

namespace {

using PlistPtr = std::unique_ptr<void, decltype(&plist_free)>;

// One set of limits for reading, writing and checking, so the three cannot drift apart.
BinaryPropertyList::Limits limits() {
    return BinaryPropertyList::Limits{
        .maxBytes = NSPropertyListSerialization::kMaxBytes,
        .maxDepth = NSPropertyListSerialization::kMaxDepth,
        .maxObjects = NSPropertyListSerialization::kMaxObjects,
        .maxValues = NSPropertyListSerialization::kMaxValues,
    };
}

// The code picks only the user-facing sentence: the write error gets the "written" text, any other
// code the "read" text. The precise reason goes under the debug key.
void setError(NSError* error, int64_t code, std::string debug) {
    if (!error) return;
    const char* description =
        code == NSPropertyListSerialization::NSPropertyListWriteInvalidError
            ? "The data couldn’t be written because it isn’t in the correct format."
            : "The data couldn’t be read because it isn’t in the correct format.";
    *error = NSError(NSCocoaErrorDomain, code,
                     {{NSLocalizedDescriptionKey, std::string(description)},
                      {NSDebugDescriptionErrorKey, std::move(debug)}});
}

// Checks what libplist's XML parser will be given: element nesting and the number of
// elements, skipping comments, CDATA, processing instructions and the document type
// (so tags hidden there cannot make the count too low). Errs on the side of refusing.
bool xmlWithinLimits(std::string_view xml, std::string* problem) {
    size_t depth = 0;
    uint64_t elements = 0;
    size_t i = 0;
    // Moves i just past the next end marker, or returns false and leaves i alone when there is
    // none, which the loop reports as truncated XML.
    auto skipPast = [&](std::string_view end) {
        const size_t at = xml.find(end, i);
        if (at == std::string_view::npos) return false;
        i = at + end.size();
        return true;
    };
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(i);
        bool ok = true;
        if (rest.starts_with("<!--")) {
            ok = skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            ok = skipPast("]]>");
        } else if (rest.starts_with("<?")) {
            ok = skipPast("?>");
        } else if (rest.starts_with("<!")) {
            // An internal subset may hold ">" itself, as in <!DOCTYPE plist [<!ENTITY a "b">]>, so
            // when "[" comes before the first ">" the scan passes "]" before looking for the
            // closing ">".
            const size_t bracket = xml.find('[', i), close = xml.find('>', i);
            if (bracket != std::string_view::npos && bracket < close) ok = skipPast("]");
            ok = ok && skipPast(">");
        } else if (rest.starts_with("</")) {
            // A stray closing tag at depth 0 is ignored here, because the unsigned depth would
            // otherwise wrap to a huge value.
            if (depth > 0) --depth;
            ok = skipPast(">");
        } else {
            // Finds the ">" that ends an opening tag. One inside a quoted attribute value does not
            // count, so <a b="x>y"> is a single tag.
            char quote = 0;
            size_t j = i + 1;
            for (; j < xml.size(); ++j) {
                const char c = xml[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= xml.size()) {
                ok = false;
            } else {
                // A tag ending in "/>" opens nothing and leaves the depth as it is. With kMaxDepth
                // at 512, 514 open elements pass and the 515th is refused.
                if (xml[j - 1] != '/' && ++depth > NSPropertyListSerialization::kMaxDepth + 2) {
                    *problem = "nesting too deep";
                    return false;
                }
                // Self-closing elements count too. Dictionary keys are elements of their own, so
                // an entry with a simple value uses two; this is why the bound is twice
                // kMaxValues.
                if (++elements > 2 * NSPropertyListSerialization::kMaxValues + 2) {
                    *problem = "too many values";
                    return false;
                }
                i = j + 1;
            }
        }
        if (!ok) {
            *problem = "the XML is truncated";
            return false;
        }
    }
    return true;
}

std::optional<Value> readXML(const Data& data, std::string* problem) {
    // Must come before the parser, which is to see only input whose nesting is bounded.
    if (!xmlWithinLimits(data.view(), problem)) return std::nullopt;
    // A copy that ends in a zero byte, so no scan inside the parser can run past it.
    std::string text(data.view());
    plist_t root = nullptr;
    // The length fits 32 bits because the caller has already refused data above kMaxBytes (128
    // MiB).
    plist_from_xml(text.c_str(), static_cast<uint32_t>(text.size()), &root);
    if (!root) {
        *problem = "not a property list";
        return std::nullopt;
    }
    // Frees the tree on every return below, including the failed conversion.
    PlistPtr owner(root, plist_free);
    // libplist's accessors cut dates to 32-bit seconds and cannot tell signed from
    // unsigned integers, so its tree is read through the binary form instead.
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    if (!bin) {
        *problem = "not a property list";
        return std::nullopt;
    }
    std::unique_ptr<char, decltype(&plist_to_bin_free)> binOwner(bin, plist_to_bin_free);
    // The exact limits are applied here, to the converted list; the scan above only bounded the
    // XML elements.
    return BinaryPropertyList::read(reinterpret_cast<const uint8_t*>(bin), length, limits(),
                                    problem);
}

}  // namespace

std::optional<Value> NSPropertyListSerialization::propertyListWithData(const Data& data, unsigned,
                                                                       NSPropertyListFormat* format,
                                                                       NSError* error) {
    std::string problem;
    // Checked before anything is parsed or copied, so oversized input costs nothing more.
    if (data.length() > kMaxBytes) {
        setError(error, NSPropertyListReadCorruptError, "the list is too large");
        return std::nullopt;
    }
    if (BinaryPropertyList::hasMagic(data.bytes(), data.length())) {
        auto value = BinaryPropertyList::read(data, limits(), &problem);
        if (!value) {
            setError(error, NSPropertyListReadCorruptError, "binary property list: " + problem);
            return std::nullopt;
        }
        // Set only after a successful read; on failure the caller's variable keeps its old value.
        if (format) *format = NSPropertyListBinaryFormat_v1_0;
        return value;
    }
    // Reached only when hasMagic said no, so a "bplist" prefix here means another version and gets
    // code 3841 instead of 3840. The length test keeps memcmp within the data.
    if (data.length() >= 6 && std::memcmp(data.bytes(), "bplist", 6) == 0) {
        setError(error, NSPropertyListReadUnknownVersionError,
                 "unknown binary property-list version");
        return std::nullopt;
    }
    std::string_view text = data.view();
    // The byte order mark and leading white space are skipped only for this look at the first
    // character; readXML still gets the whole data.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Empty or blank data gives npos, which has to be tested before text[first] is read.
    if (first == std::string_view::npos || text[first] != '<') {
        setError(error, NSPropertyListReadCorruptError, "not a property list in a known form");
        return std::nullopt;
    }
    auto value = readXML(data, &problem);
    if (!value) {
        setError(error, NSPropertyListReadCorruptError, "XML property list: " + problem);
        return std::nullopt;
    }
    if (format) *format = NSPropertyListXMLFormat_v1_0;
    return value;
}

std::optional<Data> NSPropertyListSerialization::dataWithPropertyList(const Value& plist,
                                                                      NSPropertyListFormat format,
                                                                      unsigned, NSError* error) {
    // Refuses the OpenStep form as well as any number cast to the enum that is neither of the two
    // written forms.
    if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0) {
        setError(error, NSPropertyListWriteInvalidError, "property-list format not written");
        return std::nullopt;
    }
    std::string problem;
    if (format == NSPropertyListBinaryFormat_v1_0) {
        auto binary = BinaryPropertyList::write(plist, false, limits(), &problem);
        // On failure binary is empty, so the same return serves both outcomes.
        if (!binary) setError(error, NSPropertyListWriteInvalidError, problem);
        return binary;
    }
    // The limits and kinds of value are those of the binary form.
    if (!BinaryPropertyList::canWrite(plist, false, limits(), &problem)) {
        setError(error, NSPropertyListWriteInvalidError, problem);
        return std::nullopt;
    }

    // The XML form is written here, not by libplist: it holds text as C strings (a
    // NUL cuts it), rounds dates toward 2001 and drops the sign of -0.0.
    auto xml = XMLPropertyList::write(plist, &problem);
    if (!xml) setError(error, NSPropertyListWriteInvalidError, problem);
    return xml;
}

// Uses the same limits and error code as the binary branch of dataWithPropertyList, so both refuse
// a value for the same bounds.
std::optional<std::vector<Data>> NSPropertyListSerialization::binaryPiecesWithPropertyList(
    const Value& plist, NSError* error) {
    std::string problem;
    auto pieces = BinaryPropertyList::writePieces(plist, false, limits(), &problem);
    if (!pieces) setError(error, NSPropertyListWriteInvalidError, problem);
    return pieces;
}

bool NSPropertyListSerialization::propertyList(const Value& plist,
                                               NSPropertyListFormat isValidForFormat) {
    if (isValidForFormat != NSPropertyListXMLFormat_v1_0 &&
        isValidForFormat != NSPropertyListBinaryFormat_v1_0)
        return false;
    if (!BinaryPropertyList::canWrite(plist, false, limits())) return false;
    // The binary check is enough for the binary form. For XML the list is really written and then
    // thrown away, so asking costs about as much as writing; the null says that the reason is not
    // wanted.
    return isValidForFormat == NSPropertyListBinaryFormat_v1_0 ||
           XMLPropertyList::write(plist, nullptr).has_value();
}
