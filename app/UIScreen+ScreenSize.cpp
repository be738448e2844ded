#include <utility>

#include "app/UIScreen+ScreenSize.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "ui/QVDeviceChecks.h"

namespace {

// Whether the bounds are to be read turned: system 8 or later with a landscape interface.
bool boundsFollowLandscape() {
    if (!QVIsIos8OrLater()) return false;
    const UIInterfaceOrientation orientation =
        UIApplication::sharedApplication()->statusBarOrientation();
    return orientation == UIInterfaceOrientationLandscapeRight ||
           orientation == UIInterfaceOrientationLandscapeLeft;
}

// The main screen's bounds as the platform reports them for the interface now.
CGSize interfaceBoundsSize(bool landscape) {
    CGSize size = UIScreen::mainScreen()->bounds().size;
    if (landscape && size.width < size.height) std::swap(size.width, size.height);
    return size;
}

}  // namespace

CGFloat getScreenWidth() {
    const bool landscape = boundsFollowLandscape();
    const CGSize bounds = interfaceBoundsSize(landscape);
    return landscape ? bounds.height : bounds.width;
}

CGFloat getScreenHeight() {
    const bool landscape = boundsFollowLandscape();
    const CGSize bounds = interfaceBoundsSize(landscape);
    return landscape ? bounds.width : bounds.height;
}
