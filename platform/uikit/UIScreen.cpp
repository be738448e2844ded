/*
 * Provides the main screen and draws the visible windows into a graphics context. mainScreen
 * builds the object from the device facts and keeps it until the device folder's generation
 * changes. A snapshot goes through the same renderInContext as direct drawing, so both give the
 * same picture.
 */
#include "platform/uikit/UIScreen.h"

#include <cairo.h>

#include <algorithm>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/MainThreadFrame.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/LayerRenderer.h"
#include "platform/uikit/detail/ScreenUpdates.h"

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static std::shared_ptr<UIScreen> screen;
    static uint64_t generation = 0;
    const uint64_t now = DeviceFolder::generation();
    // A rebuilt screen is a new object: a caller that kept the earlier pointer goes on reading the
    // old size and scale.
    if (!screen || generation != now) {
        const DeviceFacts facts = DeviceFacts::current();
        const CGFloat scale = facts.screenScale > 0 ? facts.screenScale : 2;
        screen = std::make_shared<UIScreen>(
            CGRect::make(0, 0, facts.screenWidth, facts.screenHeight), scale);
        generation = now;
        UIGraphics::setMainScreenScale(scale);
    }
    return screen;
}

CGRect UIScreen::applicationFrame() const {
    // A 375 x 667 screen gives y 20 and height 647; a screen lower than 20 points gives height 0,
    // not a negative one.
    return CGRect::make(0, 20, bounds_.size.width, std::max(0.0, bounds_.size.height - 20));
}

void UIScreen::renderInContext(CGContext& context) {
    assertMainThread();
    MainThreadFrame::Scope frame;
    detail::ScreenUpdates::run();
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, bounds_.origin.x, bounds_.origin.y, bounds_.size.width,
                    bounds_.size.height);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    cairo_restore(cr);
    auto windows = UIWindow::allWindows();
    windows.erase(
        std::remove_if(windows.begin(), windows.end(), [](const auto& w) { return w->isHidden(); }),
        windows.end());
    // The sort is stable, so windows on the same level keep their order from allWindows, and the
    // later one is drawn on top.
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a->windowLevel() < b->windowLevel();
    });
    for (const auto& w : windows) {
        // Layout comes first so that the layers are drawn with current frames.
        w->layoutIfNeeded();
        detail::LayerRenderer::renderLayer(*w->layer(), context, true, true);
    }
}

std::shared_ptr<UIImage> UIScreen::snapshotImage() {
    // The drawing starts by painting the whole screen black.
    return UIGraphics::imageByDrawingOpaque(
        bounds_.size, scale_, [this](CGContext& context) { renderInContext(context); },
        UIGraphics::OpaqueStart::Covered);
}

uint64_t UIScreen::contentGeneration() { return detail::ScreenUpdates::contentGeneration(); }
