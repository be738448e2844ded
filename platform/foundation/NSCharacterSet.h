#pragma once

#include <bitset>
#include <cstdint>
#include <set>
#include <string_view>

// A set of Unicode code points, as the platform's NSCharacterSet: explicit members,
// plus, for the predefined sets, a Unicode property (white space, letters...). A
// plain value.
class NSCharacterSet {
public:
    NSCharacterSet() = default;

    static NSCharacterSet characterSetWithCharactersInString(std::string_view chars);
    static NSCharacterSet whitespaceCharacterSet();
    static NSCharacterSet whitespaceAndNewlineCharacterSet();
    static NSCharacterSet newlineCharacterSet();
    static NSCharacterSet decimalDigitCharacterSet();
    static NSCharacterSet letterCharacterSet();
    static NSCharacterSet alphanumericCharacterSet();
    // The URL component sets: ASCII only, as the platform defines them.
    static NSCharacterSet URLQueryAllowedCharacterSet();
    static NSCharacterSet URLPathAllowedCharacterSet();
    static NSCharacterSet URLHostAllowedCharacterSet();
    static NSCharacterSet URLFragmentAllowedCharacterSet();
    static NSCharacterSet URLUserAllowedCharacterSet();
    static NSCharacterSet URLPasswordAllowedCharacterSet();

    bool characterIsMember(char32_t c) const;
    NSCharacterSet invertedSet() const;
    void addCharactersInString(std::string_view chars);
    void removeCharactersInString(std::string_view chars);

private:
    enum Property : uint8_t {
        kWhitespace = 1,
        kNewline = 2,
        kDecimalDigit = 4,
        kLetter = 8,
        kMark = 16,
    };
    bool matchesProperty(char32_t c) const;

    std::bitset<128> ascii_;
    std::set<char32_t> extra_;     // members outside ASCII
    std::set<char32_t> excluded_;  // removed from a property
    uint8_t properties_ = 0;
    bool inverted_ = false;
};
