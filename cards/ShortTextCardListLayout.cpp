/*
 * Scales and shifts cards near the side borders of a horizontal flow layout and picks the offset
 * at which a drag comes to rest. Each pass starts from the base class's attributes and works out
 * the effect from the current content offset alone, so nothing is carried over between scroll
 * steps. The zone, scale and shift are set in the constructor and again on loading, which
 * overwrites values set in between.
 */
#include "cards/ShortTextCardListLayout.h"

#include <cmath>
#include <limits>

ShortTextCardListLayout::ShortTextCardListLayout() { setDefaults(); }

ShortTextCardListLayout::~ShortTextCardListLayout() = default;

void ShortTextCardListLayout::awakeFromNib() {
    UICollectionViewFlowLayout::awakeFromNib();
    setDefaults();
}

void ShortTextCardListLayout::setDefaults() {
    setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    actionDistance_ = kDefaultActionDistance;
    minScaleFactor_ = kDefaultMinScaleFactor;
    maxTransDistance_ = kDefaultMaxTransDistance;
}

bool ShortTextCardListLayout::shouldInvalidateLayoutForBoundsChange(const CGRect&) { return true; }

UICollectionViewLayoutAttributesList ShortTextCardListLayout::layoutAttributesForElementsInRect(
    const CGRect& rect) {
    const UICollectionViewLayoutAttributesList original =
        UICollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    UICollectionView* collection = collectionView();
    const double offsetX = collection ? collection->contentOffset().x : 0;
    const double width = collection ? collection->bounds().size.width : 0;

    UICollectionViewLayoutAttributesList result;
    result.reserve(original.size());
    for (const auto& attributes : original) {
        auto copy = attributes->copy();
        // Added before the tests below, so a card that gets no transform still stays in the list,
        // in the base class's order.
        result.push_back(copy);
        const CGRect frame = copy->frame();
        if (!frame.intersects(rect)) continue;
        // Distance of the card's right edge from the left border, and of its left edge
        // from the right border. The left border is tried first.
        const double right = frame.origin.x - offsetX + frame.size.width;
        const double left = width - (frame.origin.x - offsetX);
        double r, shift;
        // With the defaults, a right edge 100 points inside the left border gives r = 0.5, a shift
        // of -5 and a scale of 0.975.
        if (right >= 0 && right <= actionDistance_) {
            r = right / actionDistance_;
            shift = -(maxTransDistance_ - r * maxTransDistance_);
        } else if (left >= 0 && left <= actionDistance_) {
            r = left / actionDistance_;
            shift = maxTransDistance_ - r * maxTransDistance_;
        } else {
            continue;
        }
        const double scale = minScaleFactor_ + r * (1 - minScaleFactor_);
        copy->setTransform3D(CATransform3D::makeScale(scale, scale, 1.0).translate(shift, 0, 0));
    }
    return result;
}

CGPoint ShortTextCardListLayout::targetContentOffsetForProposedContentOffset(CGPoint proposed,
                                                                             CGPoint) {
    UICollectionView* collection = collectionView();
    if (!collection) return proposed;
    const CGSize size = collection->bounds().size;
    const double centre = proposed.x + size.width * 0.5;
    // Naming the base class bypasses the override above, so no edge transforms are worked out for
    // this search.
    const auto candidates = UICollectionViewFlowLayout::layoutAttributesForElementsInRect(
        CGRect::make(proposed.x, 0, size.width, size.height));
    double adjustment = std::numeric_limits<float>::max();
    for (const auto& attributes : candidates) {
        const double d = attributes->center().x - centre;
        if (std::abs(d) < std::abs(adjustment)) adjustment = d;
    }
    // No card in the rectangle: the proposed offset stands.
    if (candidates.empty()) return proposed;
    // With proposed.x = 100 and a width of 400 the middle is 300; cards centred at 250 and 540
    // give -50 and 240, so the list rests at 50.
    return CGPoint{proposed.x + adjustment, proposed.y};
}
