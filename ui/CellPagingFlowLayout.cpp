/*
 * Picks where a horizontal drag comes to rest from the page remembered in prePagingOffsetX_, then
 * remembers the result for the next drag.
 */
#include "ui/CellPagingFlowLayout.h"

#include <cmath>

#include "platform/uikit/UICollectionView.h"

CGPoint CellPagingFlowLayout::targetContentOffsetForProposedContentOffset(CGPoint proposed,
                                                                          CGPoint /*velocity*/) {
    const double leftInset = collectionView() ? collectionView()->contentInset().left : 0;
    if (prePagingOffsetX_ == 0) prePagingOffsetX_ = -leftInset;
    double x;
    if (proposed.x == 0) {
        x = -leftInset;
    } else if (proposed.x == prePagingOffsetX_) {
        x = prePagingOffsetX_;
    } else {
        const double moved = proposed.x - prePagingOffsetX_;
        // With the page at 300 and a pagingWidth of 300, a proposed 390 returns to 300, while 400
        // goes on to 600.
        if (std::fabs(moved) < kPagingThreshold)
            x = prePagingOffsetX_;
        else
            x = prePagingOffsetX_ + (moved > 0 ? pagingWidth_ : -pagingWidth_);
    }
    prePagingOffsetX_ = x;
    return {x, proposed.y};
}
