/*
 * Keeps UTF-16 text beside a list of runs. A run stores its start and a shared, constant attribute
 * dictionary; its end is the next run's start or the end of the text. Lookups find a run by binary
 * search, and substrings share the dictionaries. An edit to one range cuts it to the text, splits
 * runs at both ends, changes what lies between, then merges neighbours that became equal; the
 * many-range edit rebuilds the list in one pass. The merge has to come last, because equality and
 * the longest ranges rely on neighbours being unequal.
 */
#include "platform/graphics/NSAttributedString.h"

#include <algorithm>

#include "platform/foundation/NSString.h"

namespace {

// Static, so the reference handed out for an index past the end outlives the call.
const TextAttributes& emptyAttributes() {
    static const TextAttributes empty;
    return empty;
}

std::shared_ptr<const TextAttributes> sharedEmptyAttributes() {
    static const auto empty = std::make_shared<const TextAttributes>();
    return empty;
}

// Absent counts as a value: two absent attributes match, an absent and a present one don't.
// Stretches without an attribute can so be joined like the others.
bool sameValue(const AttributeValue* a, const AttributeValue* b) {
    if (!a || !b) return a == b;
    return *a == *b;
}

}  // namespace

NSAttributedString::NSAttributedString(std::string_view text, const TextAttributes& attributes)
    : characters_(NSString::toUTF16(text)) {
    // Empty text gets no run, so the attributes passed with it are dropped. Code below takes a run
    // list that isn't empty to mean there is text.
    if (!characters_.empty())
        runs_.push_back({0, std::make_shared<const TextAttributes>(attributes)});
}

NSAttributedString NSAttributedString::withCharacters(std::u16string characters,
                                                      const TextAttributes& attributes) {
    NSAttributedString s;
    s.characters_ = std::move(characters);
    if (!s.characters_.empty())
        s.runs_.push_back({0, std::make_shared<const TextAttributes>(attributes)});
    return s;
}

std::string NSAttributedString::string() const { return NSString::fromUTF16(characters_); }

NSRange NSAttributedString::clamped(NSRange range) const {
    const NSUInteger n = characters_.size();
    // The length is compared with what is left after location, so a huge length can't overflow a
    // sum. In a text of 10, {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}.
    const NSUInteger location = std::min(range.location, n);
    return {location, std::min(range.length, n - location)};
}

size_t NSAttributedString::runIndexAt(NSUInteger index) const {
    // Finds the first run starting after index; the one before it holds index. With starts 0, 4
    // and 9, index 4 gives position 1. The list must not be empty, or the subtraction wraps round
    // to a huge position.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](NSUInteger i, const Run& r) { return i < r.start; });
    return static_cast<size_t>(it - runs_.begin()) - 1;
}

const TextAttributes& NSAttributedString::attributesAtIndex(NSUInteger index,
                                                            NSRange* effectiveRange) const {
    if (index >= characters_.size()) {
        if (effectiveRange) *effectiveRange = {index, 0};
        return emptyAttributes();
    }
    const size_t run = runIndexAt(index);
    if (effectiveRange) *effectiveRange = {runs_[run].start, runEnd(run) - runs_[run].start};
    return *runs_[run].attributes;
}

const TextAttributes& NSAttributedString::attributesAtIndex(NSUInteger index,
                                                            NSRange* longestEffectiveRange,
                                                            NSRange rangeLimit) const {
    // Runs are coalesced, so a run is already the longest stretch of equal attributes.
    NSRange range;
    const TextAttributes& attributes = attributesAtIndex(index, &range);
    if (longestEffectiveRange)
        *longestEffectiveRange = NSIntersectionRange(range, clamped(rangeLimit));
    return attributes;
}

const AttributeValue* NSAttributedString::attributeAtIndex(std::string_view name, NSUInteger index,
                                                           NSRange* effectiveRange) const {
    return attributeAtIndex(name, index, effectiveRange, NSMakeRange(0, characters_.size()));
}

const AttributeValue* NSAttributedString::attributeAtIndex(std::string_view name, NSUInteger index,
                                                           NSRange* longestEffectiveRange,
                                                           NSRange rangeLimit) const {
    if (index >= characters_.size()) {
        if (longestEffectiveRange) *longestEffectiveRange = {index, 0};
        return nullptr;
    }
    const NSRange limit = clamped(rangeLimit);
    const size_t run = runIndexAt(index);
    const AttributeValue* value = runs_[run].attributes->find(name);
    if (longestEffectiveRange) {
        // Neighbouring runs differ in some attribute, but perhaps not in this one, so the range
        // widens over runs with an equal value. With runs at 0, 4 and 9 that differ in colour
        // alone, asking for the font at 5 reaches from 0 to the end of the text, then is cut to
        // the limit.
        size_t first = run, last = run;
        while (first > 0 && runs_[first].start > limit.location &&
               sameValue(runs_[first - 1].attributes->find(name), value))
            --first;
        while (last + 1 < runs_.size() && runEnd(last) < limit.end() &&
               sameValue(runs_[last + 1].attributes->find(name), value))
            ++last;
        const NSUInteger start = runs_[first].start;
        *longestEffectiveRange =
            NSIntersectionRange(NSMakeRange(start, runEnd(last) - start), limit);
    }
    return value;
}

