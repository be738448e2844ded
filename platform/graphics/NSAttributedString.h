#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSRange.h"
#include "platform/graphics/TextAttributes.h"

// Attribute names. Where the text system and the toolkit share a key, the two
// spellings are the same string, so either reaches the same attribute.
inline constexpr std::string_view NSFontAttributeName = "NSFont";              // UIFont
inline constexpr std::string_view NSForegroundColorAttributeName = "NSColor";  // UIColor
inline constexpr std::string_view NSParagraphStyleAttributeName =
    "NSParagraphStyle";                                            // NSParagraphStyle
inline constexpr std::string_view NSKernAttributeName = "NSKern";  // number, points
inline constexpr std::string_view NSBaselineOffsetAttributeName =
    "NSBaselineOffset";  // number, points
inline constexpr std::string_view NSStrokeWidthAttributeName =
    "NSStrokeWidth";  // number, % of size
inline constexpr std::string_view NSStrokeColorAttributeName = "NSStrokeColor";   // UIColor
inline constexpr std::string_view NSUnderlineStyleAttributeName = "NSUnderline";  // number
inline constexpr std::string_view kCTFontAttributeName = NSFontAttributeName;
inline constexpr std::string_view kCTKernAttributeName = NSKernAttributeName;
inline constexpr std::string_view kCTParagraphStyleAttributeName = NSParagraphStyleAttributeName;
inline constexpr std::string_view kCTStrokeWidthAttributeName = NSStrokeWidthAttributeName;
inline constexpr std::string_view kCTUnderlineStyleAttributeName = NSUnderlineStyleAttributeName;
inline constexpr std::string_view kCTForegroundColorAttributeName = "CTForegroundColor";  // CGColor
inline constexpr std::string_view kCTStrokeColorAttributeName = "CTStrokeColor";          // CGColor
inline constexpr std::string_view kCTSuperscriptAttributeName = "NSSuperScript";          // number
// Boolean: in vertical text, stand the characters upright in their vertical forms
// (true) or lay them on their side (false); absent: by their Unicode vertical
// orientation (UAX #50).
inline constexpr std::string_view kCTVerticalFormsAttributeName = "CTVerticalForms";
inline constexpr std::string_view kCTRunDelegateAttributeName = "CTRunDelegate";  // CTRunDelegate

// Options of the enumerations.
enum NSAttributedStringEnumerationOptions : unsigned {
    NSAttributedStringEnumerationReverse = 1u << 1,
    NSAttributedStringEnumerationLongestEffectiveRangeNotRequired = 1u << 20,
};

class NSMutableAttributedString;

// Text with attributes over runs of it. Indexes and ranges count UTF-16 units, as
// everywhere the platform counts characters; the text is taken and given in UTF-8.
//
// A plain value: copies are independent (attribute values themselves are shared and
// immutable). Hold one in a shared_ptr where it must be shared or may be absent.
// Ranges given to any member are cut to the string, so no call reads past its end.
// Neighbouring runs with equal attributes are one run.
class NSAttributedString {
public:
    NSAttributedString() = default;
    explicit NSAttributedString(std::string_view text, const TextAttributes& attributes = {});
    static NSAttributedString withCharacters(std::u16string characters,
                                             const TextAttributes& attributes = {});

    std::string string() const;
    const std::u16string& characters() const { return characters_; }
    NSUInteger length() const { return characters_.size(); }

    // The attributes at index, and the range of the run holding them. Past the end:
    // empty attributes and the range {index, 0}.
    const TextAttributes& attributesAtIndex(NSUInteger index,
                                            NSRange* effectiveRange = nullptr) const;
    // The same, with the largest range around index (within rangeLimit) over which
    // the attributes stay equal.
    const TextAttributes& attributesAtIndex(NSUInteger index, NSRange* longestEffectiveRange,
                                            NSRange rangeLimit) const;
    // The named attribute at index (nullptr when absent) and the range over which it
    // keeps that value (or stays absent).
    const AttributeValue* attributeAtIndex(std::string_view name, NSUInteger index,
                                           NSRange* effectiveRange = nullptr) const;
    const AttributeValue* attributeAtIndex(std::string_view name, NSUInteger index,
                                           NSRange* longestEffectiveRange,
                                           NSRange rangeLimit) const;

