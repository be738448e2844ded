// The decoder's own scanner. It reads tokens one by one and parses containers by
// recursion, with a three-bit state per open container:
//   kValue (a value, or in an object a key, may come), kComma, kClose.
// A container starts at kValue|kClose, is at kComma|kClose after a member and at
// kValue after a comma; a token the state does not allow ends the parse with the error
// for that token. Members of open containers wait on one stack (an object pushes key
// then value) and become a VZSDKJNArray or VZSDKJNDictionary at the closing bracket.
//  (1) Only the first error of a parse is kept; later ones are dropped, so the most
//      specific text wins over "Reached the end of the buffer." and "Unable to parse".
//  (2) at_ is the index of the next byte to read; line_ counts line breaks passed
//      (CR LF is one) from 1. An error reports at_ unless the check names a byte.
//  (3) Reaching the end inside a container records nothing there: the document level
//      then reports the end of the buffer.
//  (4) Nesting deeper than kVZSDKJNMaxDepth is refused at its opening bracket, so the
//      recursion stays bounded whatever the input.
#include <locale.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/foundation/NSString.h"
#include "sdk/vozo/json/VZSDKJNError.h"
#include "sdk/vozo/json/VZSDKJSONDecoder.h"
#include "sdk/vozo/json/detail/VZSDKJNFrameBuffer.h"
#include "sdk/vozo/json/detail/VZSDKJNMaker.h"
#include "sdk/vozo/json/detail/VZSDKJNReaders.h"
#include "sdk/vozo/json/detail/VZSDKJNTokenCache.h"
#include "sdk/vozo/json/detail/VZSDKJNUnicode.h"