NSAttributedString NSAttributedString::attributedSubstringFromRange(NSRange range) const {
    range = clamped(range);
    NSAttributedString s;
    s.characters_ = characters_.substr(range.location, range.length);
    // Returning here also keeps runIndexAt from being asked about an empty run list.
    if (range.length == 0) return s;
    for (size_t run = runIndexAt(range.location);
         run < runs_.size() && runs_[run].start < range.end(); ++run) {
        // The first run may begin before the range, so its start is pulled up and becomes 0. With
        // runs at 0, 4 and 9, the range {6, 5} gives starts 0 and 3. No merge is needed: these
        // runs were unequal neighbours in the source too.
        const NSUInteger start = std::max(runs_[run].start, range.location) - range.location;
        s.runs_.push_back({start, runs_[run].attributes});
    }
    return s;
}

void NSAttributedString::enumerateAttributesInRange(NSRange range, unsigned options,
                                                    const AttributesBlock& block) const {
    range = clamped(range);
    if (range.length == 0) return;
    // The pieces are worked out before the block is first called, so they describe the text as it
    // was when the walk began, even if the block edits it.
    std::vector<std::pair<const TextAttributes*, NSRange>> pieces;
    for (size_t run = runIndexAt(range.location);
         run < runs_.size() && runs_[run].start < range.end(); ++run) {
        const NSRange piece = NSIntersectionRange(
            NSMakeRange(runs_[run].start, runEnd(run) - runs_[run].start), range);
        pieces.emplace_back(runs_[run].attributes.get(), piece);
    }
    // Only the reverse bit is tested. The option that waives longest ranges changes nothing, as
    // runs are merged already.
    if (options & NSAttributedStringEnumerationReverse) std::reverse(pieces.begin(), pieces.end());
    // The attribute dictionaries are shared, so a block that changes this string
    // through another reference cannot pull them away mid-walk.
    std::vector<std::shared_ptr<const TextAttributes>> keep;
    for (const auto& r : runs_) keep.push_back(r.attributes);
    bool stop = false;
    for (const auto& [attributes, piece] : pieces) {
        block(*attributes, piece, &stop);
        if (stop) break;
    }
}

void NSAttributedString::enumerateAttribute(std::string_view name, NSRange range, unsigned options,
                                            const AttributeBlock& block) const {
    range = clamped(range);
    if (range.length == 0) return;
    // Each piece owns a dictionary, since the value pointer given to the block is looked up in it
    // and must survive an edit made by the block.
    std::vector<std::pair<std::shared_ptr<const TextAttributes>, NSRange>> pieces;
    NSUInteger index = range.location;
    while (index < range.end()) {
        NSRange piece;
        attributeAtIndex(name, index, &piece, range);
        pieces.emplace_back(runs_[runIndexAt(index)].attributes, piece);
        // The piece contains index, so its end lies beyond it and the loop moves on.
        index = piece.end();
    }
    if (options & NSAttributedStringEnumerationReverse) std::reverse(pieces.begin(), pieces.end());
    bool stop = false;
    for (const auto& [attributes, piece] : pieces) {
        block(attributes->find(name), piece, &stop);
        if (stop) break;
    }
}

bool NSAttributedString::operator==(const NSAttributedString& other) const {
    // Merging gives equal strings the same run boundaries, so runs can be compared one by one.
    if (characters_ != other.characters_ || runs_.size() != other.runs_.size()) return false;
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (runs_[i].start != other.runs_[i].start) return false;
        if (runs_[i].attributes != other.runs_[i].attributes &&
            !(*runs_[i].attributes == *other.runs_[i].attributes))
            return false;
    }
    return true;
}

// --- NSMutableAttributedString ---

size_t NSMutableAttributedString::splitAt(NSUInteger index) {
    // No run starts at the end of the text; the run count serves callers as the position one past
    // the last run.
    if (index >= characters_.size()) return runs_.size();
    const size_t run = runIndexAt(index);
    if (runs_[run].start == index) return run;
    // Both halves share one dictionary and stay equal neighbours until the caller changes or
    // merges them. Callers split at the lower index first: the second split inserts behind it, so
    // the first position stays valid.
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(run) + 1,
                 {index, runs_[run].attributes});
    return run + 1;
}

