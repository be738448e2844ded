// Groups: framing a turned table over a wanted rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/ui/WidgetTesting.h"
#include "ui/RotatedTableView.h"

namespace {

// Width and height exchanged about the same centre, then a quarter turn anticlockwise: the
// turned table covers the rectangle exactly.
TEST_F(WidgetTest, RotatedFrameCoversTheWantedRectangle) {
    struct Case {
        const char* name;
        CGRect wanted, unturned;
    };
    const Case cases[] = {
        {.name = "a 320 x 568 screen",
         .wanted = CGRect::make(0, 0, 320, 568),
         .unturned = CGRect::make(-124, 124, 568, 320)},
        {.name = "the default screen",
         .wanted = UIScreen::mainScreen()->bounds(),
         .unturned = CGRect::make(-146, 146, 667, 375)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = std::make_shared<RotatedTableView>();
        window_->addSubview(table);
        table->setRotatedFrame(c.wanted);
        EXPECT_EQ(table->bounds().size, c.unturned.size);
        EXPECT_EQ(table->center(), (CGPoint{c.unturned.midX(), c.unturned.midY()}));
        const CGAffineTransform turn = table->transform();
        EXPECT_NEAR(turn.b, -1, 1e-12);
        const CGRect covered = table->UIView::frame();
        EXPECT_NEAR(covered.origin.x, c.wanted.origin.x, 1e-9);
        EXPECT_NEAR(covered.origin.y, c.wanted.origin.y, 1e-9);
        EXPECT_NEAR(covered.size.width, c.wanted.size.width, 1e-9);
        EXPECT_NEAR(covered.size.height, c.wanted.size.height, 1e-9);
        // The first row's start lies at the left of the screen.
        const CGPoint firstRow = table->convertPointToView({0, 0}, window_.get());
        EXPECT_NEAR(firstRow.x, c.wanted.origin.x, 1e-9);
    }
}

}  // namespace
