// Groups: where a drag comes to rest (spring back, one page either way, the first page).
#include <gtest/gtest.h>

#include <memory>

#include "platform/uikit/UICollectionView.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/CellPagingFlowLayout.h"

namespace {

// Pages of 250 points in a list whose left inset is 10: the first page rests at -10. Each
// row is one drag's end, in order; the layout remembers where it settled.
TEST_F(WidgetTest, CellPagingSettlesOneStepAtATime) {
    auto layout = std::make_shared<CellPagingFlowLayout>();
    layout->setPagingWidth(250);
    auto list = std::make_shared<UICollectionView>(CGRect::make(0, 0, 375, 300), layout);
    list->setContentInset({0, 10, 0, 0});
    window_->addSubview(list);
    struct Case {
        const char* name;
        double proposedX, settledX;
    };
    const Case cases[] = {
        {.name = "99 points on: springs back", .proposedX = -10 + 99, .settledX = -10},
        {.name = "100 points on: one page", .proposedX = -10 + 100, .settledX = 240},
        {.name = "three pages on: still one page", .proposedX = 240 + 750, .settledX = 490},
        {.name = "the page itself", .proposedX = 490, .settledX = 490},
        {.name = "99 points back: springs back", .proposedX = 490 - 99, .settledX = 490},
        {.name = "300 points back: one page", .proposedX = 490 - 300, .settledX = 240},
        {.name = "0: the first page", .proposedX = 0, .settledX = -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CGPoint target =
            layout->targetContentOffsetForProposedContentOffset({c.proposedX, 7}, {3, 0});
        EXPECT_EQ(target, (CGPoint{c.settledX, 7}));
        EXPECT_EQ(layout->prePagingOffsetX(), c.settledX);
    }
}

}  // namespace
