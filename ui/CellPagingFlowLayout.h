#pragma once

#include "platform/uikit/UICollectionViewFlowLayout.h"

// A flow layout whose horizontal drags settle exactly one page of pagingWidth to the left
// or right of the page it settled on last: a drag that ends less than 100 points away
// springs back, one that ends 100 points or more away moves one page however far or fast
// it went, and a proposed offset of 0 goes back to the first page (minus the left inset).
// The velocity is not consulted.
// Thread: main thread only.
class CellPagingFlowLayout : public UICollectionViewFlowLayout {
public:
    // How far a drag must end from the page to turn it.
    static constexpr double kPagingThreshold = 100;

    double pagingWidth() const { return pagingWidth_; }
    void setPagingWidth(double width) { pagingWidth_ = width; }
    // The horizontal offset of the page settled on last; 0 before the first drag.
    double prePagingOffsetX() const { return prePagingOffsetX_; }
    void setPrePagingOffsetX(double x) { prePagingOffsetX_ = x; }

    CGPoint targetContentOffsetForProposedContentOffset(CGPoint proposed,
                                                        CGPoint velocity) override;

private:
    double pagingWidth_ = 0;
    double prePagingOffsetX_ = 0;
};
