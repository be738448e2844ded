/*
 * Tests code points against explicit members, Unicode properties looked up in ICU, or both. The
 * factories either add characters, kept in a bitset below 128 and in a std::set above, or just
 * switch on flags that matchesProperty() evaluates at lookup. characterIsMember() joins the two
 * answers and applies the inversion last, so an inverted set needs no list of its members.
 */
#include "platform/foundation/NSCharacterSet.h"

#include <unicode/uchar.h>

#include "platform/foundation/NSString.h"

namespace {

NSCharacterSet asciiSet(std::string_view extra) {
    NSCharacterSet set = NSCharacterSet::characterSetWithCharactersInString(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    set.addCharactersInString(extra);
    return set;
}

}  // namespace

NSCharacterSet NSCharacterSet::characterSetWithCharactersInString(std::string_view chars) {
    NSCharacterSet set;
    set.addCharactersInString(chars);
    return set;
}

NSCharacterSet NSCharacterSet::whitespaceCharacterSet() {
    NSCharacterSet set;
    set.properties_ = kWhitespace;
    return set;
}

NSCharacterSet NSCharacterSet::whitespaceAndNewlineCharacterSet() {
    NSCharacterSet set;
    set.properties_ = kWhitespace | kNewline;
    return set;
}

NSCharacterSet NSCharacterSet::newlineCharacterSet() {
    NSCharacterSet set;
    set.properties_ = kNewline;
    return set;
}

NSCharacterSet NSCharacterSet::decimalDigitCharacterSet() {
    NSCharacterSet set;
    set.properties_ = kDecimalDigit;
    return set;
}

NSCharacterSet NSCharacterSet::letterCharacterSet() {
    NSCharacterSet set;
    // Marks are included so that both code points of "e" followed by the combining accent U+0301
    // are members.
    set.properties_ = kLetter | kMark;
    return set;
}

NSCharacterSet NSCharacterSet::alphanumericCharacterSet() {
    NSCharacterSet set;
    set.properties_ = kLetter | kMark | kDecimalDigit;
    return set;
}

// None of the URL sets holds "%" or "#". This one allows "?" and ";", which the path set leaves
// out.
NSCharacterSet NSCharacterSet::URLQueryAllowedCharacterSet() {
    return asciiSet("!$&'()*+,-./:;=?@_~");
}
NSCharacterSet NSCharacterSet::URLPathAllowedCharacterSet() {
    return asciiSet("!$&'()*+,-./:=@_~");
}
NSCharacterSet NSCharacterSet::URLHostAllowedCharacterSet() {
    return asciiSet("!$&'()*+,-.:;=[]_~");
}
NSCharacterSet NSCharacterSet::URLFragmentAllowedCharacterSet() {
    return asciiSet("!$&'()*+,-./:;=?@_~");
}
NSCharacterSet NSCharacterSet::URLUserAllowedCharacterSet() { return asciiSet("!$&'()*+,-.;=_~"); }
NSCharacterSet NSCharacterSet::URLPasswordAllowedCharacterSet() {
    return asciiSet("!$&'()*+,-.;=_~");
}

bool NSCharacterSet::matchesProperty(char32_t c) const {
    // Exclusions win over properties: a white-space set with the space removed still matches a
    // tab.
    if (!properties_ || excluded_.count(c)) return false;
    const auto cp = static_cast<UChar32>(c);
    // The line and paragraph separators U+2028 and U+2029 are listed here because ICU does not
    // class them as space separators; the no-break space U+00A0 is one, and so counts as white
    // space below.
    if ((properties_ & kNewline) && (c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D ||
                                     c == 0x85 || c == 0x2028 || c == 0x2029))
        return true;
    if ((properties_ & kWhitespace) &&
        (c == ' ' || c == '\t' || u_charType(cp) == U_SPACE_SEPARATOR))
        return true;
    if ((properties_ & kDecimalDigit) && u_charType(cp) == U_DECIMAL_DIGIT_NUMBER) return true;
    if ((properties_ & kLetter) && u_isalpha(cp)) return true;
    if ((properties_ & kMark) && (U_GET_GC_MASK(cp) & U_GC_M_MASK)) return true;
    return false;
}

bool NSCharacterSet::characterIsMember(char32_t c) const {
    bool member;
    // ascii_ has 128 bits, so indexing it needs this check.
    if (c < 128) {
        member = ascii_[c] || matchesProperty(c);
    } else {
        member = extra_.count(c) || matchesProperty(c);
    }
    return member != inverted_;
}

NSCharacterSet NSCharacterSet::invertedSet() const {
    NSCharacterSet set = *this;
    set.inverted_ = !inverted_;
    return set;
}

void NSCharacterSet::addCharactersInString(std::string_view chars) {
    for (char32_t c : NSString::toUTF32(chars)) {
        // Undoes an earlier removal, so that a property can match the character again.
        excluded_.erase(c);
        if (c < 128) {
            ascii_.set(c);
        } else {
            extra_.insert(c);
        }
    }
}

void NSCharacterSet::removeCharactersInString(std::string_view chars) {
    for (char32_t c : NSString::toUTF32(chars)) {
        if (c < 128) {
            ascii_.reset(c);
        } else {
            extra_.erase(c);
        }
        // A property has no member list to erase from, so the removal is remembered for
        // matchesProperty().
        excluded_.insert(c);
    }
}
