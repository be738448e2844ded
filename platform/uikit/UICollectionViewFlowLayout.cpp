/*
 * Arranges items in wrapped lines, section after section, with an optional header and footer for
 * each, and answers geometry queries from that stored result. measure() does all the work in one
 * pass over every item; prepareLayout and the queries run it only while valid_ is false. Setters
 * and bounds changes go through invalidation, and invalidateLayoutWithContext decides whether the
 * stored result is dropped. Queries hand out copies, so a caller that changes attributes leaves
 * the stored ones alone.
 */
#include "platform/uikit/UICollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

// How the flow layout measures. Everything is worked out along two axes: "main" is the
// scroll direction (y when vertical), "cross" the other one. Sections are measured in
// order; each keeps its lines (main-axis extent and the range of its items), so that a
// query for a rectangle finds the sections, then the lines, that meet it by binary search.

namespace {

// NaN, infinite and negative lengths become 0, so one odd size from a delegate cannot spoil the
// running position of everything after it.
CGFloat nonNegativeLength(CGFloat v) { return std::isfinite(v) && v > 0 ? v : 0; }

// The comparisons are strict, so rectangles that only share an edge do not meet: spans 0 to 100
// and 100 to 200 are apart.
bool rectsMeet(const CGRect& a, const CGRect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

UICollectionViewFlowLayout::UICollectionViewFlowLayout() = default;

UICollectionViewFlowLayout::~UICollectionViewFlowLayout() = default;

void UICollectionViewFlowLayout::setScrollDirection(UICollectionViewScrollDirection direction) {
    scrollDirection_ = direction;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setItemSize(CGSize size) {
    itemSize_ = size;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumLineSpacing(CGFloat spacing) {
    lineSpacing_ = spacing;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumInteritemSpacing(CGFloat spacing) {
    interitemSpacing_ = spacing;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setSectionInset(const UIEdgeInsets& inset) {
    sectionInset_ = inset;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setHeaderReferenceSize(CGSize size) {
    headerSize_ = size;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setFooterReferenceSize(CGSize size) {
    footerSize_ = size;
    invalidateLayout();
}

void UICollectionViewFlowLayout::invalidateLayoutWithContext(
    const UICollectionViewLayoutInvalidationContext& context) {
    // Other contexts keep the measurement, and the next prepareLayout then costs nothing here. The
    // flag is cleared before the base call, so whatever the base sets off already sees the layout
    // as stale.
    if (context.invalidateEverything() || context.invalidateDataSourceCounts()) valid_ = false;
    UICollectionViewLayout::invalidateLayoutWithContext(context);
}

bool UICollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const CGRect& newBounds) {
    // Only the cross length decides how items wrap. A vertical layout measured at 320 x 480
    // answers false for a scroll step or for 320 x 600, and true for 480 x 320.
    return scrollDirection_ == UICollectionViewScrollDirectionVertical
               ? newBounds.width() != measuredFor_.width
               : newBounds.height() != measuredFor_.height;
}

std::shared_ptr<UICollectionViewLayoutInvalidationContext>
UICollectionViewFlowLayout::invalidationContextForBoundsChange(const CGRect& newBounds) {
    auto context = UICollectionViewLayout::invalidationContextForBoundsChange(newBounds);
    // A changed size must flag everything, since invalidateLayoutWithContext keeps the old lines
    // for a context without that flag or changed counts.
    if (newBounds.size != measuredFor_) context->setInvalidateEverything(true);
    return context;
}

void UICollectionViewFlowLayout::prepareLayout() {
    UICollectionViewLayout::prepareLayout();
    if (!valid_) measure();
}

void UICollectionViewFlowLayout::measure() {
    // Set before the delegate is called: a geometry query made from inside such a call gets what
    // is measured so far instead of starting over, and an invalidation made meanwhile is not
    // overwritten at the end.
    valid_ = true;
    sections_.clear();
    contentSize_ = {};
    UICollectionView* cv = collectionView();
    if (!cv) return;
    measuredFor_ = cv->bounds().size;
    const bool vertical = scrollDirection_ == UICollectionViewScrollDirectionVertical;
    // The shared pointer keeps the delegate alive for the whole pass. It is null when the delegate
    // does not implement the flow layout's interface, and the layout's own properties then apply,
    // as they do for each value a delegate leaves empty.
    auto delegate =
        std::dynamic_pointer_cast<UICollectionViewDelegateFlowLayout>(cv->lockDelegate());
    const UIEdgeInsets content = cv->contentInset();
    // The content inset is taken off first: a width of 375 with 10 on each side leaves 355 for
    // headers, footers and section insets to share.
    const CGFloat crossExtent =
        nonNegativeLength(vertical ? measuredFor_.width - content.left - content.right
                                   : measuredFor_.height - content.top - content.bottom);
    auto mainOf = [&](CGSize s) { return vertical ? s.height : s.width; };
    auto crossOf = [&](CGSize s) { return vertical ? s.width : s.height; };
    // A rectangle from main/cross positions and lengths.
    auto rect = [&](CGFloat main, CGFloat cross, CGFloat mainLength, CGFloat crossLength) {
        return vertical ? CGRect::make(cross, main, crossLength, mainLength)
                        : CGRect::make(main, cross, mainLength, crossLength);
    };

    CGFloat pos = 0;
    const NSInteger sectionCount = cv->numberOfSections();
    sections_.resize(static_cast<size_t>(sectionCount));
    for (NSInteger s = 0; s < sectionCount; ++s) {
        Section& section = sections_[s];
        section.start = pos;
        const UIEdgeInsets inset =
            delegate ? delegate->collectionViewLayoutInsetForSectionAtIndex(*cv, *this, s)
                           .value_or(sectionInset_)
                     : sectionInset_;
        const CGFloat lineGap = nonNegativeLength(
            delegate
                ? delegate->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*cv, *this, s)
                      .value_or(lineSpacing_)
                : lineSpacing_);
        const CGFloat itemGap = nonNegativeLength(
            delegate
                ? delegate
                      ->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(*cv, *this, s)
                      .value_or(interitemSpacing_)
                : interitemSpacing_);
        const NSIndexPath sectionPath = NSIndexPath::indexPathForItem(0, s);

        const CGSize header =
            delegate ? delegate->collectionViewLayoutReferenceSizeForHeaderInSection(*cv, *this, s)
                           .value_or(headerSize_)
                     : headerSize_;
        // Only the main length of the reference size counts; across, a header fills crossExtent
        // and ignores the section inset. Length 0 creates no header at all.
        if (const CGFloat length = nonNegativeLength(mainOf(header)); length > 0) {
            section.header =
                UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
                    UICollectionElementKindSectionHeader, sectionPath);
            section.header->setFrame(rect(pos, 0, length, crossExtent));
            pos += length;
        }

        // The insets apply to a section without items too: 10 above and 10 below still take up 20.
        pos += vertical ? inset.top : inset.left;
        const CGFloat crossStart = vertical ? inset.left : inset.top;
        const CGFloat crossRoom =
            nonNegativeLength(crossExtent - crossStart - (vertical ? inset.right : inset.bottom));
        const NSInteger itemCount = cv->numberOfItemsInSection(s);
        std::vector<CGSize> sizes(static_cast<size_t>(itemCount));
        for (NSInteger i = 0; i < itemCount; ++i) {
            CGSize size = itemSize_;
            if (delegate) {
                size = delegate
                           ->collectionViewLayoutSizeForItemAtIndexPath(
                               *cv, *this, NSIndexPath::indexPathForItem(i, s))
                           .value_or(itemSize_);
            }
            sizes[i] = {nonNegativeLength(size.width), nonNegativeLength(size.height)};
        }
        // Lines: [first, first + count) of the items.
        size_t first = 0;
        // Each line takes items while they fit. With a room of 320, a gap of 10 and items 100
        // wide, the used length goes 100, 210, 320, and a fourth item would need 430, so the line
        // holds three. The first item is taken without a test, so an item wider than the room gets
        // its own line and the loop moves on. The small tolerance keeps rounding from wrapping an
        // item that fits exactly.
        while (first < sizes.size()) {
            size_t count = 1;
            CGFloat used = crossOf(sizes[first]);
            while (first + count < sizes.size() &&
                   used + itemGap + crossOf(sizes[first + count]) <= crossRoom + 1e-9) {
                used += itemGap + crossOf(sizes[first + count]);
                ++count;
            }
            const bool last = first + count == sizes.size();
            CGFloat lineLength = 0;
            for (size_t k = first; k < first + count; ++k)
                lineLength = std::max(lineLength, mainOf(sizes[k]));
            CGFloat cross = crossStart;
            CGFloat gap = itemGap;
            // A lone item is centred, on the last line as well: 100 wide in a room of 300 starts
            // 100 in. The maximum with 0 makes an item that is too wide start at crossStart.
            if (count == 1) {
                cross = crossStart + std::max<CGFloat>(0, (crossRoom - crossOf(sizes[first])) / 2);
            } else if (!last) {
                // Full lines spread their items to both edges: three items of 90 in a room of 320
                // leave 50, so the gap grows from 10 to 25. The last line skips this and keeps
                // itemGap, packed from crossStart.
                CGFloat total = 0;
                for (size_t k = first; k < first + count; ++k) total += crossOf(sizes[k]);
                gap = std::max(itemGap, (crossRoom - total) / static_cast<CGFloat>(count - 1));
            }
            for (size_t k = first; k < first + count; ++k) {
                auto attributes =
                    UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(
                        NSIndexPath::indexPathForItem(static_cast<NSInteger>(k), s));
                // Items shorter than their line are centred along the main axis: 40 in a line of
                // 60 starts 10 further on.
                attributes->setFrame(rect(pos + (lineLength - mainOf(sizes[k])) / 2, cross,
                                          mainOf(sizes[k]), crossOf(sizes[k])));
                // Pushed in item order, so items[k] is item k; the lines' ranges and the lookup by
                // index path depend on that.
                section.items.push_back(std::move(attributes));
                cross += crossOf(sizes[k]) + gap;
            }
            section.lines.push_back({pos, pos + lineLength, first, count});
            pos += lineLength;
            first += count;
            // Line spacing goes between lines only; the closing inset follows the last line
            // directly.
            if (first < sizes.size()) pos += lineGap;
        }
        pos += vertical ? inset.bottom : inset.right;

        const CGSize footer =
            delegate ? delegate->collectionViewLayoutReferenceSizeForFooterInSection(*cv, *this, s)
                           .value_or(footerSize_)
                     : footerSize_;
        if (const CGFloat length = nonNegativeLength(mainOf(footer)); length > 0) {
            section.footer =
                UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
                    UICollectionElementKindSectionFooter, sectionPath);
            section.footer->setFrame(rect(pos, 0, length, crossExtent));
            pos += length;
        }
        // The next section starts at this same position. The binary search over sections needs
        // these ends in ascending order.
        section.end = pos;
    }
    contentSize_ = vertical ? CGSize{crossExtent, pos} : CGSize{pos, crossExtent};
}

CGSize UICollectionViewFlowLayout::collectionViewContentSize() {
    if (!valid_) measure();
    return contentSize_;
}

UICollectionViewLayoutAttributesList UICollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const CGRect& r) {
    if (!valid_) measure();
    const bool vertical = scrollDirection_ == UICollectionViewScrollDirectionVertical;
    const CGRect rect = r.standardize();
    const CGFloat low = vertical ? rect.minY() : rect.minX();
    const CGFloat high = vertical ? rect.maxY() : rect.maxX();
    UICollectionViewLayoutAttributesList out;
    auto add = [&](const std::shared_ptr<UICollectionViewLayoutAttributes>& a) {
        if (a && rectsMeet(a->frame(), rect)) out.push_back(a->copy());
    };
    // Finds the first section ending past the low edge. With ends at 200, 500 and 900 and low at
    // 500, the search lands on the third, as an end equal to low counts as passed. The lines are
    // searched the same way.
    auto s = std::lower_bound(sections_.begin(), sections_.end(), low,
                              [](const Section& section, CGFloat y) { return section.end <= y; });
    for (; s != sections_.end() && s->start < high; ++s) {
        // The header is tested by itself, since a section can reach into the rectangle after its
        // header has scrolled out.
        add(s->header);
        auto line = std::lower_bound(s->lines.begin(), s->lines.end(), low,
                                     [](const Line& l, CGFloat y) { return l.end <= y; });
        for (; line != s->lines.end() && line->start < high; ++line) {
            // Each item still passes through rectsMeet, because it can be shorter than its line or
            // lie outside the rectangle on the cross axis.
            for (size_t k = line->first; k < line->first + line->count; ++k) add(s->items[k]);
        }
        add(s->footer);
    }
    return out;
}

std::shared_ptr<UICollectionViewLayoutAttributes>
UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath) {
    // Measuring comes before the range checks, which rely on the current sections. A path outside
    // them gives nullptr.
    if (!valid_) measure();
    if (indexPath.section() < 0 || indexPath.section() >= static_cast<NSInteger>(sections_.size()))
        return nullptr;
    const auto& items = sections_[indexPath.section()].items;
    if (indexPath.item() < 0 || indexPath.item() >= static_cast<NSInteger>(items.size()))
        return nullptr;
    return items[indexPath.item()]->copy();
}

std::shared_ptr<UICollectionViewLayoutAttributes>
UICollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const NSIndexPath& indexPath) {
    if (!valid_) measure();
    // Headers and footers are created with item 0 in their path, so any other item matches none.
    if (indexPath.section() < 0 ||
        indexPath.section() >= static_cast<NSInteger>(sections_.size()) || indexPath.item() != 0)
        return nullptr;
    const Section& section = sections_[indexPath.section()];
    // The nullptr arm makes this expression a temporary shared pointer, which the const reference
    // keeps alive until the return. An unknown kind and a section without that view both end as
    // nullptr.
    const auto& found = kind == UICollectionElementKindSectionHeader   ? section.header
                        : kind == UICollectionElementKindSectionFooter ? section.footer
                                                                       : nullptr;
    return found ? found->copy() : nullptr;
}
