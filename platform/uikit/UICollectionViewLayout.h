#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/CATransform3D.h"
#include "platform/graphics/CGAffineTransform.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UIResponder.h"

class UICollectionView;

enum UICollectionElementCategory {
    UICollectionElementCategoryCell,
    UICollectionElementCategorySupplementaryView,
    UICollectionElementCategoryDecorationView,
};

// The kinds of the flow layout's supplementary views.
inline constexpr const char* UICollectionElementKindSectionHeader =
    "UICollectionElementKindSectionHeader";
inline constexpr const char* UICollectionElementKindSectionFooter =
    "UICollectionElementKindSectionFooter";

// Where and how one element of a collection view shows (the platform's
// UICollectionViewLayoutAttributes): a reference type that layouts make, copy and change.
// frame is the untransformed box: setting it sets center and size; transform3D applies
// about the centre (transform reads and writes its 2D part). zIndex orders overlapping
// elements (higher on top).
// Subclasses that add values override copy() to copy them too.
class UICollectionViewLayoutAttributes {
public:
    static std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForCellWithIndexPath(
        const NSIndexPath& indexPath);
    static std::shared_ptr<UICollectionViewLayoutAttributes>
    layoutAttributesForSupplementaryViewOfKind(std::string kind, const NSIndexPath& indexPath);

    UICollectionViewLayoutAttributes() = default;
    UICollectionViewLayoutAttributes(const UICollectionViewLayoutAttributes&) = default;
    UICollectionViewLayoutAttributes& operator=(const UICollectionViewLayoutAttributes&) = default;
    virtual ~UICollectionViewLayoutAttributes() = default;

    // A new object with the same values.
    virtual std::shared_ptr<UICollectionViewLayoutAttributes> copy() const;

    const NSIndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const NSIndexPath& indexPath) { indexPath_ = indexPath; }
    UICollectionElementCategory representedElementCategory() const { return category_; }
    // The kind of a supplementary view; empty for a cell.
    const std::string& representedElementKind() const { return kind_; }

    CGRect frame() const {
        return CGRect::make(center_.x - size_.width / 2, center_.y - size_.height / 2, size_.width,
                            size_.height);
    }
    void setFrame(const CGRect& frame);
    CGPoint center() const { return center_; }
    void setCenter(CGPoint center) { center_ = center; }
    CGSize size() const { return size_; }
    // Keeps the centre.
    void setSize(CGSize size) { size_ = size; }
    CGRect bounds() const { return CGRect::make(0, 0, size_.width, size_.height); }
    const CATransform3D& transform3D() const { return transform3D_; }
    void setTransform3D(const CATransform3D& transform) { transform3D_ = transform; }
    CGAffineTransform transform() const { return transform3D_.affineTransform(); }
    void setTransform(const CGAffineTransform& transform) {
        transform3D_ = CATransform3D::makeAffineTransform(transform);
    }
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat alpha) { alpha_ = alpha; }
    NSInteger zIndex() const { return zIndex_; }
    void setZIndex(NSInteger zIndex) { zIndex_ = zIndex; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

private:
    NSIndexPath indexPath_;
    UICollectionElementCategory category_ = UICollectionElementCategoryCell;
    std::string kind_;
    CGPoint center_;
    CGSize size_;
    CATransform3D transform3D_;
    CGFloat alpha_ = 1;
    NSInteger zIndex_ = 0;
    bool hidden_ = false;
};

using UICollectionViewLayoutAttributesList =
    std::vector<std::shared_ptr<UICollectionViewLayoutAttributes>>;

// What a layout is told to drop when it is invalidated.
class UICollectionViewLayoutInvalidationContext {
public:
    virtual ~UICollectionViewLayoutInvalidationContext() = default;
    // Everything (invalidateLayout, reloadData).
    bool invalidateEverything() const { return everything_; }
    void setInvalidateEverything(bool everything) { everything_ = everything; }
    // The numbers of sections and items may have changed.
    bool invalidateDataSourceCounts() const { return counts_; }
    void setInvalidateDataSourceCounts(bool counts) { counts_ = counts; }

private:
    bool everything_ = false;
    bool counts_ = false;
};

// Places the items and supplementary views of a collection view (the platform's
// UICollectionViewLayout); subclasses say how. A collection view holds its layout; the
// layout's collectionView() is a back reference, null while it belongs to none.
//
// Each layout pass of the collection view after an invalidation calls prepareLayout,
// reads collectionViewContentSize, then asks layoutAttributesForElementsInRect for the
// visible part. Every change of the bounds (a scroll step) asks
// shouldInvalidateLayoutForBoundsChange; true invalidates with
// invalidationContextForBoundsChange. When a drag ends, the collection view asks
// targetContentOffsetForProposedContentOffset where to come to rest (velocity in points
// per millisecond).
// Thread: main thread only.
class UICollectionViewLayout : public std::enable_shared_from_this<UICollectionViewLayout> {
public:
    UICollectionViewLayout();
    virtual ~UICollectionViewLayout();
    UICollectionViewLayout(const UICollectionViewLayout&) = delete;
    UICollectionViewLayout& operator=(const UICollectionViewLayout&) = delete;

    UICollectionView* collectionView() const { return collectionView_.get(); }

    // For layouts a layout file makes: called once the file is built. Default: nothing.
    virtual void awakeFromNib() {}
    // Computes what the other answers need. Default: nothing.
    virtual void prepareLayout() {}
    // Default: zero.
    virtual CGSize collectionViewContentSize();
    // Defaults: none.
    virtual UICollectionViewLayoutAttributesList layoutAttributesForElementsInRect(
        const CGRect& rect);
    virtual std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const NSIndexPath& indexPath);
    virtual std::shared_ptr<UICollectionViewLayoutAttributes>
    layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                               const NSIndexPath& indexPath);
    // Default: false.
    virtual bool shouldInvalidateLayoutForBoundsChange(const CGRect& newBounds);
    // Default: a plain context (nothing but the layout's own state to drop).
    virtual std::shared_ptr<UICollectionViewLayoutInvalidationContext>
    invalidationContextForBoundsChange(const CGRect& newBounds);
    // Default: the proposed offset.
    virtual CGPoint targetContentOffsetForProposedContentOffset(CGPoint proposedContentOffset,
                                                                CGPoint velocity);

    // Invalidates everything: the collection view prepares the layout again on its next
    // layout pass.
    void invalidateLayout();
    // Subclasses that keep state drop what the context says and call the base, which
    // asks the collection view for a new layout pass.
    virtual void invalidateLayoutWithContext(
        const UICollectionViewLayoutInvalidationContext& context);

private:
    friend class UICollectionView;
    void attach(UICollectionView* collectionView);

    ResponderRef<UICollectionView> collectionView_;
};