namespace vzsdkjn {

// Shared by nextToken(), for a byte that can start no token, and literal(), for a word that begins
// like true, false or null but is not one.
constexpr const char* kUnexpectedTokenText =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', "
    "'NUMBER'.";
constexpr const char* kInvalidStringText = "Invalid string.";

// The "C" locale, so that reading a double never depends on the process's locale.
locale_t scannerNumberLocale() {
    // A function-local static: the locale is made once, on first use, even if several threads
    // arrive together, and is kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Reads one document and is then spent: position, line, depth and error start fresh only in the
// constructor, so each parse makes its own Scanner. The input is not copied, so the bytes must
// outlive it.
class Scanner {
public:
    // The bytes are viewed as unsigned so that comparisons such as c < 0x20 and c >= 0x80 mean the
    // same on platforms where char is signed.
    Scanner(const char* bytes, size_t length, uint64_t options, bool mutableContainers,
            TokenCache& cache)
        : p_(reinterpret_cast<const uint8_t*>(bytes)),
          n_(length),
          options_(options),
          mutable_(mutableContainers),
          cache_(cache) {}

    VZSDKJNObject document();
    std::optional<NSError>& error() { return error_; }

private:
    // The order matters: isValue() takes everything from String on as a value, so a new token that
    // is not a value must go before String.
    enum class Token : uint8_t {
        None,    // the input ended
        Failed,  // the token was malformed; its error is recorded
        ObjectBegin,
        ObjectEnd,
        ArrayBegin,
        ArrayEnd,
        Comma,
        Colon,
        String,
        Number,
        True,
        False,
        Null,
    };
    // Bits, so that a state can allow several things at once: kValue | kClose is 5, kComma |
    // kClose is 6.
    static constexpr unsigned kValue = 1, kComma = 2, kClose = 4;

    static bool isValue(Token t) {
        return t >= Token::String || t == Token::ArrayBegin || t == Token::ObjectBegin;
    }

    // The line recorded is line_ at the moment of the call, whatever index is passed, so callers
    // must not skip further line breaks before reporting.
    void fail(const std::string& text, size_t index) {
        if (!error_) error_ = makeParseError(text, index, line_);
    }

    // Length of the line break at index i, or 0.
    size_t lineBreakAt(size_t i) const;
    void skipWhitespace();
    Token nextToken();
    Token literal(const char* word, size_t length, Token token);
    Token number();
    Token string();
    Token decodeString(size_t i);
    // Reads the four hex digits of the \u escape at i into cp.
    bool hexEscape(size_t i, char32_t& cp);
    // The three bytes are U+FFFD in UTF-8.
    void appendReplacement() { text_.append("\xEF\xBF\xBD", 3); }

    // A nil result means that parsing failed; JSON null comes back as a null object, which is not
    // nil.
    VZSDKJNObject valueFor(Token t);
    VZSDKJNObject container(Token open);
    bool arrayMembers();
    bool objectMembers();
    void expected(unsigned state, const char* valueItem, const char* closeItem);

    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
    uint64_t line_ = 1;
    const uint64_t options_;
    const bool mutable_;
    TokenCache& cache_;
    size_t depth_ = 0;

    // Set by nextToken() after the white space. number() cuts its text from here and expected()
    // quotes the token from here.
    size_t tokenStart_ = 0;     // raw span of the current token: [tokenStart_, at_)
    // Holds one token only: the next string or number overwrites it, so a value must be moved out
    // before another token is read.
    VZSDKJNObject tokenValue_;  // its string or number
    std::optional<NSError> error_;
    // Both buffers belong to the scanner and are reused from token to token, so once they have
    // grown to the heap they keep that room. text_ is cleared before each use; pending_ is cut
    // back by container().
    FrameBuffer<char, 2048> text_;              // decoded string bytes, number text
    FrameBuffer<VZSDKJNObject, 1024> pending_;  // members of the open containers
};

// Empty input skips the token step and falls to the end-of-buffer error. A top-level scalar such
// as "5 " is read as a number and then refused, while "5" alone already fails in number(), and
// that first error stands.
VZSDKJNObject Scanner::document() {
    VZSDKJNObject root;
    if (at_ < n_) {
        const Token t = nextToken();
        if (t == Token::ArrayBegin || t == Token::ObjectBegin)
            root = container(t);
        else if (t != Token::None && t != Token::Failed)
            fail("Expected either '[' or '{'.", at_);
    }
    // The order of these two calls counts, because fail() keeps the first error. For "[1," the
    // array stops at the end without recording anything, so the end-of-buffer error is made here
    // with index 3; the general text remains only if nothing else was recorded.
    if (!root) {
        if (at_ >= n_) fail("Reached the end of the buffer.", at_);
        fail("Unable to parse VZSDKJSON.", at_);
        return {};
    }
    // skipWhitespace() also passes comments when they are allowed, so a comment after the root
    // does not count as trailing text.
    if (!(options_ & VZSDKJNParseOptionAllowTrailingText)) {
        skipWhitespace();
        if (at_ < n_) {
            fail(
                "A valid VZSDKJSON object was parsed but there were additional non-white-space "
                "characters "
                "remaining.",
                at_);
            return {};
        }
    }
    return root;
}

// Needs i < n_; the bytes after i are checked here. The width lets callers pass CR LF in one step
// and count one line for it.
size_t Scanner::lineBreakAt(size_t i) const {
    const uint8_t c = p_[i];
    if (c == '\n') return 1;
    if (c == '\r') return i + 1 < n_ && p_[i + 1] == '\n' ? 2 : 1;
    // In UTF-8, U+0085 is C2 85, and U+2028 and U+2029 are E2 80 A8 and E2 80 A9. Without the
    // option these bytes are not white space and nextToken() refuses them between tokens.
    if (options_ & VZSDKJNParseOptionUnicodeLineBreaks) {
        if (c == 0xC2 && i + 1 < n_ && p_[i + 1] == 0x85) return 2;
        if (c == 0xE2 && i + 2 < n_ && p_[i + 1] == 0x80 &&
            (p_[i + 2] == 0xA8 || p_[i + 2] == 0xA9))
            return 3;
    }
    return 0;
}

// Stops at the first byte that is neither white space nor part of an allowed comment, or at the
// end. A lone "/" is left in place, so nextToken() reports it as an unexpected token.
void Scanner::skipWhitespace() {
    while (at_ < n_) {
        const uint8_t c = p_[at_];
        if (c == ' ' || c == '\t') {
            ++at_;
        } else if (const size_t k = lineBreakAt(at_)) {
            at_ += k;
            ++line_;
        } else if (c == '/' && (options_ & VZSDKJNParseOptionAllowComments) && at_ + 1 < n_ &&
                   (p_[at_ + 1] == '/' || p_[at_ + 1] == '*')) {
            const bool block = p_[at_ + 1] == '*';
            at_ += 2;
            while (at_ < n_) {
                if (block && p_[at_] == '*' && at_ + 1 < n_ && p_[at_ + 1] == '/') {
                    at_ += 2;
                    break;
                }
                // Breaks inside a block comment still count, which keeps the line of later errors
                // right. A line comment ends once its break has been passed, so that break is
                // counted here and not again by the outer loop.
                if (const size_t breakWidth = lineBreakAt(at_)) {
                    at_ += breakWidth;
                    ++line_;
                    if (!block) break;
                } else {
                    ++at_;
                }
            }
        } else {
            return;
        }
    }
}

// A bracket, comma or colon is passed before returning, so a caller that finds it misplaced
// reports the index just after it. An unknown byte is not passed, and its own index is reported.
Scanner::Token Scanner::nextToken() {
    skipWhitespace();
    tokenStart_ = at_;
    if (at_ >= n_) return Token::None;
    switch (p_[at_]) {
        case '{':
            ++at_;
            return Token::ObjectBegin;
        case '}':
            ++at_;
            return Token::ObjectEnd;
        case '[':
            ++at_;
            return Token::ArrayBegin;
        case ']':
            ++at_;
            return Token::ArrayEnd;
        case ',':
            ++at_;
            return Token::Comma;
        case ':':
            ++at_;
            return Token::Colon;
        case '"':
            return string();
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return number();
        case 't':
            return literal("true", 4, Token::True);
        case 'f':
            return literal("false", 5, Token::False);
        case 'n':
            return literal("null", 4, Token::Null);
        default:
            fail(kUnexpectedTokenText, at_);
            return Token::Failed;
    }
}

// A literal must be followed by at least one byte: one that ends the input is no token.
Scanner::Token Scanner::literal(const char* word, size_t length, Token token) {
    // The length test comes first, so memcmp stays inside the input. at_ is below n_ here, so the
    // subtraction cannot wrap. Only the word is matched: in "truex" the token is true, and x fails
    // as the next token.
    if (n_ - at_ > length && std::memcmp(p_ + at_, word, length) == 0) {
        at_ += length;
        return token;
    }
    fail(kUnexpectedTokenText, at_);
    return Token::Failed;
}

// The number grammar as a machine of nine states, one byte at a time: 1 start, 2 after
// "-", 3 after a leading "0", 4 integer digits, 5 after ".", 6 fraction digits, 7 after
// the exponent mark, 8 after its sign, 9 exponent digits. A number must end before the
// input does. "01" is the number 0 followed by the number 1.
Scanner::Token Scanner::number() {
    // "-12.5e3," runs through the states 1, 2, 4, 4, 5, 6, 7, 9 and ends at the comma, which is
    // left for the next token. In "1.," state 5 demands a digit, so the error names the comma.
    size_t i = at_;
    bool negative = false, floating = false;
    int state = 1;
    for (bool done = false; !done;) {
        if (i >= n_) {
            at_ = n_;
            fail("Invalid number.", n_);
            return Token::Failed;
        }
        const uint8_t c = p_[i];
        const bool digit = c >= '0' && c <= '9';
        const bool exponent = c == 'e' || c == 'E';
        int next = 0;  // 0: invalid; -1: the number ends before c
        switch (state) {
            case 1:
                negative = c == '-';
                // Anything but "-" and "0" counts as a digit from 1 to 9 here, which holds because
                // nextToken() calls number() only on "-" or a digit.
                next = negative ? 2 : c == '0' ? 3 : 4;
                break;
            case 2:
                next = c == '0' ? 3 : digit ? 4 : 0;
                break;
            case 3:
                next = c == '.' ? 5 : exponent ? 7 : -1;
                break;
            case 4:
                next = digit ? 4 : c == '.' ? 5 : exponent ? 7 : -1;
                break;
            case 5:
                next = digit ? 6 : 0;
                break;
            case 6:
                next = digit ? 6 : exponent ? 7 : -1;
                break;
            case 7:
                next = (c == '+' || c == '-') ? 8 : digit ? 9 : 0;
                break;
            case 8:
                next = digit ? 9 : 0;
                break;
            case 9:
                next = digit ? 9 : -1;
                break;
        }
        if (next == 0) {
            at_ = i;
            fail("Invalid number.", i);
            return Token::Failed;
        }
        if (next == -1) {
            done = true;
        } else {
            // A point or an exponent mark makes the token a double even when its value is whole:
            // 1e2 becomes the double 100, not an integer.
            if (next == 5 || next == 7) floating = true;
            state = next;
            ++i;
        }
    }
    at_ = i;
    const size_t length = i - tokenStart_;
    text_.clear();
    text_.append(reinterpret_cast<const char*>(p_ + tokenStart_), length);
    // The C conversion functions and the %s formats below need a terminated string, which the
    // input does not give. length leaves the terminator out.
    text_.push('\0');
    // Taken only after the last push, since growing text_ moves its contents and would leave an
    // earlier pointer dangling.
    const char* text = text_.data();
    char* end = nullptr;
    // The conversion functions set errno on a range error but do not clear it on success, so an
    // old ERANGE would otherwise refuse a good number.
    errno = 0;
    // A signed integer has no negative zero, so the sign would be lost. This returns before the
    // check on end, which is still null at this point.
    if (!floating && length == 2 && negative &&
        text[1] == '0') {  // "-0": the one integer token read as a double
        tokenValue_ = VZSDKJNObject::numberWithDouble(-0.0);
        return Token::Number;
    }
    if (!floating && negative) {
        // -9223372036854775808 is the lowest value that passes. One lower, strtoll sets ERANGE and
        // returns that minimum, which is why v can be printed as the limit.
        const long long v = std::strtoll(text, &end, 10);
        if (errno == ERANGE) {
            fail(NSString::format(
                     "The value '%s' exceeded the minimum value that could be represented: %lld.",
                     text, v),
                 at_);
            return Token::Failed;
        }
        tokenValue_ = VZSDKJNObject::numberWithLongLong(v);
    } else if (!floating) {
        // On overflow strtoull returns its maximum, which the error prints as the limit. In range,
        // 9223372036854775807 is kept as signed and 9223372036854775808 as unsigned.
        const unsigned long long v = std::strtoull(text, &end, 10);
        if (errno == ERANGE) {
            fail(NSString::format(
                     "The value '%s' exceeded the maximum value that could be represented: %llu.",
                     text, v),
                 at_);
            return Token::Failed;
        }
        tokenValue_ = v <= static_cast<unsigned long long>(INT64_MAX)
                          ? VZSDKJNObject::numberWithLongLong(static_cast<int64_t>(v))
                          : VZSDKJNObject::numberWithUnsignedLongLong(v);
    } else {
        const double v = strtod_l(text, &end, scannerNumberLocale());
        // 1e400 comes back as infinity and is called an overflow; 1e-400 comes back as zero and is
        // called an underflow. Neither is rounded quietly into the tree.
        if (errno == ERANGE) {
            // The C library reports a subnormal result as out of range too; it is an
            // underflow all the same.
            const char* why = std::fabs(v) < DBL_MIN ? "underflow" : "overflow";
            fail(NSString::format(
                     "The value '%s' could not be represented as a 'double' due to %s.", text, why),
                 at_);
            return Token::Failed;
        }
        tokenValue_ = VZSDKJNObject::numberWithDouble(v);
    }
    // Compares where the conversion stopped with where the state machine did, so the two must
    // agree on the whole token before its value is used.
    if (end != text + length) {
        fail("The conversion function did not consume all of the number tokens characters.", at_);
        return Token::Failed;
    }
    return Token::Number;
}

// Strings of printable ASCII without escapes are made straight from the input; the
// rest are decoded into text_.
Scanner::Token Scanner::string() {
    // Looks for the closing quote from the byte after the opening one. What it finds before an
    // escape or a non-ASCII byte needs no decoding.
    const size_t first = at_ + 1;
    for (size_t i = first; i < n_; ++i) {
        const uint8_t c = p_[i];
        if (c == '"') {
            tokenValue_ = cache_.string(reinterpret_cast<const char*>(p_ + first), i - first);
            at_ = i + 1;
            return Token::String;
        }
        // A control byte, like a missing closing quote, leads to the code after the loop:
        // decodeString() rereads the string from its start, meets the same place and reports it,
        // so string errors are made in one place.
        if (c < 0x20) break;
        if (c == '\\' || c >= 0x80) {
            // The bytes before i are plain, so they are copied as they are and decoding resumes at
            // i. For "ab\n" written with an escape, text_ starts as ab and i stands on the
            // backslash.
            text_.clear();
            text_.append(reinterpret_cast<const char*>(p_ + first), i - first);
            return decodeString(i);
        }
    }
    text_.clear();
    return decodeString(first);
}

// Expects text_ to hold the decoded form of everything before i. It moves at_ only when it ends,
// either past the closing quote or to the byte of the error.
Scanner::Token Scanner::decodeString(size_t i) {
    // This option covers illegal UTF-8, illegal code points and unpaired surrogates. Control
    // bytes, unknown escapes, bad hex digits and a string cut off by the end of the input stay
    // errors with it.
    const bool replace = options_ & VZSDKJNParseOptionReplaceInvalidUnicode;
    auto stop = [this](const std::string& text, size_t index) {
        at_ = index;
        fail(text, index);
        return Token::Failed;
    };
    for (;;) {
        if (i >= n_) return stop(kInvalidStringText, n_);
        const uint8_t c = p_[i];
        if (c == '"') {
            tokenValue_ = cache_.string(text_.data(), text_.size());
            at_ = i + 1;
            return Token::String;
        }
        if (c < 0x20)
            return stop(NSString::format("Invalid character < 0x20 found in string: 0x%2.2x.", c),
                        i);
        if (c >= 0x80) {
            UTF8Sequence s = readUTF8(p_ + i, n_ - i);
            if (s.status == UTF8Sequence::Truncated)
                return stop("End of buffer reached while parsing UTF8 in \"\" string.", n_);
            // readUTF8() judges the form of the sequence; a well-formed noncharacter such as
            // U+FFFE is turned into an illegal one here, so that both are refused or replaced
            // alike.
            if (s.status == UTF8Sequence::Valid && isNoncharacter(s.codePoint))
                s.status = UTF8Sequence::Illegal;
            if (s.status == UTF8Sequence::Illegal) {
                if (!replace) return stop("Illegal UTF8 sequence found in \"\" string.", i);
                appendReplacement();
            } else {
                text_.append(reinterpret_cast<const char*>(p_ + i), s.length);
            }
            // Used for replaced sequences too, so readUTF8() must give a length above 0 for an
            // illegal sequence, or the loop would not move on.
            i += s.length;
            continue;
        }
        if (c != '\\') {
            text_.push(static_cast<char>(c));
            ++i;
            continue;
        }
        if (i + 1 >= n_) return stop(kInvalidStringText, n_);
        char simple = 0;
        switch (p_[i + 1]) {
            case '"':
                simple = '"';
                break;
            case '\\':
                simple = '\\';
                break;
            case '/':
                simple = '/';
                break;
            case 'b':
                simple = '\b';
                break;
            case 'f':
                simple = '\f';
                break;
            case 'n':
                simple = '\n';
                break;
            case 'r':
                simple = '\r';
                break;
            case 't':
                simple = '\t';
                break;
            case 'u':
                break;
            default:
                return stop("Invalid escape sequence found in \"\" string.", i);
        }
        if (simple) {
            text_.push(simple);
            i += 2;
            continue;
        }
        // i moves past one or two escapes below; an illegal one is reported at the backslash of
        // the first.
        const size_t escape = i;
        char32_t cp;
        if (!hexEscape(i, cp)) return Token::Failed;
        i += 6;
        bool legal = true;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 < n_ && p_[i] == '\\' && p_[i + 1] == 'u') {
                char32_t low;
                if (!hexEscape(i, low)) return Token::Failed;
                i += 6;
                if (low >= 0xDC00 && low <= 0xDFFF)
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                else
                    legal = false;  // the pair is one illegal sequence
            } else {
                // Here only the first escape has been passed. With replacement the loop goes on at
                // i and reads what follows as ordinary string content; without it, the error names
                // the byte just after the escape.
                if (!replace)
                    return stop(
                        "Required a second \\u Unicode escape sequence following a surrogate \\u "
                        "Unicode "
                        "escape sequence.",
                        i);
                appendReplacement();
                continue;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            legal = false;
        }
        if (cp == 0 || isNoncharacter(cp)) legal = false;
        if (!legal) {
            if (!replace) return stop("Illegal \\u Unicode escape sequence.", escape);
            appendReplacement();
            continue;
        }
        // Four bytes hold the longest UTF-8 sequence. writeUTF8() fills the array and gives its
        // length before append() starts to copy.
        char utf8[4];
        text_.append(utf8, writeUTF8(utf8, cp));
    }
}

// i is the index of the backslash, so the digits are at i + 2 to i + 5. The caller steps over the
// six bytes itself. On failure the error and at_ are already set, so the caller only returns
// Failed.
bool Scanner::hexEscape(size_t i, char32_t& cp) {
    cp = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        if (k >= n_) {
            at_ = n_;
            fail(kInvalidStringText, n_);
            return false;
        }
        const uint8_t c = p_[k];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else {
            at_ = k;
            fail(NSString::format("Unexpected character found in \\u Unicode escape sequence.  "
                                  "Found '%c', expected "
                                  "[0-9a-fA-F].",
                                  c),
                 k);
            return false;
        }
        // Each digit shifts the earlier ones up by four bits: for 00e9, cp goes 0, 0, 0xE, 0xE9.
        cp = (cp << 4) | static_cast<char32_t>(digit);
    }
    return true;
}

