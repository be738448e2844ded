#pragma once

#include <memory>

#include "platform/uikit/UICollectionViewFlowLayout.h"

// The card lists' layout: one horizontal row of equal cards (the hosts set the item size:
// the screen width x 0.71875 wide, that width / 0.5625 high, no spacing). While the list
// scrolls, a card within actionDistance of either border of the visible area is scaled
// down and shifted outwards, the more the nearer its outer edge is to the border: at the
// border it is drawn at minScaleFactor and maxTransDistance further out (inside the scale,
// so s x t on screen), at actionDistance it is whole and in place, linearly between. A card
// within reach of both borders is treated as leaving at the left. When a drag ends, the
// list comes to rest with the card nearest the middle centred (the velocity plays no part;
// the first of two equally near cards wins; with no card in the proposed rectangle the
// proposed offset stands).
//
// The layout is asked again at every scroll step; the work per step is one pass over the
// attributes of the visible rectangle, with one copy of each. Thread: main thread only.
class ShortTextCardListLayout : public UICollectionViewFlowLayout {
public:
    static constexpr double kDefaultActionDistance = 200.0;
    static constexpr double kDefaultMinScaleFactor = 0.95;
    static constexpr double kDefaultMaxTransDistance = 10.0;

    // Horizontal scrolling and the default zone, scale and shift; a layout from a layout file
    // starts the same (awakeFromNib).
    ShortTextCardListLayout();
    ~ShortTextCardListLayout() override;
    void awakeFromNib() override;

    double actionDistance() const { return actionDistance_; }
    void setActionDistance(double distance) { actionDistance_ = distance; }
    double minScaleFactor() const { return minScaleFactor_; }
    void setMinScaleFactor(double factor) { minScaleFactor_ = factor; }
    double maxTransDistance() const { return maxTransDistance_; }
    void setMaxTransDistance(double distance) { maxTransDistance_ = distance; }

    // Always: the edge transforms change with every scroll step.
    bool shouldInvalidateLayoutForBoundsChange(const CGRect& newBounds) override;
    // The flow layout's attributes, each copied; those meeting rect get the edge transform.
    UICollectionViewLayoutAttributesList layoutAttributesForElementsInRect(
        const CGRect& rect) override;
    CGPoint targetContentOffsetForProposedContentOffset(CGPoint proposedContentOffset,
                                                        CGPoint velocity) override;

private:
    void setDefaults();

    double actionDistance_ = kDefaultActionDistance;
    double minScaleFactor_ = kDefaultMinScaleFactor;
    double maxTransDistance_ = kDefaultMaxTransDistance;
};
