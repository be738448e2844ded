#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewLayout.h"

class UICollectionViewFlowLayout;

enum UICollectionViewScrollDirection {
    UICollectionViewScrollDirectionVertical = 0,
    UICollectionViewScrollDirectionHorizontal = 1,
};

// The sizes a flow layout asks its collection view's delegate for, per item or section.
// nullopt (the default of each) takes the layout's own property.
class UICollectionViewDelegateFlowLayout : public virtual UICollectionViewDelegate {
public:
    virtual std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView& /*collectionView*/, UICollectionViewLayout& /*layout*/,
        const NSIndexPath& /*indexPath*/) {
        return std::nullopt;
    }
    virtual std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(
        UICollectionView& /*collectionView*/, UICollectionViewLayout& /*layout*/,
        NSInteger /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
        UICollectionView& /*collectionView*/, UICollectionViewLayout& /*layout*/,
        NSInteger /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        UICollectionView& /*collectionView*/, UICollectionViewLayout& /*layout*/,
        NSInteger /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<CGSize> collectionViewLayoutReferenceSizeForHeaderInSection(
        UICollectionView& /*collectionView*/, UICollectionViewLayout& /*layout*/,
        NSInteger /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<CGSize> collectionViewLayoutReferenceSizeForFooterInSection(
        UICollectionView& /*collectionView*/, UICollectionViewLayout& /*layout*/,
        NSInteger /*section*/) {
        return std::nullopt;
    }
};

// Lines of items, section after section (the platform's UICollectionViewFlowLayout).
//
// Along the scroll direction each section is: its header (UICollectionElementKindSectionHeader
// at item 0, as long as the reference size's height, or width when scrolling
// horizontally; none when that is 0), its inset, its lines of items separated by at least
// minimumLineSpacing, its inset, its footer. Across, the lines fill the collection view's
// bounds less its content inset and the section inset: items follow each other with at
// least minimumInteritemSpacing until the next one does not fit, and a new line begins.
// The extra room of a full line is shared out between its items (the first at the start,
// the last at the end); the last line of a section keeps the minimum spacing from the
// start; a line of one item centres it. Items of a line are centred on the line.
// Sizes come from the collection view's delegate when it is a
// UICollectionViewDelegateFlowLayout and answers, else from the properties.
// Caching: prepareLayout measures everything once; the answers are copies of the cached
// attributes, so subclasses change them freely. Changing a property, reloading data, or a
// change of the collection view's size invalidates the cache; a scroll does not.
// Thread: main thread only.
class UICollectionViewFlowLayout : public UICollectionViewLayout {
public:
    UICollectionViewFlowLayout();
    ~UICollectionViewFlowLayout() override;

    UICollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(UICollectionViewScrollDirection direction);
    // Default 50 x 50.
    CGSize itemSize() const { return itemSize_; }
    void setItemSize(CGSize size);
    // Default 10.
    CGFloat minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(CGFloat spacing);
    // Default 10.
    CGFloat minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(CGFloat spacing);
    UIEdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(const UIEdgeInsets& inset);
    CGSize headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(CGSize size);
    CGSize footerReferenceSize() const { return footerSize_; }
    void setFooterReferenceSize(CGSize size);

    void prepareLayout() override;
    CGSize collectionViewContentSize() override;
    UICollectionViewLayoutAttributesList layoutAttributesForElementsInRect(
        const CGRect& rect) override;
    std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const NSIndexPath& indexPath) override;
    std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const NSIndexPath& indexPath) override;
    // True when the size across the scroll direction changes.
    bool shouldInvalidateLayoutForBoundsChange(const CGRect& newBounds) override;
    // Drops the measurements only when the size changes (a scroll keeps them).
    std::shared_ptr<UICollectionViewLayoutInvalidationContext> invalidationContextForBoundsChange(
        const CGRect& newBounds) override;
    void invalidateLayoutWithContext(
        const UICollectionViewLayoutInvalidationContext& context) override;

private:
    struct Line {
        CGFloat start = 0, end = 0;  // along the scroll direction
        size_t first = 0, count = 0;
    };
    struct Section {
        std::shared_ptr<UICollectionViewLayoutAttributes> header, footer;
        std::vector<std::shared_ptr<UICollectionViewLayoutAttributes>> items;
        std::vector<Line> lines;
        CGFloat start = 0, end = 0;
    };

    void measure();

    UICollectionViewScrollDirection scrollDirection_ = UICollectionViewScrollDirectionVertical;
    CGSize itemSize_{50, 50};
    CGFloat lineSpacing_ = 10;
    CGFloat interitemSpacing_ = 10;
    UIEdgeInsets sectionInset_;
    CGSize headerSize_, footerSize_;

    bool valid_ = false;
    CGSize measuredFor_;  // the collection view's bounds size when measured
    std::vector<Section> sections_;
    CGSize contentSize_;
};