    NSAttributedString attributedSubstringFromRange(NSRange range) const;

    // Calls block for each stretch of range with one set of attributes, in order
    // (backwards with the reverse option); the block may stop the walk.
    using AttributesBlock = std::function<void(const TextAttributes&, NSRange, bool* stop)>;
    void enumerateAttributesInRange(NSRange range, unsigned options,
                                    const AttributesBlock& block) const;
    // Calls block for each stretch of range over which the named attribute keeps one
    // value; value is nullptr where it is absent.
    using AttributeBlock = std::function<void(const AttributeValue* value, NSRange, bool* stop)>;
    void enumerateAttribute(std::string_view name, NSRange range, unsigned options,
                            const AttributeBlock& block) const;

    NSMutableAttributedString mutableCopy() const;

    // Same characters and the same attributes over the same ranges.
    bool isEqualToAttributedString(const NSAttributedString& other) const { return *this == other; }
    bool operator==(const NSAttributedString& other) const;

protected:
    struct Run {
        NSUInteger start;
        std::shared_ptr<const TextAttributes> attributes;
    };
    static const std::vector<Run>& runsOf(const NSAttributedString& s) { return s.runs_; }
    NSRange clamped(NSRange range) const;
    // Index of the run holding index (index < length()).
    size_t runIndexAt(NSUInteger index) const;
    NSUInteger runEnd(size_t run) const {
        return run + 1 < runs_.size() ? runs_[run + 1].start : characters_.size();
    }

    std::u16string characters_;
    std::vector<Run> runs_;  // sorted by start; the first starts at 0; none when empty
};

// An attributed string that can be changed in place.
class NSMutableAttributedString : public NSAttributedString {
public:
    NSMutableAttributedString() = default;
    explicit NSMutableAttributedString(std::string_view text, const TextAttributes& attributes = {})
        : NSAttributedString(text, attributes) {}
    NSMutableAttributedString(const NSAttributedString& other) : NSAttributedString(other) {}

    // Replaces the characters of range. New plain text takes the attributes of the
    // first replaced character; for an empty range those of the character before it,
    // or at the start those of the character after it.
    void replaceCharactersInRange(NSRange range, std::string_view text);
    void replaceCharactersInRange(NSRange range, const NSAttributedString& text);
    void deleteCharactersInRange(NSRange range) { replaceCharactersInRange(range, ""); }
    void insertAttributedString(const NSAttributedString& text, NSUInteger location) {
        replaceCharactersInRange(NSMakeRange(location, 0), text);
    }
    void appendAttributedString(const NSAttributedString& text) {
        replaceCharactersInRange(NSMakeRange(length(), 0), text);
    }
    void setAttributedString(const NSAttributedString& text) {
        replaceCharactersInRange(NSMakeRange(0, length()), text);
    }

    // Replaces all attributes over range.
    void setAttributes(const TextAttributes& attributes, NSRange range);
    // Sets one attribute over range, keeping the others; a null value removes it.
    void addAttribute(std::string_view name, AttributeValue value, NSRange range);
    void addAttributes(const TextAttributes& attributes, NSRange range);
    void removeAttribute(std::string_view name, NSRange range);
    // The same over many ranges in one pass (a change at every word of a kind, say): the
    // ranges in order and apart; any that are not are taken one after the other.
    void addAttribute(std::string_view name, AttributeValue value,
                      const std::vector<NSRange>& ranges);
    void removeAttribute(std::string_view name, const std::vector<NSRange>& ranges);

private:
    void replace(NSRange range, std::u16string_view characters, const std::vector<Run>* runs);
    // Makes index a run boundary; returns the index of the run starting there.
    size_t splitAt(NSUInteger index);
    // Applies change to the attributes of every run over range.
    void modify(NSRange range, const std::function<void(TextAttributes&)>& change);
    void modify(const std::vector<NSRange>& ranges,
                const std::function<void(TextAttributes&)>& change);
    void coalesce();
};

inline NSMutableAttributedString NSAttributedString::mutableCopy() const {
    return NSMutableAttributedString(*this);
}
