#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// String chores shared by the app: trimming, number readings with defaults, line breaks and
// e-mail checks. Class operations only; safe from any thread.
class QVStringKit {
public:
    // The text without white space and line breaks at both ends.
    static std::string stringByTrimString(std::string_view text);
    // The decimal text of the number ("%d").
    static std::string stringWithInt(int32_t value);
    // The text's leading integer ("12abc" is 12, "abc" is 0) when the text is not empty,
    // else defaultInt.
    static int32_t getIntFromString(std::string_view text, int32_t defaultInt);
    // The text's leading number, read at single precision and widened, when the text is not
    // empty, else defaultFloat.
    static double getFloatFromString(std::string_view text, double defaultFloat);
    // Every "\n" replaced by one blank.
    static std::string replaceBreakLine(std::string_view text);
    // replaceBreakLine, then stringByTrimString.
    static std::string replaceBreakLineAndTrim(std::string_view text);
    // Whether the whole text is an e-mail address: a name, "@", a domain, "." and a final
    // part of two to six letters.
    static bool isMail(std::string_view text);
};
