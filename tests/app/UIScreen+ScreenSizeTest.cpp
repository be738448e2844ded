// The portrait width and height of the main screen in every interface orientation, on systems
// before 8 (bounds never turn) and from 8 on (bounds turn in landscape), for two screen sizes.
#include <gtest/gtest.h>

#include "app/UIScreen+ScreenSize.h"
#include "platform/device/DeviceFacts.h"
#include "platform/uikit/UIApplication.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

class UIScreenScreenSizeTest : public UIKitTest {};

}  // namespace

TEST_F(UIScreenScreenSizeTest, AnswersThePortraitSizeInEveryOrientation) {
    struct Screen {
        double width, height;
    };
    const UIInterfaceOrientation orientations[] = {
        UIInterfaceOrientationPortrait, UIInterfaceOrientationPortraitUpsideDown,
        UIInterfaceOrientationLandscapeRight, UIInterfaceOrientationLandscapeLeft};
    for (const char* system : {"7.1", "8.1"}) {
        for (Screen screen : {Screen{375, 667}, Screen{414, 736}}) {
            NSError error;
            ASSERT_TRUE(DeviceFacts::update(
                [&](DeviceFacts& f) {
                    f.systemVersion = system;
                    f.screenWidth = screen.width;
                    f.screenHeight = screen.height;
                },
                &error));
            device_.restart();  // a main screen of the new size
            UIApplication::resetSharedApplication();
            for (UIInterfaceOrientation orientation : orientations) {
                SCOPED_TRACE(std::string(system) + " " + std::to_string(int(screen.width)) +
                             " orientation " + std::to_string(int(orientation)));
                UIApplication::sharedApplication()->setStatusBarOrientation(orientation);
                EXPECT_EQ(getScreenWidth(), screen.width);
                EXPECT_EQ(getScreenHeight(), screen.height);
            }
        }
    }
}
