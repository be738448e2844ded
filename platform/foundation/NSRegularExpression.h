#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSRange.h"
#include "platform/foundation/NSTextCheckingResult.h"

// Regular expressions with ICU's syntax (as the platform's), over UTF-8 text, with
// every position and range in UTF-16 units as NSString counts them, so "[一-龥]+"
// and characters outside the basic plane work and ranges line up with NSString.
//
// A compiled expression is immutable: one may be shared by threads.
class NSRegularExpression {
public:
    enum Options : unsigned {
        NSRegularExpressionCaseInsensitive = 1 << 0,
        NSRegularExpressionAllowCommentsAndWhitespace = 1 << 1,
        NSRegularExpressionIgnoreMetacharacters = 1 << 2,
        NSRegularExpressionDotMatchesLineSeparators = 1 << 3,
        NSRegularExpressionAnchorsMatchLines = 1 << 4,
        NSRegularExpressionUseUnixLineSeparators = 1 << 5,
        NSRegularExpressionUseUnicodeWordBoundaries = 1 << 6,
    };
    enum MatchingOptions : unsigned {
        NSMatchingAnchored = 1 << 2,
        NSMatchingWithTransparentBounds = 1 << 3,
        NSMatchingWithoutAnchoringBounds = 1 << 4,
    };
    // The platform's error code for a pattern that does not compile.
    static constexpr int64_t NSFormattingError = 2048;

    // nullptr (and an NSCocoaErrorDomain NSFormattingError) for a bad pattern.
    static std::shared_ptr<NSRegularExpression> regularExpressionWithPattern(
        std::string_view pattern, unsigned options = 0, NSError* error = nullptr);
    // Whether the whole text matches the pattern (what the platform's predicate
    // "SELF MATCHES pattern" answers); false for a bad pattern.
    static bool evaluateWholeStringMatch(std::string_view pattern, std::string_view text,
                                         unsigned options = 0);
    // The pattern with its metacharacters escaped.
    static std::string escapedPatternForString(std::string_view text);

    const std::string& pattern() const { return pattern_; }
    unsigned options() const { return options_; }
    size_t numberOfCaptureGroups() const;

    // Matches inside range (clamped to the text); a range of {0, NSNotFound} or any
    // range past the end means "to the end".
    std::vector<NSTextCheckingResult> matchesInString(std::string_view text, unsigned options,
                                                      NSRange range) const;
    std::vector<NSTextCheckingResult> matchesInString(std::string_view text) const;
    size_t numberOfMatchesInString(std::string_view text, unsigned options, NSRange range) const;
    std::optional<NSTextCheckingResult> firstMatchInString(std::string_view text, unsigned options,
                                                           NSRange range) const;
    // {NSNotFound, 0} when there is no match.
    NSRange rangeOfFirstMatchInString(std::string_view text, unsigned options, NSRange range) const;
    // Every match in range replaced by the template ("$1" a group, "\\$" a dollar).
    std::string stringByReplacingMatchesInString(std::string_view text, unsigned options,
                                                 NSRange range,
                                                 std::string_view withTemplate) const;
    // Whether the whole text is one match.
    bool matchesWholeString(std::string_view text) const;

    ~NSRegularExpression();
    NSRegularExpression(const NSRegularExpression&) = delete;
    NSRegularExpression& operator=(const NSRegularExpression&) = delete;

private:
    struct Compiled;  // ICU's compiled pattern
    NSRegularExpression(std::string pattern, unsigned options, std::unique_ptr<Compiled> compiled);

    std::string pattern_;
    unsigned options_;
    std::unique_ptr<Compiled> compiled_;
};
