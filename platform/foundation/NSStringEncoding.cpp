// Text encodings. UTF-8, ASCII and Latin-1 are converted here directly; every other
// encoding goes through an ICU converter opened by the encoding's IANA name, with
// callbacks that stop at the first byte or character the encoding cannot carry, so a
// failed conversion is an answer (nullopt) and never a silent replacement.
#include "platform/foundation/NSStringEncoding.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/foundation/NSString.h"

namespace {

// One row of the lookup from charset name to encoding. Several names may share an encoding. The
// lookup lowercases only the name it is given and then compares exactly, so an entry written with
// a capital letter would never match. An encoding named here also needs a row in kConverters, or
// its name is recognised while its text still cannot be read or written.
struct EncodingName {
    const char* name;  // lower case
    CFStringEncoding encoding;
};

// IANA names and the aliases servers commonly send.
constexpr EncodingName kNames[] = {
    {"utf-8", kCFStringEncodingUTF8},
    {"utf8", kCFStringEncodingUTF8},
    {"us-ascii", kCFStringEncodingASCII},
    {"ascii", kCFStringEncodingASCII},
    {"ansi_x3.4-1968", kCFStringEncodingASCII},
    {"iso646-us", kCFStringEncodingASCII},
    {"iso-8859-1", kCFStringEncodingISOLatin1},
    {"iso_8859-1", kCFStringEncodingISOLatin1},
    {"iso8859-1", kCFStringEncodingISOLatin1},
    {"latin1", kCFStringEncodingISOLatin1},
    {"l1", kCFStringEncodingISOLatin1},
    {"cp819", kCFStringEncodingISOLatin1},
    {"iso-8859-2", kCFStringEncodingISOLatin2},
    {"iso_8859-2", kCFStringEncodingISOLatin2},
    {"latin2", kCFStringEncodingISOLatin2},
    {"iso-8859-5", kCFStringEncodingISOLatinCyrillic},
    {"iso-8859-7", kCFStringEncodingISOLatinGreek},
    {"iso-8859-9", kCFStringEncodingISOLatin5},
    {"iso-8859-15", kCFStringEncodingISOLatin9},
    {"latin-9", kCFStringEncodingISOLatin9},
    {"windows-1250", kCFStringEncodingWindowsLatin2},
    {"cp1250", kCFStringEncodingWindowsLatin2},
    {"windows-1251", kCFStringEncodingWindowsCyrillic},
    {"cp1251", kCFStringEncodingWindowsCyrillic},
    {"windows-1252", kCFStringEncodingWindowsLatin1},
    {"cp1252", kCFStringEncodingWindowsLatin1},
    {"windows-1253", kCFStringEncodingWindowsGreek},
    {"windows-1254", kCFStringEncodingWindowsLatin5},
    {"windows-1255", kCFStringEncodingWindowsHebrew},
    {"windows-1256", kCFStringEncodingWindowsArabic},
    {"macintosh", kCFStringEncodingMacRoman},
    {"x-mac-roman", kCFStringEncodingMacRoman},
    {"ibm437", kCFStringEncodingDOSLatinUS},
    {"cp437", kCFStringEncodingDOSLatinUS},
    {"shift_jis", kCFStringEncodingShiftJIS},
    {"shift-jis", kCFStringEncodingShiftJIS},
    {"sjis", kCFStringEncodingShiftJIS},
    {"x-sjis", kCFStringEncodingShiftJIS},
    {"windows-31j", kCFStringEncodingDOSJapanese},
    {"cp932", kCFStringEncodingDOSJapanese},
    {"euc-jp", kCFStringEncodingEUC_JP},
    {"iso-2022-jp", kCFStringEncodingISO_2022_JP},
    {"gb2312", kCFStringEncodingEUC_CN},
    {"euc-cn", kCFStringEncodingEUC_CN},
    {"gbk", kCFStringEncodingGBK_95},
    {"cp936", kCFStringEncodingGBK_95},
    {"windows-936", kCFStringEncodingGBK_95},
    {"gb18030", kCFStringEncodingGB_18030_2000},
    {"big5", kCFStringEncodingBig5},
    {"big5-hkscs", kCFStringEncodingBig5_HKSCS_1999},
    {"euc-kr", kCFStringEncodingEUC_KR},
    {"koi8-r", kCFStringEncodingKOI8_R},
    {"koi8-u", kCFStringEncodingKOI8_U},
    {"utf-16", kCFStringEncodingUnicode},
    {"utf-16be", kCFStringEncodingUTF16BE},
    {"utf-16le", kCFStringEncodingUTF16LE},
    {"utf-32", kCFStringEncodingUTF32},
    {"utf-32be", kCFStringEncodingUTF32BE},
    {"utf-32le", kCFStringEncodingUTF32LE},
};

// One row for each encoding that can be converted. Being in this table is what makes an encoding
// available: without a row, isEncodingAvailable is false and both conversion directions give
// nullopt.
struct Converter {
    CFStringEncoding encoding;
    // Each of these names is also in kNames with the same encoding, so a name given back can be
    // looked up again.
    const char* ianaName;  // the name given back by convertEncodingToIANACharSetName
    // The UTF-8 and ASCII rows never reach ICU, because both directions handle them directly. The
    // Latin-1 one is opened for encoding only.
    const char* icuName;   // what ICU opens
};

// NeXTSTEP Latin, Mac Symbol and non-lossy ASCII have numbers in kNSEncodings but no row here, so
// they can be renumbered but not converted. Because gb2312 shares GBK's converter, encoding to it
// can also produce GBK characters that strict GB2312 lacks.
constexpr Converter kConverters[] = {
    {kCFStringEncodingUTF8, "utf-8", "UTF-8"},
    {kCFStringEncodingASCII, "us-ascii", "US-ASCII"},
    {kCFStringEncodingISOLatin1, "iso-8859-1", "ISO-8859-1"},
    {kCFStringEncodingISOLatin2, "iso-8859-2", "ISO-8859-2"},
    {kCFStringEncodingISOLatinCyrillic, "iso-8859-5", "ISO-8859-5"},
    {kCFStringEncodingISOLatinGreek, "iso-8859-7", "ISO-8859-7"},
    {kCFStringEncodingISOLatin5, "iso-8859-9", "ISO-8859-9"},
    {kCFStringEncodingISOLatin9, "iso-8859-15", "ISO-8859-15"},
    {kCFStringEncodingWindowsLatin1, "windows-1252", "windows-1252"},
    {kCFStringEncodingWindowsLatin2, "windows-1250", "windows-1250"},
    {kCFStringEncodingWindowsCyrillic, "windows-1251", "windows-1251"},
    {kCFStringEncodingWindowsGreek, "windows-1253", "windows-1253"},
    {kCFStringEncodingWindowsLatin5, "windows-1254", "windows-1254"},
    {kCFStringEncodingWindowsHebrew, "windows-1255", "windows-1255"},
    {kCFStringEncodingWindowsArabic, "windows-1256", "windows-1256"},
    {kCFStringEncodingMacRoman, "macintosh", "macintosh"},
    {kCFStringEncodingDOSLatinUS, "cp437", "IBM437"},
    {kCFStringEncodingShiftJIS, "shift_jis", "Shift_JIS"},
    {kCFStringEncodingDOSJapanese, "cp932", "windows-31j"},
    {kCFStringEncodingEUC_JP, "euc-jp", "EUC-JP"},
    {kCFStringEncodingISO_2022_JP, "iso-2022-jp", "ISO-2022-JP"},
    // Text labelled gb2312 is read as GBK, its superset, as browsers read it.
    {kCFStringEncodingEUC_CN, "gb2312", "GBK"},
    {kCFStringEncodingGBK_95, "gbk", "GBK"},
    {kCFStringEncodingGB_18030_2000, "gb18030", "GB18030"},
    {kCFStringEncodingBig5, "big5", "Big5"},
    {kCFStringEncodingBig5_HKSCS_1999, "big5-hkscs", "Big5-HKSCS"},
    {kCFStringEncodingEUC_KR, "euc-kr", "EUC-KR"},
    {kCFStringEncodingKOI8_R, "koi8-r", "KOI8-R"},
    {kCFStringEncodingKOI8_U, "koi8-u", "KOI8-U"},
    {kCFStringEncodingUnicode, "utf-16", "UTF-16"},
    {kCFStringEncodingUTF16BE, "utf-16be", "UTF-16BE"},
    {kCFStringEncodingUTF16LE, "utf-16le", "UTF-16LE"},
    {kCFStringEncodingUTF32, "utf-32", "UTF-32"},
    {kCFStringEncodingUTF32BE, "utf-32be", "UTF-32BE"},
    {kCFStringEncodingUTF32LE, "utf-32le", "UTF-32LE"},
};

// The NSStringEncoding constants that are not 0x80000000 | CF.
constexpr std::array<std::pair<NSStringEncoding, CFStringEncoding>, 17> kNSEncodings = {{
    {NSASCIIStringEncoding, kCFStringEncodingASCII},
    {NSNEXTSTEPStringEncoding, kCFStringEncodingNextStepLatin},
    {NSJapaneseEUCStringEncoding, kCFStringEncodingEUC_JP},
    {NSUTF8StringEncoding, kCFStringEncodingUTF8},
    {NSISOLatin1StringEncoding, kCFStringEncodingISOLatin1},
    {NSSymbolStringEncoding, 0x0021},         // kCFStringEncodingMacSymbol
    {NSNonLossyASCIIStringEncoding, 0x0BFF},  // kCFStringEncodingNonLossyASCII
    {NSShiftJISStringEncoding, kCFStringEncodingDOSJapanese},
    {NSISOLatin2StringEncoding, kCFStringEncodingISOLatin2},
    {NSUnicodeStringEncoding, kCFStringEncodingUnicode},
    {NSWindowsCP1251StringEncoding, kCFStringEncodingWindowsCyrillic},
    {NSWindowsCP1252StringEncoding, kCFStringEncodingWindowsLatin1},
    {NSWindowsCP1253StringEncoding, kCFStringEncodingWindowsGreek},
    {NSWindowsCP1254StringEncoding, kCFStringEncodingWindowsLatin5},
    {NSWindowsCP1250StringEncoding, kCFStringEncodingWindowsLatin2},
    {NSISO2022JPStringEncoding, kCFStringEncodingISO_2022_JP},
    {NSMacOSRomanStringEncoding, kCFStringEncodingMacRoman},
}};

// Marks an NSStringEncoding that carries a CF number in its lower bits: UTF-16BE is 0x10000100 in
// CF and 0x90000100 here, which is NSUTF16BigEndianStringEncoding.
constexpr NSStringEncoding kNSOtherEncodingBit = 0x80000000u;

// The result points into the constant table, so callers never free it and may keep it.
// kCFStringEncodingInvalidId has no row and gives nullptr, which is how unknown encodings end up
// as nullopt further on.
const Converter* converterFor(CFStringEncoding encoding) {
    for (const Converter& c : kConverters)
        if (c.encoding == encoding) return &c;
    return nullptr;
}

// Lets ConverterPtr close the ICU converter on every early return of the functions below.
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first byte or character it cannot convert.
ConverterPtr openStrict(const char* icuName) {
    // ICU calls do nothing when the status they receive already holds a failure, so it has to
    // start at U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(icuName, &status));
    // Warnings do not count as failures here, so a converter that opens with one is still used.
    if (U_FAILURE(status)) return nullptr;
    // ICU's default callbacks put a substitute character in place of bad input and report success.
    // The stop callbacks leave the error in the status instead, and the nullopt results of
    // decodeWithICU and encodeWithICU rest on that. Both directions are set, since the same
    // function serves decoding and encoding.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    // One check covers both setters, because the second leaves an earlier failure in place. The
    // move is needed: the conditional would otherwise try to copy the unique_ptr.
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

// Goes from bytes to UTF-16 through ICU, then to UTF-8 through fromUTF16. Empty data gives an
// empty string, not nullopt.
std::optional<std::string> decodeWithICU(const Data& data, const char* icuName) {
    ConverterPtr converter = openStrict(icuName);
    if (!converter) return std::nullopt;
    const auto* source = reinterpret_cast<const char*>(data.bytes());
    const auto length = static_cast<int32_t>(data.length());
    if (data.length() > static_cast<size_t>(INT32_MAX / 2)) return std::nullopt;
    // Any of these encodings needs at most two UTF-16 units per byte.
    std::u16string units(data.length() * 2 + 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    // A single call is enough because the buffer is sized for the worst case beforehand, unlike
    // encodeWithICU, which measures first.
    const int32_t written =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(units.data()),
                      static_cast<int32_t>(units.size()), source, length, &status);
    // ucnv_toUChars treats the data as complete, so a multi-byte character cut off at the end
    // fails as well. Data arriving in pieces must be joined before it is decoded.
    if (U_FAILURE(status)) return std::nullopt;
    // The count leaves out ICU's terminating zero, so this drops both the zero and the unused
    // room.
    units.resize(static_cast<size_t>(written));
    return NSString::fromUTF16(units);
}

// Converts twice with one converter: first to learn the size, then to write. The text must already
// be valid UTF-8, which dataUsingEncoding checks; toUTF16 would otherwise turn malformed bytes
// into U+FFFD and hide the error.
std::optional<Data> encodeWithICU(std::string_view text, const char* icuName) {
    ConverterPtr converter = openStrict(icuName);
    if (!converter) return std::nullopt;
    const std::u16string units = NSString::toUTF16(text);
    // ICU counts in int32_t. This limit is 268435455 units, which leaves eight bytes for each unit
    // before a size passes INT32_MAX.
    if (units.size() > static_cast<size_t>(INT32_MAX / 8)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // With no room to write, ICU still runs the conversion and returns the length it needs. "中" in
    // GBK gives needed 2, a buffer of 3 and written 2.
    const int32_t needed =
        ucnv_fromUChars(converter.get(), nullptr, 0, reinterpret_cast<const UChar*>(units.data()),
                        static_cast<int32_t>(units.size()), &status);
    // The overflow error is the expected outcome of measuring. Any other failure, such as a
    // character the encoding lacks, ends here before anything is allocated. Empty text needs 0
    // bytes and passes without an overflow.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    // One more byte, so that ICU has room for its terminating zero.
    std::vector<uint8_t> bytes(static_cast<size_t>(needed) + 1);
    // The status still holds the overflow from measuring, and ICU would return at once if it were
    // passed on.
    status = U_ZERO_ERROR;
    // ucnv_fromUChars resets the converter before it starts, so encodings with shift states, such
    // as ISO-2022-JP, begin afresh after the measuring pass.
    const int32_t written = ucnv_fromUChars(
        converter.get(), reinterpret_cast<char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
        reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    bytes.resize(static_cast<size_t>(written));
    return Data(std::move(bytes));
}

// Returns a view into the caller's characters, valid only as long as they are. A name made up only
// of quotes and blanks becomes empty and matches no entry.
std::string_view trimmedName(std::string_view name) {
    // Quotes need not be paired: a name with only an opening quote is cleaned too. Line breaks are
    // not removed.
    auto isJunk = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
    while (!name.empty() && isJunk(name.front())) name.remove_prefix(1);
    while (!name.empty() && isJunk(name.back())) name.remove_suffix(1);
    return name;
}

}  // namespace

// Trims, lowercases, then scans kNames, so a quoted "Latin1" is looked up as latin1 and gives
// kCFStringEncodingISOLatin1.
CFStringEncoding CFString::convertIANACharSetNameToEncoding(std::string_view name) {
    const std::string lower = NSString::lowercaseString(trimmedName(name));
    for (const EncodingName& entry : kNames)
        if (lower == entry.name) return entry.encoding;
    return kCFStringEncodingInvalidId;
}

// Gives one fixed name per encoding, whichever alias it was found by: cp1252 comes back as
// windows-1252.
std::optional<std::string> CFString::convertEncodingToIANACharSetName(CFStringEncoding encoding) {
    const Converter* converter = converterFor(encoding);
    if (!converter) return std::nullopt;
    return std::string(converter->ianaName);
}

NSStringEncoding CFString::convertEncodingToNSStringEncoding(CFStringEncoding encoding) {
    // Without this test the invalid id would fall through to the last line and come back as
    // 0xffffffff, which looks like a real encoding.
    if (encoding == kCFStringEncodingInvalidId) return 0;
    // No CF number appears twice in the table, so the match is unambiguous.
    // NSShiftJISStringEncoding is paired with kCFStringEncodingDOSJapanese, so
    // kCFStringEncodingShiftJIS (0x0A01) finds no row and becomes 0x80000A01.
    for (const auto& [ns, cf] : kNSEncodings)
        if (cf == encoding) return ns;
    return kNSOtherEncodingBit | encoding;
}

CFStringEncoding CFString::convertNSStringEncodingToEncoding(NSStringEncoding encoding) {
    for (const auto& [ns, cf] : kNSEncodings)
        if (ns == encoding) return cf;
    // NSStringEncoding has 64 bits and CFStringEncoding 32, so larger values are refused rather
    // than cut down by the cast. The CF number is not checked against any table: a result other
    // than the invalid id may still have no converter. An input of 0 lacks the bit and gives the
    // invalid id.
    if ((encoding & kNSOtherEncodingBit) != 0 && encoding <= 0xffffffffu)
        return static_cast<CFStringEncoding>(encoding & ~kNSOtherEncodingBit);
    return kCFStringEncodingInvalidId;
}

bool CFString::isEncodingAvailable(CFStringEncoding encoding) {
    return converterFor(encoding) != nullptr;
}

// UTF-8, ASCII and Latin-1 are decoded here and the rest go to ICU. An encoding number that maps
// to nothing reaches the default case and ends as nullopt.
std::optional<std::string> NSString::initWithData(const Data& data, NSStringEncoding encoding) {
    const CFStringEncoding cf = CFString::convertNSStringEncodingToEncoding(encoding);
    switch (cf) {
        case kCFStringEncodingUTF8:
            // Valid bytes are copied as they are, so a UTF-8 byte-order mark stays in the text.
            if (!isValidUTF8(data.view())) return std::nullopt;
            return std::string(data.view());
        case kCFStringEncodingASCII:
            // ASCII bytes are already UTF-8, so a range check is all the conversion needs.
            if (std::any_of(data.begin(), data.end(), [](uint8_t b) { return b >= 0x80; }))
                return std::nullopt;
            return std::string(data.view());
        // Each Latin-1 byte is the code point of the same number, so this case cannot fail. No
        // byte needs more than two in UTF-8, hence the reserve.
        case kCFStringEncodingISOLatin1: {
            std::string text;
            text.reserve(data.length() * 2);
            for (uint8_t b : data.span()) {
                if (b < 0x80) {
                    text.push_back(static_cast<char>(b));
                } else {
                    // Splits the byte into its top two and low six bits: 0xE9 (é) becomes 0xC0 | 3
                    // = 0xC3, then 0x80 | 0x29 = 0xA9.
                    text.push_back(static_cast<char>(0xC0 | (b >> 6)));
                    text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
                }
            }
            return text;
        }
        default:
            break;
    }
    const Converter* converter = converterFor(cf);
    if (!converter) return std::nullopt;
    return decodeWithICU(data, converter->icuName);
}

std::optional<Data> NSString::dataUsingEncoding(std::string_view text, NSStringEncoding encoding) {
    // Checked before the encoding is looked at, so malformed text gives nullopt for every
    // encoding.
    if (!isValidUTF8(text)) return std::nullopt;
    const CFStringEncoding cf = CFString::convertNSStringEncodingToEncoding(encoding);
    switch (cf) {
        case kCFStringEncodingUTF8:
            return Data::fromString(text);
        case kCFStringEncodingASCII:
            // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII
            // without the cast.
            if (std::any_of(text.begin(), text.end(),
                            [](char c) { return static_cast<uint8_t>(c) >= 0x80; }))
                return std::nullopt;
            return Data::fromString(text);
        // Latin-1 comes through here too, because it can fail in this direction: "é" has a form in
        // it, "中" has none and gives nullopt.
        default:
            break;
    }
    const Converter* converter = converterFor(cf);
    if (!converter) return std::nullopt;
    return encodeWithICU(text, converter->icuName);
}
