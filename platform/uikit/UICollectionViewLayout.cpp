/*
 * Builds the attributes objects for cells and supplementary views and gives the base layout its
 * neutral answers: zero content size, no elements, no reaction to scrolling. Invalidation runs
 * through one virtual method: invalidateLayout fills a context and passes it on, subclasses drop
 * their caches there, and the base version then notifies the collection view that attach stored.
 */
#include "platform/uikit/UICollectionViewLayout.h"

#include "platform/uikit/UICollectionView.h"

std::shared_ptr<UICollectionViewLayoutAttributes>
UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(
    const NSIndexPath& indexPath) {
    auto attributes = std::make_shared<UICollectionViewLayoutAttributes>();
    attributes->indexPath_ = indexPath;
    attributes->category_ = UICollectionElementCategoryCell;
    return attributes;
}

std::shared_ptr<UICollectionViewLayoutAttributes>
UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
    std::string kind, const NSIndexPath& indexPath) {
    // The category has no setter and defaults to a cell, so it must be set here along with the
    // kind.
    auto attributes = std::make_shared<UICollectionViewLayoutAttributes>();
    attributes->indexPath_ = indexPath;
    attributes->category_ = UICollectionElementCategorySupplementaryView;
    attributes->kind_ = std::move(kind);
    return attributes;
}

// Copies as the base type, so a subclass that does not override this loses its added values in the
// copy.
std::shared_ptr<UICollectionViewLayoutAttributes> UICollectionViewLayoutAttributes::copy() const {
    return std::make_shared<UICollectionViewLayoutAttributes>(*this);
}

// The frame is not stored: {10, 20, 100, 40} becomes size 100 x 40 and centre (60, 40), from which
// frame() computes the origin again. Standardizing first keeps a negative width or height out of
// size_.
void UICollectionViewLayoutAttributes::setFrame(const CGRect& frame) {
    const CGRect f = frame.standardize();
    size_ = f.size;
    center_ = {f.midX(), f.midY()};
}

UICollectionViewLayout::UICollectionViewLayout() = default;

UICollectionViewLayout::~UICollectionViewLayout() = default;

void UICollectionViewLayout::attach(UICollectionView* collectionView) {
    collectionView_ = collectionView;
}

CGSize UICollectionViewLayout::collectionViewContentSize() { return {}; }

UICollectionViewLayoutAttributesList UICollectionViewLayout::layoutAttributesForElementsInRect(
    const CGRect&) {
    return {};
}

std::shared_ptr<UICollectionViewLayoutAttributes>
UICollectionViewLayout::layoutAttributesForItemAtIndexPath(const NSIndexPath&) {
    return nullptr;
}

std::shared_ptr<UICollectionViewLayoutAttributes>
UICollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(const std::string&,
                                                                   const NSIndexPath&) {
    return nullptr;
}

bool UICollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const CGRect&) { return false; }

std::shared_ptr<UICollectionViewLayoutInvalidationContext>
UICollectionViewLayout::invalidationContextForBoundsChange(const CGRect&) {
    // Both flags stay false, which lets an override tell a bounds change from invalidateLayout.
    return std::make_shared<UICollectionViewLayoutInvalidationContext>();
}

CGPoint UICollectionViewLayout::targetContentOffsetForProposedContentOffset(CGPoint proposed,
                                                                            CGPoint) {
    return proposed;
}

void UICollectionViewLayout::invalidateLayout() {
    UICollectionViewLayoutInvalidationContext everything;
    everything.setInvalidateEverything(true);
    everything.setInvalidateDataSourceCounts(true);
    // A virtual call, so a subclass sees the flags before the base asks for a new pass.
    invalidateLayoutWithContext(everything);
}

void UICollectionViewLayout::invalidateLayoutWithContext(
    const UICollectionViewLayoutInvalidationContext&) {
    // A layout that belongs to no collection view has nobody to notify. The context is not read
    // here; acting on its flags is up to the override.
    if (UICollectionView* cv = collectionView_.get()) cv->layoutInvalidated();
}
