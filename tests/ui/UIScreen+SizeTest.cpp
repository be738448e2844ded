/*
 * Checks that a screen's pixel size is the main screen's point size times its scale, as in 375 x
 * 667 at 2 giving 750 x 1334. Each case writes the device facts, restarts the device and only then
 * asks for the main screen.
 */
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/uikit/UIScreen.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/UIScreen+Size.h"

namespace {
class UIScreenSizeTest : public UIKitTest {};
}  // namespace

TEST_F(UIScreenSizeTest, IsTheMainScreenInPixels) {
    struct Case {
        const char* name;
        double width, height, scale;
        CGSize pixels;
    };
    const Case cases[] = {
        {.name = "375 at 2", .width = 375, .height = 667, .scale = 2, .pixels = {750, 1334}},
        {.name = "414 at 3", .width = 414, .height = 736, .scale = 3, .pixels = {1242, 2208}},
        {.name = "320 at 2", .width = 320, .height = 568, .scale = 2, .pixels = {640, 1136}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        ASSERT_TRUE(DeviceFacts::update(
            [&](DeviceFacts& f) {
                f.screenWidth = c.width;
                f.screenHeight = c.height;
                f.screenScale = c.scale;
            },
            &error));
        // The restart has to follow the update, so that the main screen asked for below reflects
        // this case's facts.
        device_.restart();
        EXPECT_EQ(sizeInPix(*UIScreen::mainScreen()), c.pixels);
        // Whatever screen is asked, the answer is the main screen's.
        EXPECT_EQ(sizeInPix(UIScreen(CGRect::make(0, 0, 10, 10), 1)), c.pixels);
    }
}
