/*
 * Compiles patterns with ICU and runs them over UTF-8 text converted to UTF-16, so ranges going in
 * and out count UTF-16 units, not bytes. The search methods share forEachMatch, which limits the
 * matcher to a range and hands each match to a callback that decides whether to go on; resultOf
 * turns a match into ranges. Whole-string matching and the group count use a matcher of their own.
 * The compiled pattern is kept for the object's life, while each call makes a new matcher, which
 * holds the state of the search.
 */
#include "platform/foundation/NSRegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "platform/foundation/NSString.h"

namespace {

// Translates option bits one by one; bits not listed here are dropped without an error.
uint32_t icuFlags(unsigned options) {
    uint32_t flags = 0;
    if (options & NSRegularExpression::NSRegularExpressionCaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & NSRegularExpression::NSRegularExpressionAllowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & NSRegularExpression::NSRegularExpressionIgnoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & NSRegularExpression::NSRegularExpressionDotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & NSRegularExpression::NSRegularExpressionAnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & NSRegularExpression::NSRegularExpressionUseUnixLineSeparators)
        flags |= UREGEX_UNIX_LINES;
    if (options & NSRegularExpression::NSRegularExpressionUseUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

// Offsets that ICU reports on this string are the UTF-16 units that NSRange counts, so they need
// no conversion later.
icu::UnicodeString unicode(std::string_view text) {
    const std::u16string units = NSString::toUTF16(text);
    return icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

std::string utf8(const icu::UnicodeString& s) {
    // The length is passed along because the buffer need not end in a zero unit.
    return NSString::fromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(s.getBuffer()),
                                                   static_cast<size_t>(s.length())));
}

// The range clamped to a text of length units.
NSRange clamp(NSRange range, int32_t length) {
    const NSUInteger n = static_cast<NSUInteger>(length);
    // A location past the end becomes an empty range at the end of the text.
    const NSUInteger start = std::min(range.location, n);
    // Compares with the room left rather than adding first, so a huge length cannot overflow. For
    // 10 units, {3, NSNotFound} has 7 units of room and becomes {3, 7}.
    const NSUInteger end = range.length > n - start ? n : start + range.length;
    return NSRange{start, end - start};
}

// Runs the matcher over range, calling each(matcher) per match until it returns false.
template <class Each>
void forEachMatch(const icu::RegexPattern& pattern, const icu::UnicodeString& input,
                  unsigned options, NSRange range, Each each) {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to input without copying it, so input must live until the loop is done.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status)) return;
    const NSRange r = clamp(range, input.length());
    matcher->region(static_cast<int64_t>(r.location), static_cast<int64_t>(r.end()), status);
    // With transparent bounds, lookaround and word boundaries can see the text outside the range.
    matcher->useTransparentBounds(options & NSRegularExpression::NSMatchingWithTransparentBounds);
    // The option is a negative one, hence the "!": by default ^ and $ match at the edges of the
    // range as if it were the whole text.
    matcher->useAnchoringBounds(!(options & NSRegularExpression::NSMatchingWithoutAnchoringBounds));
    if (U_FAILURE(status)) return;
    const bool anchored = options & NSRegularExpression::NSMatchingAnchored;
    int64_t expected = static_cast<int64_t>(r.location);
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int64_t start = matcher->start64(status);
        // An anchored search wants the first match at the start of the range and each later one
        // right where the previous ended. For \d over "12a3" it reports 0 and 1, then finds 3
        // where 2 was expected and stops.
        if (anchored && start != expected) return;
        if (!each(*matcher)) return;
        expected = matcher->end64(status);
    }
}

NSTextCheckingResult resultOf(icu::RegexMatcher& matcher) {
    NSTextCheckingResult result;
    UErrorCode status = U_ZERO_ERROR;
    // Group 0 is the whole match and groupCount() does not include it, so the loop runs to
    // groupCount() itself and ranges is never empty.
    for (int32_t g = 0; g <= matcher.groupCount(); ++g) {
        const int64_t start = matcher.start64(g, status);
        const int64_t end = matcher.end64(g, status);
        if (U_FAILURE(status) || start < 0) {
            // A group that took no part keeps its place in the list, so indexes stay equal to
            // group numbers: (a)|(b) on "b" gives {0, 1}, {NSNotFound, 0}, {0, 1}.
            result.ranges.push_back(NSRange{NSNotFound, 0});
            // ICU calls do nothing when handed a failed status, so without this reset one bad
            // group would spoil those after it.
            status = U_ZERO_ERROR;
        } else {
            result.ranges.push_back(
                NSRange{static_cast<NSUInteger>(start), static_cast<NSUInteger>(end - start)});
        }
    }
    result.range = result.ranges.front();
    return result;
}

}  // namespace

// Wraps the ICU pattern; completed here, ahead of the constructor and destructor that need its
// full type.
struct NSRegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

NSRegularExpression::NSRegularExpression(std::string pattern, unsigned options,
                                         std::unique_ptr<Compiled> compiled)
    : pattern_(std::move(pattern)), options_(options), compiled_(std::move(compiled)) {}

// Defined here because unique_ptr can delete Compiled only where that type is complete.
NSRegularExpression::~NSRegularExpression() = default;