namespace {

// Merges neighbouring runs with equal attributes, and drops runs that start at the same
// place as the next or past the end of the text, among runs first ... last and their
// neighbours. The runs elsewhere were merged by the change before, so an edit costs what
// it touches, not the whole string. (A template, to take the protected run type.)
template <class Runs>
void coalesceRuns(Runs& runs, size_t textLength, size_t first, size_t last) {
    if (runs.empty()) return;
    // The window takes in the run before, since an edited run may now equal a neighbour that
    // wasn't touched. First 2 and last 3 look at runs 1 to 3.
    const size_t from = first > 0 ? first - 1 : 0;
    const size_t to = std::min(last + 1, runs.size());
    if (from >= to) return;
    Runs merged;
    merged.reserve(to - from);
    for (size_t i = from; i < to; ++i) {
        auto& r = runs[i];
        if (r.start >= textLength) break;  // only after an edit at the end, inside the window
        if (!merged.empty() &&
            (merged.back().start == r.start || merged.back().attributes == r.attributes ||
             *merged.back().attributes == *r.attributes)) {
            // Of two runs with one start the earlier covers no characters, so the later one's
            // attributes win.
            if (merged.back().start == r.start) merged.back().attributes = r.attributes;
            continue;
        }
        merged.push_back(std::move(r));
    }
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(from),
               runs.begin() + static_cast<std::ptrdiff_t>(to));
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(from), merged.begin(), merged.end());
}

}  // namespace

void NSMutableAttributedString::coalesce() {
    coalesceRuns(runs_, characters_.size(), 0, runs_.size());
}

void NSMutableAttributedString::replace(NSRange range, std::u16string_view characters,
                                        const std::vector<Run>* runs) {
    range = clamped(range);
    // Attributes of plain new text: the first replaced character, else the one before,
    // else the one after.
    std::shared_ptr<const TextAttributes> inherited = sharedEmptyAttributes();
    if (!runs_.empty()) {
        // Inserting at 5 looks at character 4, replacing {5, 2} at character 5. The dictionary is
        // held by its own reference, because its run may be erased below.
        NSUInteger from =
            range.length > 0 || range.location == 0 ? range.location : range.location - 1;
        from = std::min<NSUInteger>(from, characters_.size() - 1);
        inherited = runs_[runIndexAt(from)].attributes;
    }
    // Both splits work with the old text length, so they come before the characters change. For an
    // empty range they give the same position, and no run is erased.
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.end());
    std::vector<Run> inserted;
    if (!characters.empty()) {
        if (runs && !runs->empty()) {
            // Starts in the given runs count from the beginning of the inserted text, so they are
            // moved to where it goes.
            for (const Run& r : *runs) inserted.push_back({r.start + range.location, r.attributes});
        } else {
            inserted.push_back({range.location, inherited});
        }
    }
    // Signed, as the text may shrink. Replacing {2, 3} with five units gives 2, so a run at 7
    // moves to 9; replacing it with nothing gives -3, and the run moves to 4.
    const std::ptrdiff_t delta =
        static_cast<std::ptrdiff_t>(characters.size()) - static_cast<std::ptrdiff_t>(range.length);
    for (size_t i = last; i < runs_.size(); ++i)
        runs_[i].start =
            static_cast<NSUInteger>(static_cast<std::ptrdiff_t>(runs_[i].start) + delta);
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                runs_.begin() + static_cast<std::ptrdiff_t>(last));
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), inserted.begin(),
                 inserted.end());
    characters_.replace(range.location, range.length, characters);
    // The last position is now that of the run after the new ones, so both seams are checked.
    // Deleting a bold word between two equal plain stretches leaves one plain run.
    coalesceRuns(runs_, characters_.size(), first, first + inserted.size());
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, std::string_view text) {
    const std::u16string characters = NSString::toUTF16(text);
    replace(range, characters, nullptr);
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range,
                                                         const NSAttributedString& text) {
    // Copies first: text may be this very string.
    const std::u16string characters = text.characters();
    const std::vector<Run> runs = runsOf(text);
    replace(range, characters, &runs);
}

void NSMutableAttributedString::modify(NSRange range,
                                       const std::function<void(TextAttributes&)>& change) {
    range = clamped(range);
    if (range.length == 0) return;
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.end());
    for (size_t i = first; i < last; ++i) {
        // Changed as a copy, since other runs and other strings may share the old dictionary. The
        // change is called once per run here, so it must bear repeating.
        auto attributes = std::make_shared<TextAttributes>(*runs_[i].attributes);
        change(*attributes);
        runs_[i].attributes = std::move(attributes);
    }
    coalesceRuns(runs_, characters_.size(), first, last);
}

