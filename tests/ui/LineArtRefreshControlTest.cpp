// Groups: where the drawing stands across a turned and an upright list; a user's release.
#include <gtest/gtest.h>

#include <memory>

#include "tests/ui/LineArtTesting.h"
#include "ui/LineArtRefreshControl.h"

namespace {

using LibraryHost = RefreshHost<LineArtRefreshControl>;

TEST_F(LineArtTest, LibraryControlCentresByTheTurnedListsHeightOrTheScreensWidth) {
    writeDrawing("library", uprightStrokes(4));
    for (const bool rotated : {true, false}) {
        SCOPED_TRACE(rotated ? "turned" : "upright");
        auto host = std::make_shared<LibraryHost>();
        auto list = makeList(CGRect::make(0, 0, 200, 300));
        list->setDelegate(host);
        host->control = LineArtRefreshControl::attachToScrollView(
            list, LineArtRefreshBase::refreshAction(host, &LibraryHost::onRefresh), "library");
        EXPECT_EQ(host->control->dropHeight(), 80);   // the short form
        EXPECT_EQ(host->control->center().x, 187.5);  // at creation, the screen's middle
        host->control->setScrollViewHasRotated(rotated);
        list->setContentOffset({0, -40});
        EXPECT_EQ(host->control->center(), (CGPoint{rotated ? 150.0 : 187.5, -20}));
        list->setContentOffset({0, -81});
        host->control->scrollViewDidEndDragging();
        EXPECT_EQ(host->refreshes, 1);
        list->removeFromSuperview();
    }
}

}  // namespace