std::shared_ptr<NSRegularExpression> NSRegularExpression::regularExpressionWithPattern(
    std::string_view pattern, unsigned options, NSError* error) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(unicode(pattern), icuFlags(options), parseError, status));
    // A pattern that ICU rejects gives a null pointer, with ICU's error name and the offset of the
    // fault in the debug text.
    if (U_FAILURE(status) || !compiled) {
        if (error) {
            *error = NSError(
                NSCocoaErrorDomain, NSFormattingError,
                {{NSLocalizedDescriptionKey,
                  std::string("The value “") + std::string(pattern) + "” is invalid."},
                 {NSDebugDescriptionErrorKey, std::string(u_errorName(status)) + " at offset " +
                                                  std::to_string(parseError.offset)}});
        }
        return nullptr;
    }
    return std::shared_ptr<NSRegularExpression>(new NSRegularExpression(
        std::string(pattern), options, std::make_unique<Compiled>(Compiled{std::move(compiled)})));
}

// An invalid pattern gives false, just like text that does not match. The pattern is compiled anew
// on each call, so for repeated use keep an expression object.
bool NSRegularExpression::evaluateWholeStringMatch(std::string_view pattern, std::string_view text,
                                                   unsigned options) {
    auto expression = regularExpressionWithPattern(pattern, options);
    return expression && expression->matchesWholeString(text);
}

std::string NSRegularExpression::escapedPatternForString(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Works byte by byte: the bytes of multi-byte UTF-8 characters are all outside ASCII and
        // so never equal a listed one. "a.b" becomes "a\.b".
        if (std::string_view("\\*?+[(){}^$|./-").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

size_t NSRegularExpression::numberOfCaptureGroups() const {
    UErrorCode status = U_ZERO_ERROR;
    // Made without input, only to ask for the count, which leaves out the whole match.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(status));
    return U_SUCCESS(status) ? static_cast<size_t>(matcher->groupCount()) : 0;
}

std::vector<NSTextCheckingResult> NSRegularExpression::matchesInString(std::string_view text,
                                                                       unsigned options,
                                                                       NSRange range) const {
    std::vector<NSTextCheckingResult> results;
    // The converted text is a temporary that lives until forEachMatch returns, long enough for the
    // matcher that refers to it. The results hold only numbers.
    forEachMatch(*compiled_->pattern, unicode(text), options, range, [&](icu::RegexMatcher& m) {
        results.push_back(resultOf(m));
        return true;
    });
    return results;
}

std::vector<NSTextCheckingResult> NSRegularExpression::matchesInString(
    std::string_view text) const {
    // clamp cuts this length down to the text, so the range means all of it.
    return matchesInString(text, 0, NSRange{0, NSNotFound});
}

size_t NSRegularExpression::numberOfMatchesInString(std::string_view text, unsigned options,
                                                    NSRange range) const {
    size_t count = 0;
    // Counts without building the group ranges that matchesInString collects.
    forEachMatch(*compiled_->pattern, unicode(text), options, range, [&](icu::RegexMatcher&) {
        ++count;
        return true;
    });
    return count;
}

std::optional<NSTextCheckingResult> NSRegularExpression::firstMatchInString(std::string_view text,
                                                                            unsigned options,
                                                                            NSRange range) const {
    std::optional<NSTextCheckingResult> first;
    forEachMatch(*compiled_->pattern, unicode(text), options, range, [&](icu::RegexMatcher& m) {
        first = resultOf(m);
        // Returning false ends the search after the first match.
        return false;
    });
    return first;
}

NSRange NSRegularExpression::rangeOfFirstMatchInString(std::string_view text, unsigned options,
                                                       NSRange range) const {
    auto first = firstMatchInString(text, options, range);
    // No match is told by the location NSNotFound, since an empty match also has length 0.
    return first ? first->range : NSRange{NSNotFound, 0};
}

std::string NSRegularExpression::stringByReplacingMatchesInString(
    std::string_view text, unsigned options, NSRange range, std::string_view withTemplate) const {
    const icu::UnicodeString input = unicode(text);
    const icu::UnicodeString replacement = unicode(withTemplate);
    icu::UnicodeString out;
    // End of the input already handled. It starts at 0, not at range.location, so text before the
    // range is kept unchanged.
    int64_t copied = 0;
    forEachMatch(*compiled_->pattern, input, options, range, [&](icu::RegexMatcher& m) {
        UErrorCode status = U_ZERO_ERROR;
        const int64_t start = m.start64(status);
        // For \d replaced by [$0] in "a1b2", the first match adds "a" here; piece is then "a[1]",
        // of which the first unit is skipped. The second adds "b" and "[2]", giving "a[1]b[2]".
        out.append(input, static_cast<int32_t>(copied), static_cast<int32_t>(start - copied));
        // ICU's own template expansion ($n, \ escapes) on this match alone.
        icu::UnicodeString piece;
        m.appendReplacement(piece, replacement, status);
        // appendReplacement also copied the text since the previous append; keep only
        // the expansion, which is what follows that text.
        out.append(piece, static_cast<int32_t>(start - copied),
                   piece.length() - static_cast<int32_t>(start - copied));
        copied = m.end64(status);
        return true;
    });
    // Adds what follows the last match, including text beyond the range; with no match this is the
    // whole input.
    out.append(input, static_cast<int32_t>(copied), input.length() - static_cast<int32_t>(copied));
    return utf8(out);
}

bool NSRegularExpression::matchesWholeString(std::string_view text) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    // matches() succeeds only when the pattern covers the entire input: a|ab matches "ab" this
    // way, though a search would stop at "a". The first status test comes before the matcher is
    // used, as it may be null after a failure.
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}