void NSMutableAttributedString::modify(const std::vector<NSRange>& ranges,
                                       const std::function<void(TextAttributes&)>& change) {
    std::vector<NSRange> cut;  // within the text, none empty
    cut.reserve(ranges.size());
    for (const NSRange& range : ranges) {
        const NSRange r = clamped(range);
        if (r.length == 0) continue;
        // Ranges that merely touch pass. An overlap or a step back sends the whole list through
        // the one-range form in the order given; nothing has been changed yet, so no range is
        // applied twice.
        if (!cut.empty() && r.location < cut.back().end()) {  // not in order and apart
            for (const NSRange& each : ranges) modify(each, change);
            return;
        }
        cut.push_back(r);
    }
    if (cut.empty()) return;
    // The runs are rebuilt once, cut at the ranges' ends; runs that shared attributes
    // before share the changed ones after (one copy each, not one per piece).
    std::vector<std::pair<const TextAttributes*, std::shared_ptr<const TextAttributes>>> changed;
    // Looks the old dictionary up by address. That holds because runs_ keeps the old ones alive
    // until the new list replaces it.
    auto changedOf = [&](const std::shared_ptr<const TextAttributes>& attributes) {
        for (const auto& [from, to] : changed)
            if (from == attributes.get()) return to;
        auto copy = std::make_shared<TextAttributes>(*attributes);
        change(*copy);
        changed.emplace_back(attributes.get(), copy);
        return std::shared_ptr<const TextAttributes>(std::move(copy));
    };
    std::vector<Run> runs;
    // A range adds at most two starts, one at each end.
    runs.reserve(runs_.size() + 2 * cut.size());
    size_t next = 0;  // the first range not passed yet
    for (size_t r = 0; r < runs_.size(); ++r) {
        NSUInteger at = runs_[r].start;
        const NSUInteger end = runEnd(r);
        // With runs at 0 and 10 in a text of 20 and the ranges {2, 3} and {8, 6}, the new starts
        // are 0, 2, 5, 8, 10 and 14, with those at 2, 8 and 10 changed.
        while (at < end) {
            while (next < cut.size() && cut[next].end() <= at) ++next;
            if (next == cut.size() || cut[next].location >= end) {
                runs.push_back({at, runs_[r].attributes});
                break;
            }
            const NSRange& range = cut[next];
            if (range.location > at) {  // the piece before the range
                runs.push_back({at, runs_[r].attributes});
                at = range.location;
            }
            runs.push_back({at, changedOf(runs_[r].attributes)});
            // A range may go on past this run. It is not passed over until its end is reached, so
            // the next run takes up the rest of it.
            at = std::min(range.end(), end);
        }
    }
    runs_ = std::move(runs);
    // A full merge, because the changed pieces may lie anywhere in the text.
    coalesce();
}

void NSMutableAttributedString::addAttribute(std::string_view name, AttributeValue value,
                                             const std::vector<NSRange>& ranges) {
    modify(ranges, [&](TextAttributes& a) { a.set(name, value); });
}

void NSMutableAttributedString::removeAttribute(std::string_view name,
                                                const std::vector<NSRange>& ranges) {
    modify(ranges, [&](TextAttributes& a) { a.remove(name); });
}

void NSMutableAttributedString::setAttributes(const TextAttributes& attributes, NSRange range) {
    // Copied before any run is touched, as the attributes may be a reference into this very
    // string.
    auto shared = std::make_shared<const TextAttributes>(attributes);
    range = clamped(range);
    if (range.length == 0) return;
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.end());
    // With one dictionary over the range, the merge joins these runs by address, without comparing
    // contents.
    for (size_t i = first; i < last; ++i) runs_[i].attributes = shared;
    coalesceRuns(runs_, characters_.size(), first, last);
}

void NSMutableAttributedString::addAttribute(std::string_view name, AttributeValue value,
                                             NSRange range) {
    modify(range, [&](TextAttributes& a) { a.set(name, value); });
}

void NSMutableAttributedString::addAttributes(const TextAttributes& attributes, NSRange range) {
    // Goes run by run, since the runs may differ in their other attributes; one dictionary for the
    // whole range, as in setAttributes, would lose those.
    modify(range, [&](TextAttributes& a) { a.merge(attributes); });
}

void NSMutableAttributedString::removeAttribute(std::string_view name, NSRange range) {
    modify(range, [&](TextAttributes& a) { a.remove(name); });
}