// Called only for tokens that isValue() accepts, so the default case is an opening bracket.
// Together with container() and the two member functions it forms the recursion.
VZSDKJNObject Scanner::valueFor(Token t) {
    switch (t) {
        case Token::String:
        case Token::Number:
            return std::move(tokenValue_);
        case Token::True:
            return VZSDKJNObject::numberWithBool(true);
        case Token::False:
            return VZSDKJNObject::numberWithBool(false);
        case Token::Null:
            return VZSDKJNObject::null();
        default:
            return container(t);
    }
}

// The opening bracket has already been read. Returns nil if the members were malformed, cut off or
// too many; otherwise the finished container.
VZSDKJNObject Scanner::container(Token open) {
    if (depth_ >= kVZSDKJNMaxDepth) {
        fail(kVZSDKJNNestingTooDeepText, at_);
        return {};
    }
    ++depth_;
    // Entries below base belong to the enclosing containers. In "[1,[2,3]]" the inner array starts
    // with base 1, leaves 2 and 3 above it, takes them and cuts the stack back to 1; the outer one
    // then pushes the inner array as its second member.
    const size_t base = pending_.size();
    const bool array = open == Token::ArrayBegin;
    const bool closed = array ? arrayMembers() : objectMembers();
    --depth_;
    VZSDKJNObject made;
    if (closed && array) {
        VZSDKJNObject* slots;
        // The count is exactly the number of entries above base, so the loop fills every slot, as
        // Maker::array() requires.
        made = Maker::array(pending_.size() - base, mutable_, slots);
        for (size_t i = base; i < pending_.size(); ++i) *slots++ = std::move(pending_[i]);
    } else if (closed) {
        // Each member takes two entries, key and value. Repeated keys are counted too, so the
        // capacity asked for is enough even if all the keys differ.
        const size_t members = (pending_.size() - base) / 2;
        if (const auto capacity = VZSDKJNDictionary::capacityForCount(members)) {
            VZSDKJNDictionary* dictionary;
            made = Maker::dictionary(*capacity, mutable_, dictionary);
            for (size_t i = base; i < pending_.size(); i += 2) {
                // Read into a variable first: the key is moved in the call below, and C++ does not
                // fix the order in which arguments are evaluated.
                const uint64_t hash = Maker::stringOf(pending_[i])->hash();
                Maker::add(*dictionary, std::move(pending_[i]), hash, std::move(pending_[i + 1]));
            }
        } else {
            fail("An object has more members than a dictionary can hold.", at_);
        }
    }
    // Needed after a failure as well: it drops the members gathered so far, so the enclosing
    // container's entries end at base again.
    pending_.truncate(base);
    return made;
}

