#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGeometry.h"

class UIImage;

// The simulated phone's display (the platform's UIScreen): its size in points and scale
// come from the device facts (DeviceFacts: 375 x 667 at 2 by default). Making the main
// screen sets the drawing scale of image contexts (UIGraphics::setMainScreenScale). It is
// made again when the kit is pointed at another device folder.
// Thread: main thread.
class UIScreen {
public:
    static std::shared_ptr<UIScreen> mainScreen();

    CGRect bounds() const { return bounds_; }
    CGFloat scale() const { return scale_; }
    CGFloat nativeScale() const { return scale_; }
    // The bounds less the 20-point status bar at the top.
    CGRect applicationFrame() const;

    // Draws every visible window, lowest level first, at its place on the screen, into the
    // context's current space (points, y down), over black.
    void renderInContext(CGContext& context);
    // The screen as shown now, at its scale.
    std::shared_ptr<UIImage> snapshotImage();
    // Changes whenever something on screen may have changed (layer properties, drawing,
    // running animations, showing or hiding): a window shell renders again when it differs
    // from the value of its last render. Changes that cannot show leave it alone: under a
    // hidden layer, or in a view tree that no visible window holds.
    static uint64_t contentGeneration();

    UIScreen(CGRect bounds, CGFloat scale) : bounds_(bounds), scale_(scale) {}

private:
    CGRect bounds_;
    CGFloat scale_;
};