// The starting state accepts "]" at once, which allows "[]"; after a comma only a value may come,
// so "[1,]" fails at the bracket.
bool Scanner::arrayMembers() {
    unsigned state = kValue | kClose;
    for (;;) {
        const Token t = nextToken();
        if (t == Token::None || t == Token::Failed) return false;
        if (isValue(t)) {
            // Checked before valueFor(), so a misplaced "[" or "{" is refused without parsing its
            // contents. In "[1 2]" the error is at index 4, just past the 2; "[01]" fails in the
            // same way.
            if (!(state & kValue)) {
                fail("Unexpected value.", at_);
                return false;
            }
            VZSDKJNObject value = valueFor(t);
            // The cause is already recorded by the nested container, so nothing is added here.
            if (!value) return false;
            pending_.push(std::move(value));
            state = kComma | kClose;
        } else if (t == Token::Comma) {
            if (!(state & kComma)) {
                fail("Unexpected ','.", at_);
                return false;
            }
            state = kValue;
        } else if (t == Token::ArrayEnd) {
            if (!(state & kClose)) {
                fail("Unexpected ']'.", at_);
                return false;
            }
            return true;
        } else {
            expected(state, "a value", "a ']'");
            return false;
        }
    }
}

// state covers only the places between members. Once a key is read, the colon and the value are
// fetched in the same pass, so state changes again only when the member is complete.
bool Scanner::objectMembers() {
    unsigned state = kValue | kClose;
    for (;;) {
        Token t = nextToken();
        if (t == Token::None || t == Token::Failed) return false;
        if (t == Token::ObjectEnd) {
            if (!(state & kClose)) {
                fail("Unexpected '}'.", at_);
                return false;
            }
            return true;
        }
        if (t == Token::Comma) {
            if (!(state & kComma)) {
                fail("Unexpected ','.", at_);
                return false;
            }
            state = kValue;
            continue;
        }
        if (t != Token::String) {
            expected(state, "a \"STRING\"", "a '}'");
            return false;
        }
        if (!(state & kValue)) {
            fail("Unexpected string.", at_);
            return false;
        }
        // Must come before the next token is read: in {"a":"b"} the value's string would overwrite
        // the key in tokenValue_.
        VZSDKJNObject key = std::move(tokenValue_);
        t = nextToken();
        if (t == Token::None || t == Token::Failed) return false;
        if (t != Token::Colon) {
            fail("Expected ':'.", at_);
            return false;
        }
        t = nextToken();
        if (t == Token::None || t == Token::Failed) return false;
        if (!isValue(t)) {
            expected(state, "a value", "a '}'");
            return false;
        }
        VZSDKJNObject value = valueFor(t);
        if (!value) return false;
        // Pushed only when the value is complete, so the entries above this object's base are
        // whole pairs with the key first, as container() reads them.
        pending_.push(std::move(key));
        pending_.push(std::move(value));
        state = kComma | kClose;
    }
}

// "Expected <items>, not '<token>'", the items being those the state allows, in the
// order value, comma, closing bracket. The three-item form has no closing quote.
void Scanner::expected(unsigned state, const char* valueItem, const char* closeItem) {
    const char* items[3];
    int count = 0;
    if (state & kValue) items[count++] = valueItem;
    if (state & kComma) items[count++] = "a comma";
    if (state & kClose) items[count++] = closeItem;
    // Width and precision both take this length. The precision is what stops %s at the token's
    // end, since the input has no terminator there.
    const int length = static_cast<int>(at_ - tokenStart_);
    const char* raw = reinterpret_cast<const char*>(p_ + tokenStart_);
    switch (count) {
        case 1:
            fail(NSString::format("Expected %s, not '%*.*s'", items[0], length, length, raw), at_);
            break;
        case 2:
            fail(NSString::format("Expected %s or %s, not '%*.*s'", items[0], items[1], length,
                                  length, raw),
                 at_);
            break;
        default:
            fail(NSString::format("Expected %s, %s, or %s, not '%*.*s", items[0], items[1],
                                  items[2], length, length, raw),
                 at_);
    }
}

// *error is written only when the root is nil, so after a success it keeps what the caller had in
// it. The scanner is discarded afterwards, so its error can be moved out.
VZSDKJNObject scanDocument(const char* bytes, size_t length, uint64_t options,
                           bool mutableContainers, TokenCache& cache, NSError* error) {
    Scanner scanner(bytes, length, options, mutableContainers, cache);
    VZSDKJNObject root = scanner.document();
    if (!root && error && scanner.error()) *error = std::move(*scanner.error());
    return root;
}

}  // namespace vzsdkjn
